/*
 * Turns shapes into canvas primitives at a given scale and has the canvas blend them into a
 * bitmap. RenderShapeOnBitmap builds the canvas and the context, the shape's DrawOnBitmap adds
 * primitives through that context, and Rasterize runs last, over the complete list. Drawing
 * coordinates grow downward and canvas coordinates upward, so vertical positions are subtracted
 * from the canvas height on the way.
 */
#include "documents/canvas/bitmap_drawing.h"

#include <algorithm>
#include <cmath>

#include "documents/barcodes/barcode_encoder.h"
#include "documents/drawing/shape_group.h"
#include "documents/drawing/shapes.h"
#include "foundation/codepage/code_pages.h"
#include "ui/fonts/fonts.h"

namespace {

constexpr int kCanvasFontSlot = 6;

// Canvas coordinates of a drawing point.
float CanvasX(const RenderContext& c, double x) { return static_cast<float>(x * c.scale.x); }
float CanvasY(const RenderContext& c, double y) {
    return static_cast<float>(c.canvas->Height() - y * c.scale.y);
}

// Canvas colours carry transparency in the top byte, so clearing it makes the colour opaque: -1
// becomes 0xFFFFFF, solid white.
uint32_t Opaque(int32_t color) { return static_cast<uint32_t>(color) & 0xFFFFFF; }

// A rectangle given in drawing units (y downward).
void AddRect(RenderContext& c, double x, double y, double width, double height, int32_t color) {
    if (width < 0) x += width, width = -width;
    if (height < 0) y += height, height = -height;
    if (width <= 0 || height <= 0) return;
    // CanvasRectangle takes the lower left corner, hence y + height: on a canvas 100 high at scale
    // 2, y 10 and height 5 give 70 as the lower edge and 80 as the upper.
    c.canvas->Add(CanvasRectangle(CanvasX(c, x), CanvasY(c, y + height),
                                  static_cast<float>(width * c.scale.x),
                                  static_cast<float>(height * c.scale.y), Opaque(color)));
}

// Begin has to run before the other calls, which read the layout it stores. Layout values are used
// as bitmap pixels with y downward, so no scale is applied here.
class BitmapEmitter : public BarcodeEmitter {
  public:
    explicit BitmapEmitter(ShapeCanvas& canvas) : canvas_(canvas) {}
    void Begin(const BarcodeLayout& layout) override { layout_ = layout; }
    void Bar(double left, double width, double bottom) override {
        canvas_.Add(CanvasRectangle(static_cast<float>(left), static_cast<float>(canvas_.Height() - bottom),
                                    static_cast<float>(width), static_cast<float>(bottom - layout_.top),
                                    Opaque(layout_.color)));
    }
    void Digit(double centre_x, int digit) override {
        AddCanvasText(canvas_, centre_x, layout_.guard_bottom, String::Format("%d", digit), layout_.text_size,
                      kAlignCentre | kAlignBaseline, layout_.color);
    }
    void Caption(double centre_x, const String& text) override {
        AddCanvasText(canvas_, centre_x, layout_.guard_bottom, text, layout_.text_size,
                      kAlignCentre | kAlignBaseline, layout_.color);
    }

  private:
    ShapeCanvas& canvas_;
    BarcodeLayout layout_;
};

}  // namespace

void AddCanvasText(ShapeCanvas& canvas, double x, double y, const String& utf8, double size, int32_t align,
                   int32_t color) {
    if (!FontsLoaded() || size <= 0) return;
    const FontMetrics& metrics = FontSlotMetrics(kCanvasFontSlot);
    if (metrics.line_height <= 0) return;
    // The metrics belong to the slot's own size and f brings them to the wanted one: size 20 with
    // a line height of 40 gives 0.5.
    double f = size / metrics.line_height;
    String text = Utf8ToProgram(utf8.View());
    double width = 0;
    for (char c : text.View()) width += GetFontGlyph(kCanvasFontSlot, static_cast<uint8_t>(c)).advance * f;
    if (align & kAlignRight)
        x -= width;
    else if (align & kAlignCentre)
        x -= width / 2;
    // Without a vertical flag y is the top of the line. With ascender 30, line height 40 and f 0.5
    // the baseline is y + 15, or y + 5 when the line is centred on y.
    double baseline = y + metrics.ascender * f;
    if (align & kAlignMiddle)
        baseline = y - metrics.line_height * f / 2 + metrics.ascender * f;
    else if (align & kAlignBaseline)
        baseline = y;
    double pen = x;
    for (char c : text.View()) {
        const FontGlyph& glyph = GetFontGlyph(kCanvasFontSlot, static_cast<uint8_t>(c));
        // A blank glyph adds nothing but still advances the pen; its zero size would also be a
        // divisor in CanvasGlyph.
        if (glyph.mask.Width() > 0 && glyph.mask.Height() > 0) {
            double left = pen + glyph.left * f, top = baseline - glyph.top * f;
            canvas.Add(CanvasGlyph(glyph.mask, static_cast<float>(left),
                                   static_cast<float>(canvas.Height() - top),
                                   static_cast<float>(glyph.mask.Width() * f),
                                   static_cast<float>(glyph.mask.Height() * f), Opaque(color), true));
        }
        pen += glyph.advance * f;
    }
}

