#include "ui/components/color_box.h"

#include <memory>
#include <vector>

#include "foundation/translation/translate.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/palette.h"
#include "ui/screen/screen.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

constexpr int kCodeOk = 1;
constexpr int kCodeCancel = 2;
constexpr int kCubeColours = 216;
constexpr int kColourCodeBase = 14;  // colour i reports i * 16 + 14

// The picker window: the frame, OK, Cancel, a sample, a title and the 216 cube colours.
class ColorSelection {
  public:
    // colour: a raw palette index.
    explicit ColorSelection(int colour)
        : window_(1, 4, 60, 48, Translate("Color selection")),
          frame_(&window_, 1, 1, 58, 39, 1, 1),
          ok_(&window_, 48, 41, 10, 6, Translate("OK"), kCodeOk, 511, 28),
          cancel_(&window_, 37, 41, 10, 6, Translate("Cancel"), kCodeCancel, 767, 1),
          sample_(&window_, 1, 41, 6, 6, "", -1, colour << 8 | kPlainButtonLook, 0),
          title_(&window_, 8, 41, 20, 6, Translate("Color selection"), -1, colour + 256, 0) {
        title_.SetTextSize(3);
        for (int i = 0; i < kCubeColours; ++i) {
            const int r = i / 36, g = (i / 6) % 6, b = i % 6;
            int word = (i + 0x10000) << 8;
            if (i < 108) word |= 215;
            auto button =
                std::make_unique<Button>(&window_, r * 3 + (g % 3) * 19 + 2, b * 3 + (g / 3) * 19 + 2, 3, 3,
                                         "", i * 16 + kColourCodeBase, word, 0);
            button->SetTextSize(3);
            colours_.push_back(std::move(button));
        }
    }

    // The code that ended the dialog; on_colour is told each colour picked.
    template <typename OnColour>
    int Run(OnColour on_colour) {
        for (;;) {
            const int result = RunDialogLoop(&window_, ToolbarUse::Ignored, DialogMode::Normal, 0);
            if (result == kCodeOk || result == kCodeCancel) return result;
            if (result >= kColourCodeBase && (result - kColourCodeBase) % 16 == 0) {
                const int i = (result - kColourCodeBase) / 16;
                if (i >= kCubeColours) continue;
                sample_.SetColor(i << 8 | kPlainButtonLook);
                title_.SetColor(i + 256);
                on_colour(i + 256);
            }
        }
    }

  private:
    Window window_;
    Bevel frame_;
    Button ok_;
    Button cancel_;
    Button sample_;
    Button title_;
    std::vector<std::unique_ptr<Button>> colours_;
};

}  // namespace

ColorBox::ColorBox() { kind = ComponentKind::ColorBox; }

ColorBox::ColorBox(Window* owner, int left_cell, int top_cell, int value, int box_code, int height_cells,
                   int is_editable) {
    Init(owner, left_cell, top_cell, value, box_code, height_cells, is_editable);
}

void ColorBox::Init(Window* owner, int left_cell, int top_cell, int value, int box_code, int height_cells,
                    int is_editable) {
    ResetPlacement(owner, ComponentKind::ColorBox, left_cell, top_cell, 6);
    height = height_cells;
    colour = value;
    code = box_code;
    hotkey = 0;
    editable = is_editable;
    flags = editable != 0 ? kFocusable | kEnabled | kVisible : kEnabled | kVisible;
    UpdatePixelRect();
    if (owner != nullptr) owner->AddComponent(this);
}

void ColorBox::SetColor(int value) {
    if (value == colour) return;
    colour = value;
    Invalidate();
}

int ColorBox::Press(int, int, int) {
    if (window == nullptr || editable == 0) return kNoCode;
    const int before = colour;
    const int raw = CubeColorIndex(colour);
    colour = raw + 256;
    ColorSelection picker(raw);
    const int result = picker.Run([this](int picked) { SetColor(picked); });
    if (result == kCodeCancel) {
        colour = before;
        Invalidate();
        return kNoCode;
    }
    Invalidate();
    return code;
}

void ColorBox::Draw() {
    if (window == nullptr) return;
    Bitmap& screen = ScreenBitmap;
    int inset = 2;
    if (height > 5) {
        screen.Bevel(x1, y1, x2, y2, kBevelRaised, 1, true, 0, 0);
        screen.Bevel(x1 + 3, y1 + 3, x2 - 3, y2 - 3, kBevelSunken, 2, true, 0, 0);
        inset = 5;
    } else {
        screen.Bevel(x1, y1, x2, y2, kBevelSunken, 2, true, 0, 0);
    }
    screen.FillRect(x1 + inset, y1 + inset, x2 - inset, y2 - inset, CubeColorIndex(colour));
    if (IsFocused()) screen.FocusRect(x1 + 7, y1 + 7, x2 - 7, y2 - 7);
    if (!IsEnabled()) DrawDisabled();
}
