#pragma once
// The small rules of skin files: colour values, the choice of a variant per screen size, the
// scale from the variant's design cells to the real ones, and the frame's repeatable random tiles.
#include <cstdint>
#include <functional>
#include <string_view>

// A colour of a skin file: a non-zero decimal number as it stands; "#rrggbb" as 0xBBGGRR (blue in
// the high byte, as pictures keep their pixels); anything else -1.
int ParseSkinColour(std::string_view text);

// The mode width of the variant to use for a screen, or 0 when has_variant accepts none: every
// width of the display-mode table scores its distance from the screen's larger side (920 for a
// 1360-wide screen), plus 10000 when it is smaller; the lowest score wins, the first on a tie.
int ChooseVariantWidth(int screen_width, int screen_height,
                       const std::function<bool(int width)>& has_variant);

// Design cells of a variant (its width / 80 by its height / 60) against the real cells.
struct SkinScale {
    int design_width = 10;
    int design_height = 10;
    int cell_width = 10;
    int cell_height = 10;

    // The design measure in real pixels, rounded half away from zero.
    int X(int value) const;
    int Y(int value) const;
    bool IsIdentity() const { return design_width == cell_width && design_height == cell_height; }
};
// The design cells of a mode width (the first table row of that width; 800 x 600 for none).
SkinScale DesignScale(int mode_width, int cell_width, int cell_height);

// The frame's random stream: seeded from a cell, the same cell always gives the same tiles.
class FrameRandom {
  public:
    FrameRandom(int x, int y);
    uint32_t Next();

  private:
    uint32_t state_;
};