void RenderShapeOnBitmap(const Shape& shape, Bitmap& bitmap, Vec2 scale, int page_number, int page_count) {
    ShapeCanvas canvas(bitmap.Height());
    RenderContext context;
    context.scale = scale;
    context.bitmap = &bitmap;
    context.canvas = &canvas;
    context.page_number = page_number;
    context.page_count = page_count;
    shape.DrawOnBitmap(context);
    canvas.Rasterize(bitmap);
}

void ShapeText::DrawOnBitmap(RenderContext& c) const {
    String text = ExpandPagePlaceholders(content, c.page_number, c.page_count);
    AddCanvasText(*c.canvas, point.x * c.scale.x, point.y * c.scale.y, text, height * c.scale.y, align,
                  color);
}

void ShapeLine::DrawOnBitmap(RenderContext& c) const {
    // Thin lines are widened to half a pixel: 0.1 at scale 2 gives 0.5 instead of 0.2.
    float width = std::max(0.5f, static_cast<float>(line_width * c.scale.x));
    c.canvas->Add(CanvasLineBox(CanvasX(c, point.x), CanvasY(c, point.y), CanvasX(c, point.x + vector.x),
                                CanvasY(c, point.y + vector.y), width, Opaque(color)));
}

void ShapePolygon::DrawOnBitmap(RenderContext& c) const {
    if (draw_flags & kRectFill) AddRect(c, point.x, point.y, vector.x, vector.y, fill_color);
    if (line_width > 1e-6)
        for (const EdgeStrip& strip : EdgeStrips())
            AddRect(c, strip.x, strip.y, strip.width, strip.height, color);
}

void ShapeImage::DrawOnBitmap(RenderContext& c) const {
    WithPicture([&](const Bitmap& picture) {
        c.canvas->Add(CanvasPicture(picture, CanvasX(c, point.x), CanvasY(c, point.y),
                                    static_cast<float>(vector.x * c.scale.x),
                                    static_cast<float>(vector.y * c.scale.y)));
    });
}

void ShapePath::DrawOnBitmap(RenderContext& c) const {
    std::vector<Affine2D::Point> corners{{CanvasX(c, point.x), CanvasY(c, point.y)}};
    double x = point.x, y = point.y;
    // Each vector is a step from the previous corner: from (1, 1), steps (2, 0) and (0, 3) give
    // (3, 1) and (3, 4). CanvasPolygon adds the closing edge.
    for (Vec2 v : vectors) {
        x += v.x;
        y += v.y;
        corners.push_back({CanvasX(c, x), CanvasY(c, y)});
    }
    c.canvas->Add(CanvasPolygon(corners, Opaque(color)));
}

void ShapeGroup::DrawOnBitmap(RenderContext& c) const {
    // Both edges are rounded from scaled positions, so neighbours share a border: x 1.2 and width
    // 2 at scale 10 clip to 12-31, and a group at 3.2 starts at 32. The far edge is inclusive,
    // hence the - 1.
    int x1 = static_cast<int>(std::lround(point.x * c.scale.x));
    int y1 = static_cast<int>(std::lround(point.y * c.scale.y));
    int x2 = static_cast<int>(std::lround((point.x + bounding.x) * c.scale.x)) - 1;
    int y2 = static_cast<int>(std::lround((point.y + bounding.y) * c.scale.y)) - 1;
    c.canvas->PushClip(x1, y1, x2, y2);
    // The canvas puts what comes first in front, so the last primitive is added first.
    for (auto it = primitives.rbegin(); it != primitives.rend(); ++it) (*it)->DrawOnBitmap(c);
    c.canvas->PopClip();
}

void ShapeBarcode::DrawOnBitmap(RenderContext& c) const {
    BarcodeLayout layout = LayOutBarcode(*this, c.scale, {0, 0}, true);
    BitmapEmitter emitter(*c.canvas);
    (void)EncodeBarcode(*this, layout, emitter);
}
