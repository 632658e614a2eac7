#pragma once
// The memory screen of the window tests with component fonts of 6 x 10 pixels a character that
// record what they draw, and a key ring that the test fills before a modal loop runs.
#include <string>
#include <vector>

#include "ui/components/component_text.h"
#include "ui/input/key_ring.h"
#include "ui/window/window_fixture.h"

class ComponentFixture : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ClearKeysAndState();
        drawn_.clear();
        ComponentFonts fonts;
        fonts.width = [](int, const char* text) { return 6 * static_cast<int>(std::strlen(text)); };
        fonts.height = [](int slot, const char*) { return 10 + slot; };
        auto record = [this](Bitmap& target, int x, int y, int, int, int colour, const char* text) {
            drawn_.emplace_back(text);
            int w = 6 * static_cast<int>(std::strlen(text));
            if (w > 0) target.FillRect(x, y, x + w - 1, y + 4, colour);
        };
        fonts.draw = record;
        fonts.draw_shadow = record;
        SetComponentFonts(fonts);
    }
    void TearDown() override {
        ClearKeysAndState();
        SetComponentFonts({});
        WindowFixture::TearDown();
    }

    // Queues typed characters as keys (Enter and Escape with their key numbers).
    static void Type(const std::string& keys) {
        for (char c : keys) {
            int number = c == '\r' ? kKeyEnter : c == 27 ? kKeyEsc : c == '\b' ? kKeyBackspace : 2;
            PushKey(number, static_cast<unsigned char>(c));
        }
    }
    // Paints the whole screen once, so that later passes are incremental.
    void PaintAll() {
        InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
        (void)RefreshScreen();
    }
    bool Drew(const std::string& text) const {
        for (const std::string& t : drawn_)
            if (t == text) return true;
        return false;
    }

    std::vector<std::string> drawn_;
};
