/*
 * Builds, stores, copies and draws a clipped list of shapes. The Add methods fill the list, whose
 * order is also the painting order, so a later shape covers an earlier one. Write stores a kind
 * number beside each shape's own fields, and Read uses that number to create the right class
 * before it lets the shape read itself. Drawing sets the clip rectangle, passes the call on to
 * each shape and then puts the old clip back.
 */
#include "documents/drawing/shape_group.h"

#include "documents/barcodes/shape_barcode.h"
#include "documents/drawing/shapes.h"
#include "documents/pdf/pdf_content.h"
#include "foundation/trees/xml_node.h"

ShapeGroup::ShapeGroup(double x, double y, double width, double height) {
    point = {x, y};
    bounding = {width, height};
}

Shape& ShapeGroup::Add(std::unique_ptr<Shape> shape) {
    primitives.push_back(std::move(shape));
    // The shape must not be null. The reference points to the heap object, not into the vector, so
    // it stays valid when later additions make the vector grow.
    return *primitives.back();
}

Shape& ShapeGroup::AddText(double x, double y, int32_t text_color, const String& content, double height,
                           int32_t align) {
    auto text = std::make_unique<ShapeText>();
    text->point = {x, y};
    text->color = text_color;
    text->content = content;
    text->height = height;
    text->align = align;
    return Add(std::move(text));
}

Shape& ShapeGroup::AddLine(double x, double y, double dx, double dy, double line_width, int32_t line_color) {
    auto line = std::make_unique<ShapeLine>();
    line->point = {x, y};
    line->vector = {dx, dy};
    line->line_width = line_width;
    line->color = line_color;
    return Add(std::move(line));
}

Shape& ShapeGroup::AddRect(double x, double y, double width, double height, double line_width,
                           int32_t fill_color, int32_t line_color, int32_t draw_flags) {
    auto rect = std::make_unique<ShapePolygon>();
    rect->point = {x, y};
    rect->vector = {width, height};
    rect->line_width = line_width;
    rect->fill_color = fill_color;
    rect->color = line_color;
    rect->draw_flags = draw_flags;
    return Add(std::move(rect));
}

Shape& ShapeGroup::AddBarcode(double x, double y, const String& content, int32_t barcode_type, double scale_x,
                              double scale_y, bool human_readable) {
    auto barcode = std::make_unique<ShapeBarcode>();
    barcode->point = {x, y};
    barcode->content = content;
    barcode->barcode_type = barcode_type;
    barcode->scale = {scale_x, scale_y};
    barcode->human_readable = human_readable;
    return Add(std::move(barcode));
}

void ShapeGroup::Write(XmlNode& node) const {
    XmlNode* list = node.AddElement(String("primitives"));
    if (list)
        for (const auto& shape : primitives) {
            XmlNode* item = list->AddElement(String("primitive"));
            if (!item) continue;
            // The kind number goes into the same node as the shape's own fields; Read needs it to
            // choose the class.
            item->AddInt(String("type"), static_cast<int>(shape->TypeId()));
            shape->Write(*item);
        }
    WriteVec2(node, "bounding", bounding);
    Shape::Write(node);
}

void ShapeGroup::Read(const XmlNode& node) {
    primitives.clear();
    if (const XmlNode* list = node.Find("primitives"))
        for (const auto& child : list->Children()) {
            if (!child->IsElement()) continue;
            // A child without "type" counts as 0, a text; an unknown number is skipped and the
            // remaining children are still read.
            std::unique_ptr<Shape> shape = CreateShape(child->GetInt("type", 0));
            if (!shape) continue;
            shape->Read(*child);
            primitives.push_back(std::move(shape));
        }
    bounding = ReadVec2(node, "bounding");
    Shape::Read(node);
}

std::unique_ptr<Shape> ShapeGroup::TransformedCopy(Vec2 scale, Vec2 offset) const {
    auto copy = std::make_unique<ShapeGroup>();
    CopyBaseTo(*copy, scale, offset);
    // The bounding is an extent, not a position, so the offset does not apply to it.
    copy->bounding = {bounding.x * scale.x, bounding.y * scale.y};
    // Children hold page coordinates, so they take the same mapping as the group. With scale 2 and
    // offset (1, 0), a group at (10, 10) moves to (21, 20) and its child at (15, 10) to (31, 20).
    for (const auto& shape : primitives)
        if (auto child = shape->TransformedCopy(scale, offset)) copy->primitives.push_back(std::move(child));
    return copy;
}

void ShapeGroup::DrawPdf(PdfContext& pdf) const {
    // Save and Restore bracket the clip; without them it would also cut whatever is drawn after
    // the group.
    pdf.Save();
    pdf.ClipRect(point.x, point.y, bounding.x, bounding.y);
    for (const auto& shape : primitives) shape->DrawPdf(pdf);
    pdf.Restore();
}

void ShapeGroup::DrawPostScript(RenderContext& context) const {
    // clipsave keeps only the clip path, unlike gsave, so colour, font and line width set by a
    // child stay set after the group.
    context.output.Append("clipsave\n");
    context.output.AppendFormat("%g %g %g %g rectclip\n", point.x, point.y, bounding.x, bounding.y);
    for (const auto& shape : primitives) shape->DrawPostScript(context);
    context.output.Append("cliprestore\n");
}

void ShapeGroup::Prepare(RenderContext& context) const {
    for (const auto& shape : primitives) shape->Prepare(context);
}
