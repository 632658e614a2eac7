#pragma once
// The drawing model: a small retained vector scene of texts, bar codes, lines, rectangles,
// pictures, paths, QR codes and groups, read from and written to a node tree and drawn as PDF
// content, as PostScript and onto a bitmap. y grows downward; colours are 0xRRGGBB.
#include <memory>

#include "documents/drawing/render_context.h"
#include "documents/drawing/vec2.h"

class XmlNode;
struct PdfContext;

// Kind numbers, as the node form stores them.
enum class ShapeType : int {
    Text = 0,
    Barcode = 1,
    Line = 2,
    Polygon = 3,
    Group = 4,
    Image = 5,
    Path = 6,
    QrCode = 7,
};

// Flags of ShapeText::align.
enum TextAlign : int {
    kAlignCentre = 1,    // centred on x
    kAlignRight = 2,     // ends at x
    kAlignMiddle = 4,    // y is the middle of the text height
    kAlignBaseline = 8,  // y is the baseline; without 4 or 8 y is the top of the text
};

// Flags of ShapePolygon::draw_flags.
enum RectFlags : int {
    kEdgeLeft = 1,
    kEdgeTop = 2,
    kEdgeRight = 4,
    kEdgeBottom = 8,
    kRectFill = 16,
    kRectAllEdges = 15,
};

class Shape {
  public:
    Vec2 point;
    int32_t color = 0;

    virtual ~Shape() = default;
    virtual ShapeType TypeId() const = 0;
    // The node form; the base writes and reads "point" and "color".
    virtual void Write(XmlNode& node) const;
    virtual void Read(const XmlNode& node);
    // A new shape of the same kind mapped by p' = p * scale + offset.
    virtual std::unique_ptr<Shape> TransformedCopy(Vec2 scale, Vec2 offset) const = 0;
    virtual void DrawPdf(PdfContext& context) const = 0;
    virtual void DrawPostScript(RenderContext& context) const = 0;
    // Loads and drops what drawing will need (pictures, QR modules), so that a failure shows early.
    virtual void Prepare(RenderContext& context) const {}
    virtual void DrawOnBitmap(RenderContext& context) const = 0;

  protected:
    void CopyBaseTo(Shape& copy, Vec2 scale, Vec2 offset) const;
};

// A new zero-filled shape of that kind number, or null for an unknown number.
std::unique_ptr<Shape> CreateShape(int type_id);

// The colour written as PostScript: "%g setgray" when the three bytes are equal, else setrgbcolor.
void PostScriptColor(String& out, int32_t color);
