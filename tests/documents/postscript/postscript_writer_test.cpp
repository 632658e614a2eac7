// The PostScript document: page set-up, texts through glyph names, and rectangles.
#include <gtest/gtest.h>

#include "documents/drawing/shape_group.h"
#include "documents/drawing/shapes.h"
#include "documents/postscript/postscript_writer.h"

namespace {

String Page(std::unique_ptr<ShapeGroup> page, bool landscape = false) {
    ShapePages pages;
    pages.push_back(std::move(page));
    return WritePostScript(String("T"), pages, 210, 297, landscape);
}

TEST(PostScriptWriter, PortraitPageSetUp) {
    String ps = Page(std::make_unique<ShapeGroup>(0, 0, 210, 297));
    EXPECT_TRUE(ps.StartsWith("%!PS-Adobe-3.0\n%%LanguageLevel: 3\n"));
    EXPECT_NE(ps.Find("%%Pages: 1\n%%PageOrder: Ascend\n%%BoundingBox: 0 0 595 842\n"), -1);
    EXPECT_NE(
        ps.Find("%%Page: (1) 1\nmatrix\ncurrentmatrix\n2.83465 2.83465 scale\n1 -1 scale\n0 -297 translate\n"
                "watermark\nclipsave\n0 0 210 297 rectclip\ncliprestore\nshowpage\nsetmatrix\n%%EOF\n"),
        -1)
        << ps.CStr();
    String landscape = Page(std::make_unique<ShapeGroup>(), true);
    EXPECT_NE(landscape.Find("%%Orientation: Landscape\n"), -1);
    EXPECT_NE(landscape.Find("currentmatrix\n90 rotate\n0 -842 translate\n"), -1);
}

TEST(PostScriptWriter, TextsReachAccentsByGlyphName) {
    struct Case {
        const char* utf8;
        const char* shown;
    } cases[] = {
        {"S\xC3\xA3o", "(S) show /atilde glyphshow (o) show\n"},
        {"stra\xC3\x9F"
         "e",
         "(stra?e) show\n"},
        {"it's (1\\2)", "(it) show /quotesingle glyphshow (s \\(1\\\\2\\)) show\n"},
        {"5 \xE2\x82\xAC", "(5 ) show /Euro glyphshow () show\n"},
    };
    for (const Case& c : cases) {
        auto page = std::make_unique<ShapeGroup>();
        page->AddText(1, 2, 0, String(c.utf8), 4, 0);
        EXPECT_NE(Page(std::move(page)).Find(c.shown), -1) << c.utf8;
    }
}

TEST(PostScriptWriter, TitleStaysOneCommentLine) {
    ShapePages pages;
    String ps = WritePostScript(String("a\nshowpage\r\nb"), pages, 210, 297, false);
    EXPECT_NE(ps.Find("%%Title: a showpage  b\n"), -1);
}

TEST(PostScriptWriter, RectangleEdges) {
    auto all = std::make_unique<ShapeGroup>();
    all->AddRect(1, 2, 3, 4, 0.5, 0, 0xFF0000, kRectAllEdges);
    String ps = Page(std::move(all));
    EXPECT_NE(ps.Find("1 0 0 setrgbcolor\n0.5 setlinewidth\n1 2 3 4 rectstroke\n"), -1);
    EXPECT_EQ(ps.Find("rectfill"), -1);

    auto three = std::make_unique<ShapeGroup>();
    three->AddRect(1, 2, 3, 4, 0.5, 0x808080, 0, kRectFill | kEdgeLeft | kEdgeTop | kEdgeRight);
    ps = Page(std::move(three));
    int fills = 0;
    for (int at = ps.Find("rectfill"); at >= 0; at = ps.Find("rectfill", at + 1)) ++fills;
    EXPECT_EQ(fills, 4);  // the fill and three strips
    EXPECT_NE(ps.Find("0.501961 setgray\n0 setlinewidth\n1 2 3 4 rectfill\n"), -1);
    EXPECT_EQ(ps.Find("rectstroke"), -1);
}

}  // namespace
