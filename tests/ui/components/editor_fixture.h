#pragma once
// The component fixture with a key ring that the test fills before a modal loop runs.
#include <string>

#include "ui/components/component_fixture.h"
#include "ui/input/key_ring.h"

class EditorFixture : public ComponentFixture {
  protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        ClearKeysAndState();
    }
    void TearDown() override {
        ClearKeysAndState();
        ComponentFixture::TearDown();
    }

    // Queues typed characters as keys (Enter, Escape and Backspace with their key numbers).
    static void Type(const std::string& keys) {
        for (char c : keys) {
            int number = c == '\r' ? kKeyEnter : c == 27 ? kKeyEsc : c == '\b' ? kKeyBackspace : 2;
            PushKey(number, static_cast<unsigned char>(c));
        }
    }
    // Paints the whole screen once, so that later passes are incremental.
    void PaintAll() { Paint(); }
    // The texts drawn since the last Paint or Forget.
    bool Drew(const std::string& text) const { return WasDrawn(text); }
    void Forget() { drawn.clear(); }
};
