// The PDF file's frame (objects, cross references, media box), its string escaping, and pictures
// stored once per distinct picture.
#include <gtest/gtest.h>

#include "documents/drawing/shape_group.h"
#include "documents/drawing/shapes.h"
#include "documents/pdf/pdf_content.h"
#include "documents/pdf/pdf_writer.h"
#include "ui/graphics/bitmap.h"

namespace {

int Occurrences(const String& text, std::string_view needle) {
    int count = 0;
    for (int at = text.Find(needle); at >= 0; at = text.Find(needle, at + 1)) ++count;
    return count;
}

ShapePages OnePage(std::unique_ptr<ShapeGroup> page) {
    ShapePages pages;
    pages.push_back(std::move(page));
    return pages;
}

TEST(PdfWriter, EmptyDocumentHasTheFiveFixedObjects) {
    String pdf = WritePdf(String("t"), {}, 210, 297, false);
    EXPECT_TRUE(
        pdf.StartsWith("%PDF-1.7\n%\xC4\xC4\xC4\xC4\n1 0 obj <</Title(t)/Creator(Orvanto)/CreationDate(D:"));
    EXPECT_EQ(pdf.Find("1 0 obj"), 15);
    EXPECT_NE(pdf.Find("3 0 obj <</Type/Pages/Kids[]/Count 0/MediaBox[0 0 595 842]>>"), -1);
    EXPECT_NE(pdf.Find("xref\n0 6\n0000000000 65535 f \n0000000015 00000 n \n"), -1);
    EXPECT_NE(pdf.Find("trailer<</Size 6/Root 2 0 R/Info 1 0 R>>\nstartxref\n"), -1);
    EXPECT_TRUE(pdf.EndsWith("%%EOF\n"));
    // startxref names the offset of the table.
    int startxref = pdf.Find("startxref\n");
    EXPECT_EQ(String(pdf.View().substr(startxref + 10)).ToInt(), pdf.Find("xref\n"));
}

TEST(PdfWriter, LandscapeSwapsTheMediaBox) {
    ShapePages pages = OnePage(std::make_unique<ShapeGroup>(0, 0, 297, 210));
    String pdf = WritePdf(String(), pages, 210, 297, true);
    EXPECT_NE(pdf.Find("/Count 1/MediaBox[0 0 842 595]"), -1);
    EXPECT_NE(pdf.Find("<</Type/Page/Parent 3 0 R/Contents 8 0 R/Resources 7 0 R>>"), -1);
}

TEST(PdfWriter, StringsAreEscapedForWinAnsi) {
    struct Case {
        const char* utf8;
        const char* written;
    } cases[] = {
        {"a(b)c\\", "a\\(b\\)c\\\\"},
        {"12 \xE2\x82\xAC", "12 \x80"},
        {"\xE4\xB8\xAD", "?"},
        {"S\xC3\xA3o", "S\xE3o"},
    };
    for (const Case& c : cases) EXPECT_STREQ(PdfEscape(String(c.utf8)).CStr(), c.written) << c.utf8;
}

TEST(PdfWriter, ContentOperatorsUseTwoDecimals) {
    PdfObjectList objects;
    PdfContext pdf(objects);
    ShapeGroup group(1, 2, 30, 40);
    group.AddLine(0, 0, 10, 5, 0.25, 0xFF0000);
    group.AddRect(5, 5, 10, 10, 0, 0x00FF00, 0, kRectFill);
    group.AddText(50, 10, 0, String("x"), 4, kAlignRight);
    group.DrawPdf(pdf);
    EXPECT_STREQ(pdf.content.CStr(),
                 "q 1.00 2.00 30.00 40.00 re W n "
                 "1.00 0.00 0.00 RG 0.25 w 0.00 0.00 m 10.00 5.00 l S "
                 "0.00 1.00 0.00 rg 5.00 5.00 10.00 10.00 re F "
                 "q 1.00 0.00 0.00 1.00 50.00 14.00 cm BT /F1 4.00 Tf 0.00 0.00 0.00 rg "
                 "1.00 0.00 0.00 -1.00 0.00 0.00 Tm 80.00 Tz 100.00 Tz -2.40 0.00 Td (x) Tj ET Q Q ");
}

TEST(PdfWriter, PicturesAreStoredOncePerDistinctPicture) {
    Bitmap logo(2, 2, 3);
    SetDocumentLogoSource([&](int64_t index) { return index == 3 ? &logo : nullptr; });
    auto image = [](int64_t id, ImageSource source, const char* data) {
        auto shape = std::make_unique<ShapeImage>();
        shape->image_id = id;
        shape->image_type = static_cast<int32_t>(source);
        shape->image_data = String(data);
        shape->vector = {10, 10};
        return shape;
    };
    ShapePages pages;
    for (int i = 0; i < 2; ++i) {
        auto page = std::make_unique<ShapeGroup>(0, 0, 100, 100);
        page->Add(image(3, ImageSource::DocumentLogo, ""));
        page->Add(image(4, ImageSource::DocumentLogo, ""));  // no such logo: nothing drawn
        pages.push_back(std::move(page));
    }
    String pdf = WritePdf(String(), pages, 100, 100, false);
    EXPECT_EQ(Occurrences(pdf, "/Subtype/Image"), 1);
    // Page 6, its resources 7, the picture 8 (made while page 6 is drawn), its contents 9.
    EXPECT_EQ(Occurrences(pdf, "/XObject << /Img3 8 0 R>> >>"), 2);
    EXPECT_EQ(Occurrences(pdf, "/Img4"), 0);
    SetDocumentLogoSource(nullptr);
}

TEST(PdfWriter, PicturePixelsRunBottomUpOnWhitePaper) {
    Bitmap picture(1, 2, 4);
    picture.PlotRGB(0, 0, 10, 20, 30);  // top row: opaque
    picture.Row(1)[3] = 255;            // bottom row: fully transparent black
    String rgb = PictureRgbBottomUp(picture);
    EXPECT_EQ(rgb.View(), std::string_view("\xFF\xFF\xFF\x0A\x14\x1E", 6));
}

}  // namespace
