/*
 * Holds what the shape classes share: the node form of position and colour, the mapping of both
 * into a copy, and the making of a shape from its kind number. A reader calls CreateShape with the
 * stored number and then Read on the result, which fills in the fields. Two text helpers serve the
 * PostScript output, one for colour operators and one for page numbers inside a text.
 */
#include "documents/drawing/shape.h"

#include "documents/barcodes/shape_barcode.h"
#include "documents/drawing/shape_group.h"
#include "documents/drawing/shape_qr_code.h"
#include "documents/drawing/shapes.h"
#include "foundation/trees/xml_node.h"

void WriteVec2(XmlNode& parent, const char* name, Vec2 value) {
    XmlNode* element = parent.AddElement(String(name));
    if (!element) return;
    element->AddDouble(String("x"), value.x);
    element->AddDouble(String("y"), value.y);
}

Vec2 ReadVec2(const XmlNode& parent, const char* name) {
    // A missing element gives a default Vec2 and a missing coordinate gives 0, so an incomplete
    // node still reads.
    const XmlNode* element = parent.Find(name);
    if (!element) return {};
    return {element->GetDouble("x", 0), element->GetDouble("y", 0)};
}

void Shape::Write(XmlNode& node) const {
    WriteVec2(node, "point", point);
    node.AddInt(String("color"), color);
}

void Shape::Read(const XmlNode& node) {
    point = ReadVec2(node, "point");
    color = node.GetInt("color", 0);
}

void Shape::CopyBaseTo(Shape& copy, Vec2 scale, Vec2 offset) const {
    // Point (10, 20) with scale (2, 2) and offset (5, 5) lands at (25, 45).
    copy.point = {point.x * scale.x + offset.x, point.y * scale.y + offset.y};
    copy.color = color;
}

std::unique_ptr<Shape> CreateShape(int type_id) {
    switch (static_cast<ShapeType>(type_id)) {
        case ShapeType::Text:
            return std::make_unique<ShapeText>();
        case ShapeType::Barcode:
            return std::make_unique<ShapeBarcode>();
        case ShapeType::Line:
            return std::make_unique<ShapeLine>();
        case ShapeType::Polygon:
            return std::make_unique<ShapePolygon>();
        case ShapeType::Group:
            return std::make_unique<ShapeGroup>();
        case ShapeType::Image:
            return std::make_unique<ShapeImage>();
        case ShapeType::Path:
            return std::make_unique<ShapePath>();
        case ShapeType::QrCode:
            return std::make_unique<ShapeQrCode>();
    }
    return nullptr;
}

void PostScriptColor(String& out, int32_t color) {
    // Bits above the low 24 are ignored; 0x808080 comes out as "0.501961 setgray".
    int red = (color >> 16) & 0xFF, green = (color >> 8) & 0xFF, blue = color & 0xFF;
    if (red == green && green == blue)
        out.AppendFormat("%g setgray\n", red / 255.0);
    else
        out.AppendFormat("%g %g %g setrgbcolor\n", red / 255.0, green / 255.0, blue / 255.0);
}

String ExpandPagePlaceholders(const String& text, int page_number, int page_count) {
    std::string_view in = text.View();
    String out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 >= in.size()) {
            out.AppendChar(in[i]);
            continue;
        }
        if (in[i + 1] != '{') {
            out.AppendChar(in[i]);
            // The second character is consumed here, so of two backslashes before a brace the
            // second cannot start a placeholder.
            out.AppendChar(in[++i]);
            continue;
        }
        size_t close = in.find('}', i + 2);
        // Without a closing brace the name is the whole rest of the text, and the output ends
        // after it.
        std::string_view name =
            in.substr(i + 2, close == std::string_view::npos ? std::string_view::npos : close - i - 2);
        if (name == "page_number")
            out.AppendFormat("%d", page_number);
        else if (name == "page_count")
            out.AppendFormat("%d", page_count);
        if (close == std::string_view::npos) break;
        i = close;
    }
    return out;
}
