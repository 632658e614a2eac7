#pragma once
// A screen in memory for the window tests: 800 x 600 (or turned) at 4 bytes a pixel, an empty grid
// and window list, a desktop that paints a colour per cell, and components that fill their
// rectangle with one colour.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ui/components/component.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/palette.h"
#include "ui/screen/memory_display.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/compositor.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/title_text.h"
#include "ui/window/window.h"
#include "ui/window/window_skin.h"

// Fills its rectangle with one colour; opaque when asked; Press answers its code.
class Box : public Component {
  public:
    Box(Window& owner, int l, int t, int w, int h, int colour, int box_code = 1, bool opaque = false,
        int focus_flags = kFocusable | kEnabled | kVisible)
        : colour_(colour), opaque_(opaque) {
        kind = ComponentKind::Label;
        left = l;
        top = t;
        width = w;
        height = h;
        code = box_code;
        flags = focus_flags;
        owner.AddComponent(this);
    }
    int Press(int, int, int key) override {
        ++presses;
        last_key = key;
        return code;
    }
    void Draw() override;
    bool OpaqueRect(CellRect& rect) const override {
        if (!opaque_) return false;
        rect = {left, top, width, height};
        return true;
    }
    void SetColour(int colour) {
        colour_ = colour;
        Invalidate();
    }
    void SetShown(bool on) {
        if (on == ((flags & kVisible) != 0)) return;
        if (!on) Invalidate();
        flags = on ? flags | kVisible : flags & ~kVisible;
        if (on) Invalidate();
        if (window != nullptr) window->map_valid = false;
    }

    int presses = 0;
    int last_key = -1;

  private:
    int colour_;
    bool opaque_;
};

inline void Box::Draw() { ScreenBitmap.FillRect(x1, y1, x2, y2, colour_); }

// A display that shows each band at once, as the framebuffer does.
class BandDisplay : public MemoryDisplay {
  public:
    using MemoryDisplay::MemoryDisplay;
    bool ShowsBands() const override { return true; }
};

class WindowFixture : public ::testing::Test {
  protected:
    void SetUpScreen(bool turned, bool band = false) {
        SetScreenGeometry(kDisplayModes[1], turned);
        DisplayModeIndex = 1;
        SetScreenDepth(4);
        auto display = band ? std::make_unique<BandDisplay>(ScreenWidth, ScreenHeight, 4)
                            : std::make_unique<MemoryDisplay>(ScreenWidth, ScreenHeight, 4);
        display_ = display.get();
        (void)display->Open(0);
        (void)display->SetMode(ScreenWidth, ScreenHeight, 32, 0);
        SetDisplayBackend(std::move(display));
        ScreenBitmap.SetSize(ScreenWidth, band ? 10 * CellHeight : ScreenHeight, 4);
        ScreenBitmap.SetRowOrigin(0);
        ResetDirtyGrid();
        CompositorRunning = true;
        SetDesktopPainter([](Bitmap& screen, int x1, int y1, int x2, int y2) {
            for (int row = PixelRow(y1); row <= PixelRow(y2); ++row)
                for (int column = PixelColumn(x1); column <= PixelColumn(x2); ++column)
                    screen.FillRect(CellX(column), CellY(row), CellX(column + 1) - 1, CellY(row + 1) - 1,
                                    (column * 13 + row * 7) % 216);
        });
        // Titles as bars of 6 pixels a character, so that a caption change shows.
        SetScreenFonts({nullptr, nullptr, nullptr,
                        [](const char* text, int) { return 6 * static_cast<int>(std::strlen(text)); },
                        [](Bitmap& target, int x, int y, int, const char* text, int colour) {
                            int w = 6 * static_cast<int>(std::strlen(text));
                            if (w > 0) target.FillRect(x, y, x + w - 1, y + 4, colour);
                        }});
    }
    void SetUp() override { SetUpScreen(false); }
    void TearDown() override {
        while (!WindowList.IsEmpty()) WindowList.Get(WindowList.Count() - 1)->hide();
        SetDesktopPainter(nullptr);
        SetScreenFonts({});
        SetWindowSkin(nullptr);
        SetCompositorListeners({});
        SetDisplayBackend(nullptr);
        CompositorRunning = false;
        SetScreenGeometry(kDisplayModes[1], false);
    }

    // What the display shows, as bytes.
    std::vector<uint8_t> Shown() const {
        const Bitmap& shown = display_->Shown();
        return {shown.Pixels(), shown.Pixels() + shown.RowBytes() * shown.Height()};
    }
    // Repaints everything and tells whether the display changed: an incremental pass that missed a
    // cell shows here.
    bool FullRepaintChangesScreen() {
        std::vector<uint8_t> before = Shown();
        InvalidateScreenCells(0, 0, ScreenColumns, ScreenRows);
        (void)RefreshScreen();
        std::vector<uint8_t> after = Shown();
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) {
                int x = static_cast<int>(i / 4) % ScreenWidth, y = static_cast<int>(i / 4) / ScreenWidth;
                ADD_FAILURE() << "first change at " << x << "," << y << " cell " << PixelColumn(x) << ","
                              << PixelRow(y) << " owners " << DirtyGrid[PixelRow(y)][PixelColumn(x)];
                break;
            }
        return before != after;
    }

    MemoryDisplay* display_ = nullptr;
};
