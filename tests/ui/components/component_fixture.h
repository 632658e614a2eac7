#pragma once
// The window fixture's 800 x 600 screen in memory, with fonts that measure 6 pixels a character
// and 12 a line and record every text drawn, so that tests can see what a component wrote where.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../window/window_fixture.h"
#include "foundation/codepage/code_pages.h"
#include "support/fake_clock.h"
#include "ui/components/component_skin.h"
#include "ui/components/component_text.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard_layout.h"
#include "ui/input/scancode_ring.h"
#include "ui/input/user_event.h"

struct DrawnText {
    std::string text;
    int x;
    int y;
    int colour;
};

class ComponentFixture : public WindowFixture {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(InitCodePages()); }
    void SetUp() override {
        WindowFixture::SetUp();
        ResetUserEventState();
        ResetInjectedKeys();
        OnScreenKeyboard = false;
        auto record = [this](Bitmap&, int x, int y, int, int, int colour, const char* text) {
            drawn.push_back({text, x, y, colour});
        };
        SetComponentFonts({[](int, const char* text) { return 6 * static_cast<int>(std::strlen(text)); },
                           [](int, const char*) { return 12; }, record, record, nullptr});
    }
    void TearDown() override {
        SetComponentFonts({});
        SetComponentSkin(nullptr);
        PrimaryLayout().Clear();
        ResetInjectedKeys();
        WindowFixture::TearDown();
    }
    // Paints the screen and keeps the texts drawn in that pass.
    void Paint() {
        drawn.clear();
        InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
        (void)RefreshScreen();
    }
    bool WasDrawn(const std::string& text) const {
        for (const DrawnText& d : drawn)
            if (d.text == text) return true;
        return false;
    }
    const DrawnText* Find(const std::string& text) const {
        for (const DrawnText& d : drawn)
            if (d.text == text) return &d;
        return nullptr;
    }
    // Whether any cell is waiting for a repaint.
    static bool AnyDirty() {
        for (int r = 0; r < ScreenRows; ++r)
            for (int c = 0; c < ScreenColumns; ++c)
                if ((DirtyGrid[r][c] & kCellDirty) != 0) return true;
        return false;
    }
    static void ClearDirty() { (void)RefreshScreen(); }
    static bool IsDirty(int column, int row) { return (DirtyGrid[row][column] & kCellDirty) != 0; }

    std::vector<DrawnText> drawn;
};
