/*
 * Stores a QR code as its content and measures, not as modules. Modules turns these into a
 * temporary group through QrToShapes, and the drawing methods forward to that group. Nothing is
 * cached, so each call encodes the content again.
 */
#include "documents/drawing/shape_qr_code.h"

#include "documents/barcodes/qr_symbol.h"
#include "documents/drawing/shape_group.h"
#include "foundation/trees/xml_node.h"

ShapeGroup ShapeQrCode::Modules() const {
    ShapeGroup group;
    QrToShapes(group, content, level, scale, point, size);
    return group;
}

Vec2 ShapeQrCode::Extent() const {
    ShapeGroup group;
    // Building at the origin makes the result independent of point; QrToShapes leaves the symbol's
    // measures in the group's bounding.
    QrToShapes(group, content, level, scale, {0, 0}, size);
    return group.bounding;
}

void ShapeQrCode::Write(XmlNode& node) const {
    node.AddText(String("content"), content.CStr());
    WriteVec2(node, "scale", scale);
    WriteVec2(node, "size", size);
    node.AddInt(String("level"), level);
    Shape::Write(node);
}

void ShapeQrCode::Read(const XmlNode& node) {
    content = node.GetText("content", "");
    scale = ReadVec2(node, "scale");
    size = ReadVec2(node, "size");
    level = node.GetInt("level", 1);
    Shape::Read(node);
}

std::unique_ptr<Shape> ShapeQrCode::TransformedCopy(Vec2 by, Vec2 offset) const {
    auto copy = std::make_unique<ShapeQrCode>();
    CopyBaseTo(*copy, by, offset);
    copy->content = content;
    copy->level = level;
    // Both measures are scaled, so the copy is right whichever of them sets the symbol's size; a
    // size of 0 stays 0.
    copy->scale = {scale.x * by.x, scale.y * by.y};
    copy->size = {size.x * by.x, size.y * by.y};
    return copy;
}

void ShapeQrCode::DrawPdf(PdfContext& context) const { Modules().DrawPdf(context); }

void ShapeQrCode::DrawPostScript(RenderContext& context) const { Modules().DrawPostScript(context); }

void ShapeQrCode::Prepare(RenderContext&) const { (void)Modules(); }

void ShapeQrCode::DrawOnBitmap(RenderContext& context) const { Modules().DrawOnBitmap(context); }
