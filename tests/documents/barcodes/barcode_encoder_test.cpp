// The symbologies: digits and check digits, the fewest Code 128 symbols, the interleaved pairs,
// mirroring, and a PostScript caption that cannot break out of its string.
#include <gtest/gtest.h>

#include <vector>

#include "documents/barcodes/barcode_encoder.h"
#include "documents/barcodes/shape_barcode.h"
#include "documents/drawing/shape_group.h"
#include "documents/drawing/shapes.h"

namespace {

ShapeBarcode Barcode(BarcodeType type, const char* content, double scale_x = 1) {
    ShapeBarcode barcode;
    barcode.barcode_type = static_cast<int32_t>(type);
    barcode.content = String(content);
    barcode.scale = {scale_x, 1};
    barcode.human_readable = true;
    return barcode;
}

// Bars as (left, width) pairs in module units from the symbol's start.
class BarRecorder : public BarcodeEmitter {
  public:
    void Begin(const BarcodeLayout& layout) override { layout_ = layout; }
    void Bar(double left, double width, double) override { bars.push_back({left, width}); }
    void Digit(double, int digit) override { digits.push_back(digit); }
    std::vector<std::pair<double, double>> bars;
    std::vector<int> digits;
    BarcodeLayout layout_;
};

TEST(BarcodeEncoder, EanDigitsAreRightAlignedWithTheirCheckDigit) {
    EXPECT_EQ(EanDigits(String("12"), 13), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}));
    EXPECT_EQ(EanDigits(String("560123456789999"), 13),
              (std::vector<int>{5, 6, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2}));
    EXPECT_EQ(EanDigits(String("12-34 567"), 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
}

TEST(BarcodeEncoder, Code128ChoosesTheFewestSymbols) {
    struct Case {
        const char* content;
        std::vector<int> symbols;  // without the check value
    } cases[] = {
        {"123456", {105, 12, 34, 56}},
        {"AB12", {103, 33, 34, 17, 18}},    // A and B tie, A wins; two digits stay in A
        {"ab\x01", {104, 65, 66, 98, 65}},  // one control byte is shifted into A
        {"x123456", {104, 88, 99, 12, 34, 56}},
        {"", {103}},
    };
    for (const Case& c : cases) {
        std::optional<std::vector<int>> symbols = Code128Symbols(String(c.content));
        ASSERT_TRUE(symbols) << c.content;
        int check = c.symbols[0];
        for (size_t i = 1; i < c.symbols.size(); ++i) check += static_cast<int>(i) * c.symbols[i];
        std::vector<int> expected = c.symbols;
        expected.push_back(check % 103);
        EXPECT_EQ(*symbols, expected) << c.content;
    }
    EXPECT_FALSE(Code128Symbols(String("caf\xC3\xA9")));
}

TEST(BarcodeEncoder, Interleaved2of5PadsToPairs) {
    EXPECT_EQ(Interleaved2of5Digits(String("123")), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Interleaved2of5Digits(String("none")), (std::vector<int>{0, 0}));
    EXPECT_EQ(Interleaved2of5Digits(String("1234567890123456")).size(), 14u);
}

TEST(BarcodeEncoder, SymbolWidthsFollowTheModuleCounts) {
    // EAN-13: 11 + 95 + 7 modules of 0.33 mm; EAN-8: 7 + 67 + 7.
    EXPECT_NEAR(Barcode(BarcodeType::Ean13, "12").Extent().x, 113 * 0.33, 1e-9);
    EXPECT_NEAR(Barcode(BarcodeType::Ean13, "12").Extent().y, 25.93, 1e-9);
    EXPECT_NEAR(Barcode(BarcodeType::Ean8, "1234567").Extent().x, 81 * 0.33, 1e-9);
    // Code 128 "123456": quiet 10, start, three pairs, check (11 each), stop 13, quiet 10.
    EXPECT_NEAR(Barcode(BarcodeType::Code128, "123456").Extent().x, (10 + 5 * 11 + 13 + 10) * 0.3, 1e-9);
    // Interleaved "0123": quiet 10, start 4, two pairs of 14, stop 4, quiet 10.
    EXPECT_NEAR(Barcode(BarcodeType::Interleaved2of5, "123").Extent().x, 56 * 0.3, 1e-9);
    EXPECT_EQ(Barcode(BarcodeType::Code128, "\xC3\xA9").Extent().x, 0);
}

TEST(BarcodeEncoder, EanModulesMatchTheStandardPatterns) {
    ShapeBarcode barcode = Barcode(BarcodeType::Ean8, "1234567");
    BarRecorder bars;
    ASSERT_TRUE(EncodeBarcode(barcode, LayOutBarcode(barcode, {1 / 0.33, 1}, {}, false), bars));
    // Start guard at module 7, then digit 1 in L (0011001): bars at modules 12-13 and 16.
    ASSERT_GE(bars.bars.size(), 4u);
    EXPECT_NEAR(bars.bars[0].first, 7, 1e-9);
    EXPECT_NEAR(bars.bars[1].first, 9, 1e-9);
    EXPECT_NEAR(bars.bars[2].first, 12, 1e-9);
    EXPECT_NEAR(bars.bars[2].second, 2, 1e-9);
    EXPECT_NEAR(bars.bars[3].first, 16, 1e-9);
    EXPECT_EQ(bars.digits, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
}

TEST(BarcodeEncoder, NegativeScaleMirrorsToTheLeftOfThePoint) {
    ShapeBarcode plain = Barcode(BarcodeType::Ean13, "12"), mirrored = Barcode(BarcodeType::Ean13, "12", -1);
    plain.point = mirrored.point = {100, 0};
    ShapeGroup a = plain.Symbol(), b = mirrored.Symbol();
    ASSERT_EQ(a.primitives.size(), b.primitives.size());
    EXPECT_NEAR(b.point.x, 100 - plain.Extent().x, 1e-9);
    for (const auto& shape : b.primitives)
        if (shape->TypeId() == ShapeType::Polygon) {
            EXPECT_LT(shape->point.x, 100);
        }
    // The first bar of the plain symbol is the mirror image of the first bar of the other.
    const auto& first = static_cast<const ShapePolygon&>(*a.primitives[1]);
    const auto& mirror = static_cast<const ShapePolygon&>(*b.primitives[1]);
    EXPECT_NEAR(first.point.x - 100, 100 - (mirror.point.x + mirror.vector.x), 1e-9);
}

TEST(BarcodeEncoder, PostScriptCaptionIsEscaped) {
    ShapeBarcode barcode = Barcode(BarcodeType::Code128, ") show (x) \\");
    RenderContext context;
    barcode.DrawPostScript(context);
    EXPECT_NE(context.output.Find("(\\) show \\(x\\) \\\\) dup stringwidth"), -1) << context.output.CStr();
}

}  // namespace
