/*
 * Turns a tree of layout elements into shapes, and the same tree into nodes and back. Layout runs
 * from parent to child: bands work out a length for each child, flip the direction and call the
 * child's Layout, while texts, drawings and bar codes end the recursion by adding their own
 * content to the shared target. Each element adds its box first, through LayoutBox. Write and Read
 * follow the tree in the same way, and a kind number on each band tells CreateGrob which class to
 * make.
 */
#include "documents/layout/grob.h"

#include <cmath>

#include "documents/barcodes/shape_barcode.h"
#include "documents/drawing/shapes.h"
#include "foundation/trees/xml_node.h"

// ---- Base ----

Vec2 Grob::LayoutBox(ShapeGroup& target, bool row, double x, double y, bool own_size, double main,
                     double cross) const {
    // The axes swap with the direction: with main 10 and cross 180 a row is 180 wide and 10 high,
    // a column 10 wide and 180 high. Only main gives way to the element's own size; cross is used
    // as given even with own_size.
    double extent = own_size ? size : main;
    double width = row ? cross : extent, height = row ? extent : cross;
    if (background_color >= 0) target.AddRect(x, y, width, height, 0, background_color, 0, kRectFill);
    double line = GrobBorder::Width(border) * 0.1;
    int32_t color = GrobBorder::Color(border);
    if (GrobBorder::Left(border)) target.AddLine(x, y, 0, height, line, color);
    if (GrobBorder::Right(border)) target.AddLine(x + width, y, 0, height, line, color);
    if (GrobBorder::Top(border)) target.AddLine(x, y, width, 0, line, color);
    if (GrobBorder::Bottom(border)) target.AddLine(x, y + height, width, 0, line, color);
    return {width, height};
}

void Grob::Layout(ShapeGroup& target, bool row, double x, double y, bool own_size, double main,
                  double cross) const {
    (void)LayoutBox(target, row, x, y, own_size, main, cross);
}

void Grob::Write(XmlNode& node) const {
    node.AddDouble(String("size"), size);
    node.AddInt(String("char_size"), char_size);
    node.AddInt(String("background_color"), background_color);
    XmlNode* style = node.AddElement(String("border_style"));
    if (!style) return;
    style->AddInt(String("left"), GrobBorder::Left(border));
    style->AddInt(String("top"), GrobBorder::Top(border));
    style->AddInt(String("right"), GrobBorder::Right(border));
    style->AddInt(String("bottom"), GrobBorder::Bottom(border));
    style->AddInt(String("width"), GrobBorder::Width(border));
    style->AddInt(String("color"), GrobBorder::Color(border));
}

void Grob::Read(const XmlNode& node) {
    size = node.GetDouble("size", 0.0);
    char_size = node.GetInt("char_size", 0);
    background_color = node.GetInt("background_color", 0);
    // Cleared first because the bits below are only ORed in, and so that a node without
    // border_style leaves no earlier border behind.
    border = 0;
    const XmlNode* style = node.Find("border_style");
    if (!style) return;
    border |= (style->GetInt("left", 0) & 1) << 0;
    border |= (style->GetInt("top", 0) & 1) << 1;
    border |= (style->GetInt("right", 0) & 1) << 2;
    border |= (style->GetInt("bottom", 0) & 1) << 3;
    // The mask keeps a large value out of the colour bits: a width of 17 is cut to 1. All four
    // edges, width 1 and colour 0xE0E0E0 together give 0xE0E0E01F.
    border |= static_cast<uint32_t>(style->GetInt("width", 0) & 0xF) << 4;
    border |= static_cast<uint32_t>(style->GetInt("color", 0) & 0xFFFFFF) << 8;
}

// GrobType has int as its fixed underlying type, so the cast is defined for every number; one that
// matches no case reaches the null return.
std::unique_ptr<Grob> CreateGrob(int type_id) {
    switch (static_cast<GrobType>(type_id)) {
        case GrobType::Text:
            return std::make_unique<GrobText>();
        case GrobType::Drawing:
            return std::make_unique<GrobDrawing>();
        case GrobType::Bands:
            return std::make_unique<GrobBands>();
        case GrobType::Barcode:
            return std::make_unique<GrobBarcode>();
    }
    return nullptr;
}

// ---- Text ----

void GrobText::Layout(ShapeGroup& target, bool row, double x, double y, bool own_size, double main,
                      double cross) const {
    Vec2 box = LayoutBox(target, row, x, y, own_size, main, cross);
    // Centre is tested before right and middle before baseline, and centred text ignores the
    // padding. With x 10, a box 40 wide and padding 1 the anchor is 11 for left, 30 for centre and
    // 49 for right.
    double anchor_x = text_align & kAlignCentre  ? x + box.x / 2
                      : text_align & kAlignRight ? x + box.x - padding
                                                 : x + padding;
    double anchor_y = text_align & kAlignMiddle     ? y + box.y / 2
                      : text_align & kAlignBaseline ? y + box.y - padding
                                                    : y + padding;
    target.AddText(anchor_x, anchor_y, text_color, text, height, text_align);
}

