// Ellipses, rounded rectangles, arrows and 3-D frames.
#include <algorithm>
#include <cstdlib>

#include "ui/graphics/bitmap.h"
#include "ui/graphics/glyphs.h"
#include "ui/graphics/graphics_environment.h"

namespace {

// The mode also decides what EllipseCore's value means: a colour for Outline and Fill, a shade
// percentage for Shade.
enum class EllipseMode { Outline, Fill, Shade };

// The two-region midpoint ellipse from the top; the filled forms draw one span each time the row is
// about to change, so every row is drawn exactly once (which matters for shading).
void EllipseCore(Bitmap& bitmap, int xc, int yc, int xr, int yr, EllipseMode mode, int value) {
    xr = std::abs(xr);
    yr = std::abs(yr);
    int bx1 = xc - xr, by1 = yc - yr, bx2 = xc + xr, by2 = yc + yr;
    // The clipped corners serve only as a visibility test; drawing below uses the full
    // coordinates, so clipping does not change the curve.
    if (!bitmap.ClipRect(bx1, by1, bx2, by2)) return;
    auto span = [&](int x1, int x2, int y) {
        if (mode == EllipseMode::Shade)
            bitmap.FillRectShade(x1, y, x2, y, value);
        else
            bitmap.LineH(x1, x2, y, value);
    };
    // A flat ellipse needs its own line: with yr at 0 the loops below would draw just the centre
    // point.
    if (yr == 0) {
        span(xc - xr, xc + xr, yc);
        return;
    }
    if (xr == 0) {
        if (mode == EllipseMode::Shade)
            bitmap.FillRectShade(xc, yc - yr, xc, yc + yr, value);
        else
            bitmap.LineV(xc, yc - yr, yc + yr, value);
        return;
    }
    // Mirrors one computed point into the four quarters. The zero tests keep points on an axis
    // from being plotted twice.
    auto points = [&](int x, int y) {
        bitmap.Plot(xc + x, yc + y, value);
        if (x != 0) bitmap.Plot(xc - x, yc + y, value);
        if (y != 0) {
            bitmap.Plot(xc + x, yc - y, value);
            if (x != 0) bitmap.Plot(xc - x, yc - y, value);
        }
    };
    // The middle row has no mirror image; drawing it twice would shade it twice.
    auto rows = [&](int x, int y) {
        span(xc - x, xc + x, yc - y);
        if (y != 0) span(xc - x, xc + x, yc + y);
    };
    bool outline = mode == EllipseMode::Outline;
    int64_t a2 = static_cast<int64_t>(xr) * xr, b2 = static_cast<int64_t>(yr) * yr;
    int x = 0, y = yr;
    // Throughout both loops dx is 2 * b2 * x and dy is 2 * a2 * y; the first loop ends when they
    // meet, where the curve turns steep.
    int64_t dx = 0, dy = 2 * a2 * y;
    // Decision values are kept four times larger so that they stay whole numbers.
    int64_t d = 4 * b2 - 4 * a2 * yr + a2;
    // Here x steps on each pass and y only when d is not negative, so a row has its full width
    // just before y drops. For radii 2 and 2 this loop draws rows +2 and -2 from xc - 1 to xc + 1;
    // the second loop draws the three rows between them from xc - 2 to xc + 2.
    while (dx < dy) {
        if (outline) points(x, y);
        if (d < 0) {
            ++x;
            dx += 2 * b2;
            d += 4 * (dx + b2);
        } else {
            if (!outline) rows(x, y);
            ++x;
            --y;
            dx += 2 * b2;
            dy -= 2 * a2;
            d += 4 * (dx - dy + b2);
        }
    }
    // The second region tests the point (x + 1/2, y - 1), so d is worked out afresh, again four
    // times larger.
    d = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (static_cast<int64_t>(y) - 1) * (y - 1) - 4 * a2 * b2;
    // Now y drops on each pass, so the filled forms can draw their rows without a test. Row 0 is
    // included.
    while (y >= 0) {
        if (outline)
            points(x, y);
        else
            rows(x, y);
        --y;
        dy -= 2 * a2;
        if (d > 0) {
            d += 4 * (a2 - dy);
        } else {
            ++x;
            dx += 2 * b2;
            d += 4 * (dx - dy + a2);
        }
    }
}

}  // namespace

void Bitmap::Ellipse(int xc, int yc, int xr, int yr, int colour) {
    EllipseCore(*this, xc, yc, xr, yr, EllipseMode::Outline, colour);
}

void Bitmap::FillEllipse(int xc, int yc, int xr, int yr, int colour) {
    EllipseCore(*this, xc, yc, xr, yr, EllipseMode::Fill, colour);
}

void Bitmap::FillEllipseShade(int xc, int yc, int xr, int yr, int percentage) {
    EllipseCore(*this, xc, yc, xr, yr, EllipseMode::Shade, percentage);
}

