#pragma once
// A QR symbol at point: scale is the module size, or size (width, height) the whole symbol's when
// both are given. Every output builds the modules into a temporary group and draws that.
#include "documents/drawing/shape.h"
#include "foundation/text/string.h"

class ShapeGroup;

class ShapeQrCode : public Shape {
  public:
    String content;
    Vec2 scale;
    Vec2 size;
    int32_t level = 0;  // error correction 0-3 (L, M, Q, H)

    // The modules as a group of filled rectangles (empty when the content cannot be encoded).
    ShapeGroup Modules() const;
    // Width and height of the symbol built at the origin.
    Vec2 Extent() const;

    ShapeType TypeId() const override { return ShapeType::QrCode; }
    void Write(XmlNode& node) const override;
    void Read(const XmlNode& node) override;
    std::unique_ptr<Shape> TransformedCopy(Vec2 scale, Vec2 offset) const override;
    void DrawPdf(PdfContext& context) const override;
    void DrawPostScript(RenderContext& context) const override;
    void Prepare(RenderContext& context) const override;
    void DrawOnBitmap(RenderContext& context) const override;
};