void GrobText::Write(XmlNode& node) const {
    Grob::Write(node);
    if (text.IsEmpty()) return;
    node.AddText(String("text"), text.CStr());
    node.AddDouble(String("height"), height);
    node.AddInt(String("text_color"), text_color);
    node.AddInt(String("text_align"), text_align);
    node.AddDouble(String("padding"), padding);
}

void GrobText::Read(const XmlNode& node) {
    Grob::Read(node);
    text = node.GetText("text", "");
    height = node.GetDouble("height", 4.0);
    text_color = node.GetInt("text_color", 0);
    text_align = node.GetInt("text_align", 0);
    padding = node.GetDouble("padding", 0.0);
}

// ---- Drawing ----

void GrobDrawing::Layout(ShapeGroup& target, bool row, double x, double y, bool own_size, double main,
                         double cross) const {
    (void)LayoutBox(target, row, x, y, own_size, main, cross);
    // The copy keeps the drawing's own bounding box, moved with it, as its clip.
    target.Add(drawing.TransformedCopy({1, 1}, {x, y}));
}

void GrobDrawing::Write(XmlNode& node) const {
    if (XmlNode* element = node.AddElement(String("drawing"))) drawing.Write(*element);
    Grob::Write(node);
}

void GrobDrawing::Read(const XmlNode& node) {
    if (const XmlNode* element = node.Find("drawing")) drawing.Read(*element);
    Grob::Read(node);
}

// ---- Bands ----

Grob& GrobBands::Add(std::unique_ptr<Grob> child) {
    // The returned reference is to the element on the heap, so later additions, which may move the
    // pointers, leave it valid; Clear and Read end its life.
    children.push_back(std::move(child));
    return *children.back();
}

// Sums the direct children only; the bands' own size plays no part. GrobDocument::Paginate takes
// this sum as the height of a header, body or footer.
double GrobBands::TotalSize() const {
    double total = 0;
    for (const auto& child : children) total += child->size;
    return total;
}

void GrobBands::Layout(ShapeGroup& target, bool row, double x, double y, bool own_size, double main,
                       double cross) const {
    (void)LayoutBox(target, row, x, y, own_size, main, cross);
    double total = TotalSize();
    // When sharing, the children fill cross in proportion to their sizes: 10, 20 and 30 in a cross
    // of 180 give scale 3 and steps of 30, 60 and 90. A total near zero gives scale 0, which
    // avoids the division.
    double scale = own_size ? 1 : std::fabs(total) > 1e-6 ? cross / total : 0;
    double far_edge = row ? target.point.x + target.bounding.x : target.point.y + target.bounding.y;
    double p = row ? x : y;
    for (const auto& child : children) {
        // The child's main is its step and its cross is this element's main, because the direction
        // flips: rows inside a column take the column's width.
        double step = scale * child->size;
        // Children wholly before the page origin (earlier pages) are left out.
        if (!(p <= 0 && p + step <= 0))
            child->Layout(target, !row, row ? p : x, row ? y : p, own_size, step, main);
        // Advances past skipped children too, so that the following ones keep their place.
        p += step;
        if (p >= far_edge) break;
    }
}

void GrobBands::Write(XmlNode& node) const {
    Grob::Write(node);
    XmlNode* list = node.AddElement(String("bands"));
    if (!list) return;
    for (const auto& child : children) {
        XmlNode* band = list->AddElement(String("band"));
        if (!band) continue;
        // The kind number shares its element with the child's own values, so a child class should
        // not store anything else under this name.
        band->AddInt(String("type"), static_cast<int>(child->TypeId()));
        child->Write(*band);
    }
}

void GrobBands::Read(const XmlNode& node) {
    children.clear();
    Grob::Read(node);
    const XmlNode* list = node.Find("bands");
    if (!list || !list->IsElement()) return;
    for (const auto& band : list->Children()) {
        if (!band->IsElement()) continue;
        // A band without a type counts as 0 and is read as a text.
        std::unique_ptr<Grob> child = CreateGrob(band->GetInt("type", 0));
        if (!child) continue;
        child->Read(*band);
        children.push_back(std::move(child));
    }
}

// ---- Bar code ----

void GrobBarcode::Layout(ShapeGroup& target, bool row, double x, double y, bool own_size, double main,
                         double cross) const {
    (void)LayoutBox(target, row, x, y, own_size, main, cross);
    // The bar code gets its own scales and not the box, so the lengths given by the parent change
    // only the background and border.
    target.AddBarcode(x, y, content, barcode_type, scale_x, scale_y, human_readable);
}

void GrobBarcode::Write(XmlNode& node) const {
    Grob::Write(node);
    node.AddText(String("content"), content.CStr());
    node.AddDouble(String("scale_x"), scale_x);
    node.AddDouble(String("scale_y"), scale_y);
    node.AddInt(String("barcode_type"), barcode_type);
    node.AddInt(String("human_readable"), human_readable ? 1 : 0);
}

void GrobBarcode::Read(const XmlNode& node) {
    Grob::Read(node);
    content = node.GetText("content", "");
    scale_x = node.GetDouble("scale_x", 1.0);
    scale_y = node.GetDouble("scale_y", 1.0);
    barcode_type = node.GetInt("barcode_type", 0);
    human_readable = node.GetInt("human_readable", 1) != 0;
}