void Bitmap::FillRoundRect(int x1, int y1, int x2, int y2, int radius, int colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // ClipRect changes its arguments, so it gets copies; the corners must be placed from the
    // unclipped rectangle.
    int cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
    if (!ClipRect(cx1, cy1, cx2, cy2)) return;
    // For rows 0 to 99 and radius 10 this band covers 10 to 89, and the strips below cover 0 to 9
    // and 90 to 99. The corner discs overlap all three, which does no harm with a solid colour but
    // would show with shading.
    FillRect(x1, y1 + radius, x2, y2 - radius, colour);
    if (radius <= 0) return;
    FillRect(x1 + radius, y1, x2 - radius, y1 + radius - 1, colour);
    FillRect(x1 + radius, y2 - radius + 1, x2 - radius, y2, colour);
    FillEllipse(x1 + radius, y1 + radius, radius, radius, colour);
    FillEllipse(x2 - radius, y1 + radius, radius, radius, colour);
    FillEllipse(x1 + radius, y2 - radius, radius, radius, colour);
    FillEllipse(x2 - radius, y2 - radius, radius, radius, colour);
}

// Draws a ready-made arrow glyph centred between the two points. The coordinates choose direction,
// flat or tall form and position, but the size is that of the glyph.
void Bitmap::FillTriangle(int x1, int y1, int x2, int y2, int colour) {
    // Flat means less than two grid cells high, so under 20 pixels with the default cell height of
    // 10.
    bool flat = std::abs(y2 - y1) < 2 * Graphics().cell_height;
    int glyph = y1 <= y2 ? (flat ? kGlyphFlatArrowUp : kGlyphArrowUp)
                         : (flat ? kGlyphFlatArrowDown : kGlyphArrowDown);
    GetGlyph(glyph).DrawCentered(*this, (x1 + x2) / 2, (y1 + y2) / 2);
}

void Bitmap::Bevel(int x1, int y1, int x2, int y2, int type, int depth, bool keep_background, int seed_x,
                   int seed_y) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    bool sunken = type == kBevelSunken;
    int skin_shade = Graphics().skin_frame_shade;
    // With a skin, one even shade over the whole rectangle replaces both background and edges. A
    // skin shade of 3 at depth 2 gives 24 for a raised frame and -6 for a sunken one.
    if (skin_shade >= 0) {
        FillRectShade(x1, y1, x2, y2, sunken ? -skin_shade * depth : 4 * skin_shade * depth);
        return;
    }
    // The shift binds before the exclusive or: seed_y 2 and seed_x 5 give 131077.
    if (!keep_background) FillBackgroundPatch(x1, y1, x2, y2, seed_y << 16 ^ seed_x);
    // u shades the top and left edges, m the bottom and right. Swapping light and dark makes the
    // frame look pressed in.
    int u = sunken ? -50 : 100, m = sunken ? 100 : -50;
    auto row = [this](int xa, int xb, int y, int p) { FillRectShade(xa, y, xb, y, p); };
    auto column = [this](int x, int ya, int yb, int p) { FillRectShade(x, ya, x, yb, p); };
    // The edges stop two pixels short of the corners, and a single pixel set diagonally inwards
    // joins them, which rounds the frame.
    if (depth == 1) {
        row(x1 + 1, x1 + 1, y1 + 1, u);
        row(x1 + 1, x1 + 1, y2 - 1, u);
        row(x2 - 1, x2 - 1, y1 + 1, u);
        row(x2 - 1, x2 - 1, y2 - 1, m);
        column(x1, y1 + 2, y2 - 2, u);
        row(x1 + 2, x2 - 2, y1, u);
        column(x2, y1 + 2, y2 - 2, m);
        row(x1 + 2, x2 - 2, y2, m);
        return;
    }
    // The raised frame of depth 4 follows the screen width: one line below 400 pixels, two from
    // 400, and a weaker third from 701.
    if (depth == 4 && type == kBevelRaised) {
        int w = Graphics().screen_width;
        if (w > 399) {
            row(x1 + 1, x2 - 3, y1 + 1, 100);
            row(x1 + 2, x2 - 4, y1 + 2, 100);
            column(x1 + 1, y1 + 2, y2 - 3, 100);
            column(x1 + 2, y1 + 3, y2 - 4, 100);
            row(x1 + 2, x2 - 1, y2 - 1, -50);
            row(x1 + 1, x2, y2, -100);
            column(x2 - 1, y1 + 2, y2 - 2, -50);
            column(x2, y1 + 1, y2 - 1, -100);
        } else {
            row(x1 + 1, x2 - 1, y1, 100);
            column(x1, y1 + 1, y2 - 1, 100);
            row(x1 + 1, x2, y2, -50);
            column(x2, y1 + 1, y2 - 1, -50);
        }
        if (w >= 701) {
            row(x1 + 3, x2 - 5, y1 + 3, 80);
            column(x1 + 3, y1 + 4, y2 - 5, 80);
            row(x1 + 3, x2 - 2, y2 - 2, -30);
            column(x2 - 2, y1 + 3, y2 - 3, -30);
        }
        return;
    }
    // One ring is drawn per pass, then the rectangle shrinks by a pixel on all sides. The four
    // corner pixels of a ring stay unshaded.
    for (int i = 0; i < depth; ++i) {
        column(x1, y1 + 1, y2 - 1, u);
        row(x1 + 1, x2 - 1, y1, u);
        column(x2, y1 + 1, y2 - 1, m);
        row(x1 + 1, x2 - 1, y2, m);
        ++x1, ++y1, --x2, --y2;
    }
}
