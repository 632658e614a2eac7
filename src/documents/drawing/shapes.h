#pragma once
// The plain kinds of the drawing model: text, line, rectangle, picture and path.
#include <cstdint>
#include <functional>
#include <vector>

#include "documents/drawing/shape.h"
#include "foundation/text/string.h"

class Bitmap;

// A text anchored at point (see TextAlign); content may hold page placeholders.
class ShapeText : public Shape {
  public:
    String content;
    double height = 0;  // font size
    int32_t align = 0;

    ShapeType TypeId() const override { return ShapeType::Text; }
    void Write(XmlNode& node) const override;
    void Read(const XmlNode& node) override;
    std::unique_ptr<Shape> TransformedCopy(Vec2 scale, Vec2 offset) const override;
    void DrawPdf(PdfContext& context) const override;
    void DrawPostScript(RenderContext& context) const override;
    void DrawOnBitmap(RenderContext& context) const override;
};

// A line from point to point + vector.
class ShapeLine : public Shape {
  public:
    Vec2 vector;
    double line_width = 0;

    ShapeType TypeId() const override { return ShapeType::Line; }
    void Write(XmlNode& node) const override;
    void Read(const XmlNode& node) override;
    std::unique_ptr<Shape> TransformedCopy(Vec2 scale, Vec2 offset) const override;
    void DrawPdf(PdfContext& context) const override;
    void DrawPostScript(RenderContext& context) const override;
    void DrawOnBitmap(RenderContext& context) const override;
};

// One edge strip of a rectangle: line_width wide, centred on its edge, reaching half a line width
// past the corners where the crossing edge is drawn too.
struct EdgeStrip {
    double x, y, width, height;
};

// The rectangle at point of size vector: filled first in fill_color (flag 16), then the edges
// of draw_flags in color, each a strip line_width wide, when line_width > 1e-6.
class ShapePolygon : public Shape {
  public:
    Vec2 vector;
    double line_width = 0;
    int32_t fill_color = 0;
    int32_t draw_flags = 0;

    // The strips of the drawn edges, in the order left, top, right, bottom.
    std::vector<EdgeStrip> EdgeStrips() const;

    ShapeType TypeId() const override { return ShapeType::Polygon; }
    void Write(XmlNode& node) const override;
    void Read(const XmlNode& node) override;
    std::unique_ptr<Shape> TransformedCopy(Vec2 scale, Vec2 offset) const override;
    void DrawPdf(PdfContext& context) const override;
    void DrawPostScript(RenderContext& context) const override;
    void DrawOnBitmap(RenderContext& context) const override;
};

// Where a picture comes from.
enum class ImageSource : int32_t {
    DocumentLogo = 0,  // the document logo numbered image_id
    PngFile = 1,       // the PNG file whose path is image_data
};

// A picture stretched over (point, vector).
class ShapeImage : public Shape {
  public:
    Vec2 vector;
    int64_t image_id = 0;
    int32_t image_type = 0;
    String image_data;

    // Calls draw with the picture when it can be had; false (nothing called) otherwise. A file
    // picture is loaded for the call and freed after it.
    bool WithPicture(const std::function<void(const Bitmap&)>& draw) const;

    ShapeType TypeId() const override { return ShapeType::Image; }
    void Write(XmlNode& node) const override;
    void Read(const XmlNode& node) override;
    std::unique_ptr<Shape> TransformedCopy(Vec2 scale, Vec2 offset) const override;
    void DrawPdf(PdfContext& context) const override;
    void DrawPostScript(RenderContext& context) const override;
    void Prepare(RenderContext& context) const override;
    void DrawOnBitmap(RenderContext& context) const override;
};

// The document logos, which the print-job code loads: the picture at an index, or null.
using DocumentLogoSource = std::function<const Bitmap*(int64_t index)>;
void SetDocumentLogoSource(DocumentLogoSource source);

// A closed polygon from point through the cumulative corner vectors, filled with color by the
// even-odd rule.
class ShapePath : public Shape {
  public:
    std::vector<Vec2> vectors;

    ShapeType TypeId() const override { return ShapeType::Path; }
    void Write(XmlNode& node) const override;
    void Read(const XmlNode& node) override;
    std::unique_ptr<Shape> TransformedCopy(Vec2 scale, Vec2 offset) const override;
    void DrawPdf(PdfContext& context) const override;
    void DrawPostScript(RenderContext& context) const override;
    void DrawOnBitmap(RenderContext& context) const override;
};

// The picture's pixels as R, G, B bytes, rows from the bottom row up (the form both PDF and
// PostScript images take on a page whose y grows downward); transparent pixels become white.
String PictureRgbBottomUp(const Bitmap& picture);
