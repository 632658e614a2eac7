// The layout engine: pagination, shared and own sizes, text anchors, the node form and the A4
// entry.
#include <gtest/gtest.h>

#include <vector>

#include "data/tables/table.h"
#include "data/tables/table_def.h"
#include "documents/drawing/shapes.h"
#include "documents/layout/grob_document.h"
#include "foundation/trees/xml_node.h"

namespace {

std::unique_ptr<GrobBands> Row(double height, std::initializer_list<double> columns) {
    auto row = std::make_unique<GrobBands>(height);
    for (double width : columns) {
        auto cell = std::make_unique<GrobText>();
        cell->size = width;
        cell->text = String("x");
        row->Add(std::move(cell));
    }
    return row;
}

// The texts that a page group holds, in drawing order, at any depth.
void CollectTexts(const ShapeGroup& group, std::vector<const ShapeText*>& texts) {
    for (const auto& shape : group.primitives) {
        if (shape->TypeId() == ShapeType::Text) texts.push_back(static_cast<const ShapeText*>(shape.get()));
        if (shape->TypeId() == ShapeType::Group) CollectTexts(static_cast<const ShapeGroup&>(*shape), texts);
    }
}

TEST(LayoutEngine, EmptyDocumentPages) {
    GrobDocument document;
    ShapePages pages;
    double height = 0;
    document.Paginate(pages, {1, 2, 3, 4}, 82, height);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_DOUBLE_EQ(height, 6);
    ASSERT_EQ(pages[0]->primitives.size(), 1u);  // the body group alone
    EXPECT_TRUE(static_cast<ShapeGroup&>(*pages[0]->primitives[0]).primitives.empty());
    height = 297;
    pages.clear();
    document.Paginate(pages, {}, 210, height);
    EXPECT_TRUE(pages.empty());
}

TEST(LayoutEngine, LongBodyContinuesOnTheNextPage) {
    GrobDocument document;
    for (int i = 0; i < 40; ++i) document.body.Add(Row(10, {1}));
    ShapePages pages;
    double height = 297;
    document.Paginate(pages, {}, 210, height);
    ASSERT_EQ(pages.size(), 2u);
    std::vector<const ShapeText*> first, second;
    CollectTexts(*pages[0], first);
    CollectTexts(*pages[1], second);
    // Page 1 stops at the row that reaches the bottom; page 2 skips the rows that end above it.
    EXPECT_EQ(first.size(), 30u);
    EXPECT_EQ(second.size(), 11u);
    EXPECT_DOUBLE_EQ(second[0]->point.y, 290 - 297 + 1);
    auto& body = static_cast<ShapeGroup&>(*pages[1]->primitives[0]);
    EXPECT_EQ(body.bounding, (Vec2{210, 297}));
}

TEST(LayoutEngine, ColumnsShareTheRowOrKeepTheirOwnSize) {
    for (bool noscale : {false, true}) {
        GrobDocument document;
        document.noscale = noscale;
        document.body.Add(Row(10, {1, 1, 2}));
        ShapePages pages;
        double height = 0;
        document.Paginate(pages, {}, 100, height);
        std::vector<const ShapeText*> texts;
        CollectTexts(*pages[0], texts);
        ASSERT_EQ(texts.size(), 3u);
        double unit = noscale ? 1 : 25;
        EXPECT_DOUBLE_EQ(texts[0]->point.x, 0 + 1);
        EXPECT_DOUBLE_EQ(texts[1]->point.x, unit + 1);
        EXPECT_DOUBLE_EQ(texts[2]->point.x, 2 * unit + 1);
    }
}

TEST(LayoutEngine, TextAnchorsFollowTheAlignment) {
    struct Case {
        int align;
        Vec2 anchor;
    } cases[] = {{0, {11, 21}}, {5, {30, 25}}, {10, {49, 29}}};
    for (const Case& c : cases) {
        GrobText text;
        text.text_align = c.align;
        ShapeGroup target(0, 0, 100, 100);
        text.Layout(target, true, 10, 20, false, 10, 40);  // a row: 40 wide, 10 high
        ASSERT_EQ(target.primitives.size(), 1u);
        const auto& shape = static_cast<const ShapeText&>(*target.primitives[0]);
        EXPECT_EQ(shape.point, c.anchor) << c.align;
        EXPECT_EQ(shape.align, c.align);
    }
}

TEST(LayoutEngine, BoxPaintsBackgroundAndBorder) {
    GrobText cell;
    cell.background_color = 0xE0E0E0;
    cell.border = 0x00FF003D;  // left, right, bottom; 0.3 mm; colour 0xFF00
    ShapeGroup target(0, 0, 100, 100);
    cell.Layout(target, false, 5, 6, false, 20, 8);  // a column: 20 wide, 8 high
    ASSERT_EQ(target.primitives.size(), 5u);
    const auto& fill = static_cast<const ShapePolygon&>(*target.primitives[0]);
    EXPECT_EQ(fill.vector, (Vec2{20, 8}));
    EXPECT_EQ(fill.draw_flags, kRectFill);
    const auto& right = static_cast<const ShapeLine&>(*target.primitives[2]);
    EXPECT_EQ(right.point, (Vec2{25, 6}));
    EXPECT_EQ(right.color, 0xFF00);
    EXPECT_NEAR(right.line_width, 0.3, 1e-12);
    const auto& bottom = static_cast<const ShapeLine&>(*target.primitives[3]);
    EXPECT_EQ(bottom.point, (Vec2{5, 14}));
}

TEST(LayoutEngine, NodeFormDefaults) {
    GrobText empty;
    empty.height = 9;
    XmlNode node(String("t"));
    empty.Write(node);
    EXPECT_FALSE(node.Find("text"));
    EXPECT_FALSE(node.Find("height"));
    GrobText back;
    back.Read(node);
    EXPECT_DOUBLE_EQ(back.height, 4.0);
    EXPECT_DOUBLE_EQ(back.padding, 0.0);
    EXPECT_EQ(back.background_color, -1);  // written as -1

    XmlNode bare(String("t"));
    (void)bare.AddDouble(String("size"), 3);
    GrobText black;
    black.Read(bare);
    EXPECT_EQ(black.background_color, 0);  // absent reads as black
}

TEST(LayoutEngine, DocumentSurvivesItsTreeForms) {
    GrobDocument document;
    document.title = String("Fecho do dia");
    document.noscale = true;
    document.header.Add(Row(5, {1, 2}));
    auto bands = std::make_unique<GrobBands>(30);
    auto barcode = std::make_unique<GrobBarcode>();
    barcode->content = String("123");
    barcode->barcode_type = 3;
    bands->Add(std::move(barcode));
    auto drawing = std::make_unique<GrobDrawing>();
    drawing->drawing.AddLine(0, 0, 5, 5, 1, 0);
    bands->Add(std::move(drawing));
    document.body.Add(std::move(bands));
    document.footer.Add(Row(4, {1}));

    GrobDocument back;
    ASSERT_TRUE(back.ReadBuffer(document.WriteBml().View()));
    EXPECT_EQ(document.WrittenSize(), static_cast<size_t>(document.WriteBml().Length()));
    XmlNode a, b;
    document.Write(a);
    back.Write(b);
    EXPECT_EQ(a.ToString(XmlForm::Xml).View(), b.ToString(XmlForm::Xml).View());
    EXPECT_TRUE(back.noscale);
    EXPECT_EQ(back.body.children.size(), 1u);
    EXPECT_FALSE(back.ReadBuffer("<broken"));
}

TEST(LayoutEngine, WideDocumentIsPrintedInLandscape) {
    String pdf = GrobDocumentToPdf(
        "<?xml version=\"1.0\"?><doc><original_page_width>300</original_page_width>"
        "<original_page_height>200</original_page_height><body><bands><band><type>2</type><size>10</size>"
        "</band></bands></body></doc>");
    EXPECT_NE(pdf.Find("/Count 1/MediaBox[0 0 842 595]"), -1);
    EXPECT_NE(GrobDocumentToPdf("not a tree").Find("/Count 0/"), -1);
}

TEST(LayoutEngine, TableBecomesShadedRows) {
    std::vector<FieldDef> fields(2);
    fields[0].SetName("name");
    fields[0].type = FieldType::Text;
    fields[0].size = 20;
    fields[1].SetName("qty");
    fields[1].type = FieldType::Number;
    fields[1].size = 5;
    for (FieldDef& field : fields) field.DeriveMemoryType();
    TableDef::LayOutDerived(fields);
    Table table(TableDef("lines", std::move(fields)));
    for (const char* name : {"Bica", "Tosta", "Sumo"}) {
        std::vector<uint8_t> record(table.RecordSize(), 0);
        table.SetText(record.data(), 0, name);
        table.SetInt(record.data(), 1, 2);
        (void)table.Put(record.data(), false);
    }
    GrobBands bands;
    GrobBandsFromTable(bands, table, 6, {{String("Artigo"), 60, 2}, {String("Qt."), 20, 1}});
    ASSERT_EQ(bands.children.size(), 4u);
    const auto& header = static_cast<const GrobBands&>(*bands.children[0]);
    EXPECT_EQ(header.background_color, 0);
    EXPECT_EQ(static_cast<const GrobText&>(*header.children[0]).text_color, 0xFFFFFF);
    EXPECT_STREQ(static_cast<const GrobText&>(*header.children[1]).text.CStr(), "Qt.");
    std::vector<String> names;
    for (int i = 1; i <= 3; ++i) {
        const auto& row = static_cast<const GrobBands&>(*bands.children[i]);
        EXPECT_EQ(row.background_color, i % 2 ? -1 : 0xE0E0E0) << i;  // records 1 (odd) shaded
        EXPECT_EQ(row.border, 0xE0E0E01Fu);
        EXPECT_DOUBLE_EQ(row.size, 6);
        EXPECT_EQ(static_cast<const GrobText&>(*row.children[1]).char_size, 1);
        EXPECT_STREQ(String(static_cast<const GrobText&>(*row.children[1]).text).Trim().CStr(), "2");
        names.push_back(static_cast<const GrobText&>(*row.children[0]).text);
    }
    EXPECT_STREQ(names[0].Trim().CStr(), "Bica");
    EXPECT_STREQ(names[2].Trim().CStr(), "Sumo");
}

}  // namespace
