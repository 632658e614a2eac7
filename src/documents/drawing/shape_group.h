#pragma once
// A group of shapes: its rectangle (point, bounding) clips what its primitives draw; the
// primitives keep page coordinates. A group owns its primitives. One page of a laid-out document
// is one group.
#include <memory>
#include <vector>

#include "documents/drawing/shape.h"
#include "foundation/text/string.h"

class ShapeGroup : public Shape {
  public:
    Vec2 bounding;
    std::vector<std::unique_ptr<Shape>> primitives;

    ShapeGroup() = default;
    ShapeGroup(double x, double y, double width, double height);

    // Each appends a new shape and returns it (owned by the group).
    Shape& Add(std::unique_ptr<Shape> shape);
    Shape& AddText(double x, double y, int32_t color, const String& content, double height, int32_t align);
    Shape& AddLine(double x, double y, double dx, double dy, double line_width, int32_t color);
    Shape& AddRect(double x, double y, double width, double height, double line_width, int32_t fill_color,
                   int32_t color, int32_t draw_flags);
    Shape& AddBarcode(double x, double y, const String& content, int32_t barcode_type, double scale_x,
                      double scale_y, bool human_readable);

    ShapeType TypeId() const override { return ShapeType::Group; }
    void Write(XmlNode& node) const override;
    // Drops the present primitives, then reads every child of "primitives" whose "type" is known.
    void Read(const XmlNode& node) override;
    std::unique_ptr<Shape> TransformedCopy(Vec2 scale, Vec2 offset) const override;
    void DrawPdf(PdfContext& context) const override;
    void DrawPostScript(RenderContext& context) const override;
    void Prepare(RenderContext& context) const override;
    void DrawOnBitmap(RenderContext& context) const override;
};
