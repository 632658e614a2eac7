// The drawing model's node form, transformed copies and page placeholders.
#include <gtest/gtest.h>

#include "documents/drawing/shape_group.h"
#include "documents/drawing/shape_qr_code.h"
#include "documents/drawing/shapes.h"
#include "foundation/trees/xml_node.h"

namespace {

XmlNode Parse(const char* xml) {
    std::optional<XmlNode> node = XmlNode::Parse(xml, {.report_errors = false, .force_xml = true});
    EXPECT_TRUE(node);
    return node ? std::move(*node) : XmlNode();
}

TEST(DrawingModel, GroupReadsKnownKindsAndSkipsOthers) {
    XmlNode node = Parse(
        "<g><primitives><primitive><type>0</type><content>hi</content><height>3</height></primitive>"
        "<primitive><type>9</type></primitive>"
        "<primitive><type>2</type><vector><x>4</x><y>5</y></vector><line_width>0.5</line_width></primitive>"
        "<p><type>3</type><draw_flags>16</draw_flags></p>"
        "</primitives><bounding><x>50</x><y>60</y></bounding></g>");
    ShapeGroup group;
    group.AddText(0, 0, 0, String("dropped by reading"), 1, 0);
    group.Read(node);
    ASSERT_EQ(group.primitives.size(), 3u);
    EXPECT_EQ(group.primitives[0]->TypeId(), ShapeType::Text);
    EXPECT_STREQ(static_cast<ShapeText&>(*group.primitives[0]).content.CStr(), "hi");
    EXPECT_EQ(group.primitives[1]->TypeId(), ShapeType::Line);
    // A rectangle without "fill_color" fills white.
    EXPECT_EQ(static_cast<ShapePolygon&>(*group.primitives[2]).fill_color, 0xFFFFFF);
    EXPECT_EQ(group.bounding, (Vec2{50, 60}));
}

TEST(DrawingModel, EveryKindSurvivesWritingAndReading) {
    ShapeGroup group(1, 2, 3, 4);
    group.AddText(5, 6, 0x123456, String("a\xC3\xA9"), 4.5, kAlignCentre);
    group.AddLine(1, 1, 4, 5, 0.5, 7);
    group.AddRect(1, 2, 3, 4, 0.3, 0xABCDEF, 9, 31);
    group.AddBarcode(3, 4, String("123"), 3, 2, -1, false);
    auto path = std::make_unique<ShapePath>();
    path->point = {1, 1};
    path->vectors = {{2, 0}, {0, 3}, {-1, -1}};
    path->color = 0x00FF00;
    group.Add(std::move(path));
    auto image = std::make_unique<ShapeImage>();
    image->image_id = 1LL << 40;
    image->image_type = 1;
    image->image_data = String("/tmp/x.png");
    group.Add(std::move(image));
    auto qr = std::make_unique<ShapeQrCode>();
    qr->content = String("q");
    qr->level = 2;
    qr->size = {9, 9};
    group.Add(std::move(qr));
    group.Add(std::make_unique<ShapeGroup>(0, 0, 1, 1));

    XmlNode node(String("g"));
    group.Write(node);
    ShapeGroup back;
    back.Read(node);
    XmlNode again(String("g"));
    back.Write(again);
    EXPECT_EQ(node.ToString(XmlForm::Xml).View(), again.ToString(XmlForm::Xml).View());
    ASSERT_EQ(back.primitives.size(), group.primitives.size());
    EXPECT_EQ(static_cast<ShapePath&>(*back.primitives[4]).vectors.size(), 3u);
    EXPECT_EQ(static_cast<ShapeImage&>(*back.primitives[5]).image_id, 1LL << 40);
}

TEST(DrawingModel, PathWithoutCornersKeepsItsColour) {
    ShapePath path;
    path.color = 0x112233;
    path.vectors = {{1, 1}};
    path.Read(Parse("<p><point><x>2</x><y>3</y></point><color>5</color></p>"));
    EXPECT_EQ(path.color, 0x112233);
    EXPECT_TRUE(path.vectors.empty());
    EXPECT_EQ(path.point, (Vec2{2, 3}));
}

TEST(DrawingModel, TransformedCopyMapsTheWholeGroup) {
    ShapeGroup group(0, 0, 50, 60);
    group.AddLine(1, 1, 4, 5, 0.5, 0);
    auto copy = group.TransformedCopy({2, 3}, {10, 20});
    auto& moved = static_cast<ShapeGroup&>(*copy);
    EXPECT_EQ(moved.point, (Vec2{10, 20}));
    EXPECT_EQ(moved.bounding, (Vec2{100, 180}));
    auto& line = static_cast<ShapeLine&>(*moved.primitives[0]);
    EXPECT_EQ(line.point, (Vec2{12, 23}));
    EXPECT_EQ(line.vector, (Vec2{8, 15}));
    EXPECT_DOUBLE_EQ(line.line_width, 1.0);
}

TEST(DrawingModel, PagePlaceholders) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Page \\{page_number} of \\{page_count}", "Page 2 of 3"},
        {"[\\{other}]", "[]"},
        {"a\\nb\\\\", "a\\nb\\\\"},
        {"open \\{page_number", "open 2"},  // the name runs to the end of an unclosed brace
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ExpandPagePlaceholders(String(c.text), 2, 3).CStr(), c.shown) << c.text;
}

TEST(DrawingModel, EdgeStripsReachPastDrawnCorners) {
    ShapePolygon rect;
    rect.point = {10, 20};
    rect.vector = {30, 40};
    rect.line_width = 2;
    rect.draw_flags = kEdgeLeft | kEdgeTop;
    std::vector<EdgeStrip> strips = rect.EdgeStrips();
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_DOUBLE_EQ(strips[0].x, 9);        // left: centred on x
    EXPECT_DOUBLE_EQ(strips[0].y, 19);       // reaches over the drawn top edge
    EXPECT_DOUBLE_EQ(strips[0].height, 41);  // not past the bottom, which is not drawn
    EXPECT_DOUBLE_EQ(strips[1].x, 9);
    EXPECT_DOUBLE_EQ(strips[1].width, 31);
}

}  // namespace
