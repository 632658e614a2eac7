#pragma once
// The bitmap output of the drawing model collects shapes as canvas primitives (box, ellipse,
// glyph, picture, polygon), each with a map from canvas to its own unit space and a coverage
// test, and then rasterises them with adaptive 4 x 4 supersampling, blending into a bitmap.
// Canvas coordinates are bitmap pixels with y growing upward from the bitmap's bottom edge.
#include <cstdint>
#include <memory>
#include <vector>

#include "documents/canvas/affine_2d.h"
#include "ui/graphics/bitmap.h"

// A colour with transparency: 0xTTRRGGBB, TT 0 opaque, 255 fully transparent.
inline constexpr uint32_t kCanvasTransparent = 0xFF000000u;

// A pixel box in bitmap rows, x1 <= x < x2, y1 <= y < y2.
struct CanvasBox {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool IsEmpty() const { return x1 >= x2 || y1 >= y2; }
};

class CanvasPrimitive {
  public:
    virtual ~CanvasPrimitive() = default;
    // The colour at a point of unit space; kCanvasTransparent outside.
    virtual uint32_t Sample(float u, float v) const = 0;
    // The part of unit space that Sample can cover; false when it covers nothing.
    struct UnitBounds {
        float u1 = -1, v1 = -1, u2 = 1, v2 = 1;
    };
    virtual bool Bounds(UnitBounds& bounds) const { return true; }

    Affine2D to_unit;  // canvas to unit space
    uint32_t color = 0;
    CanvasBox box;  // pixels the primitive may cover
};

// inside when |u| < 1 and |v| < 1
std::unique_ptr<CanvasPrimitive> CanvasRectangle(float x, float y, float width, float height, uint32_t color);
// A rectangle turned to the direction of a line from (x1, y1) to (x2, y2), width wide.
std::unique_ptr<CanvasPrimitive> CanvasLineBox(float x1, float y1, float x2, float y2, float width,
                                               uint32_t color);
// inside when u² + v² < 1, for the ellipse of centre (x, y) and radii rx, ry
std::unique_ptr<CanvasPrimitive> CanvasEllipse(float x, float y, float rx, float ry, uint32_t color);
// An 8-bit mask (0 ink, 255 none) stretched over the rectangle whose top-left canvas corner is (x, y).
std::unique_ptr<CanvasPrimitive> CanvasGlyph(const Bitmap& mask, float x, float y, float width, float height,
                                             uint32_t color, bool smoothing);
// A picture stretched over the rectangle whose top-left canvas corner is (x, y); the picture is copied.
std::unique_ptr<CanvasPrimitive> CanvasPicture(const Bitmap& picture, float x, float y, float width,
                                               float height);
// A closed polygon through the corners, even-odd rule.
std::unique_ptr<CanvasPrimitive> CanvasPolygon(const std::vector<Affine2D::Point>& corners, uint32_t color);

class ShapeCanvas {
  public:
    // A canvas for a bitmap of that height (to turn bitmap rows into canvas y).
    explicit ShapeCanvas(int bitmap_height) : height_(bitmap_height) {}

    int Height() const { return height_; }
    // Adds behind every primitive added before; its box is cut to the present clip.
    void Add(std::unique_ptr<CanvasPrimitive> primitive);
    // Narrows the clip (bitmap pixels, inclusive) until the matching PopClip. No depth limit.
    void PushClip(int x1, int y1, int x2, int y2);
    void PopClip();
    int Count() const { return static_cast<int>(primitives_.size()); }

    // Blends every primitive into the bitmap within its clip.
    void Rasterize(Bitmap& bitmap) const;
    // Drops every primitive.
    void Clear() { primitives_.clear(); }

  private:
    int height_;
    std::vector<std::unique_ptr<CanvasPrimitive>> primitives_;
    std::vector<CanvasBox> clips_;
};

// Canvas box of a primitive whose unit-space bounds are (u1, v1)-(u2, v2).
CanvasBox CanvasBoxOf(const Affine2D& to_unit, float u1, float v1, float u2, float v2, int bitmap_height);
