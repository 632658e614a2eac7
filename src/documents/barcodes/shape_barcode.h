#pragma once
// A linear bar code drawn from point: EAN-13, EAN-8, Code 128 or Interleaved 2 of 5. scale
// multiplies the module geometry; a negative horizontal scale mirrors the symbol to the left.
#include "documents/drawing/shape.h"
#include "foundation/text/string.h"

class ShapeGroup;

enum class BarcodeType : int32_t { Ean13 = 0, Ean8 = 1, Code128 = 2, Interleaved2of5 = 3 };

class ShapeBarcode : public Shape {
  public:
    String content;
    Vec2 scale;
    int32_t barcode_type = 0;
    bool human_readable = false;

    // Width and height of the symbol at scale (1, 1).
    Vec2 Extent() const;
    // The same at a given scale; with whole_pixels the geometry is rounded as for a bitmap.
    Vec2 ExtentScaled(Vec2 render_scale, bool whole_pixels) const;
    // The symbol as filled rectangles and texts (the PDF form).
    ShapeGroup Symbol() const;

    ShapeType TypeId() const override { return ShapeType::Barcode; }
    void Write(XmlNode& node) const override;
    void Read(const XmlNode& node) override;
    std::unique_ptr<Shape> TransformedCopy(Vec2 scale, Vec2 offset) const override;
    void DrawPdf(PdfContext& context) const override;
    void DrawPostScript(RenderContext& context) const override;
    void DrawOnBitmap(RenderContext& context) const override;
};
