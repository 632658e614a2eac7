#include "drivers/printers/printer_barcodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/device_rig.h"

namespace {

// The symbols as text: numbers for values, "C>" and "B>" for switches.
std::string Describe(std::string_view content) {
    auto symbols = EncodePrinterCode128(content);
    if (!symbols) return "none";
    std::string text;
    for (const Code128Symbol& s : *symbols) {
        if (!text.empty()) text += ' ';
        text += s.is_switch ? (s.value == 99 ? "C>" : "B>") : std::to_string(s.value);
    }
    return text;
}

TEST(PrinterCode128, ChoosesTheFewestSymbolsAndStartBOnATie) {
    struct Case {
        const char* content;
        const char* symbols;
    } cases[] = {
        // Start B, '1', switch to C, 23, 45: as long as Start C with a switch back, and B wins.
        {"12345", "104 17 C> 23 45"},
        {"AB1234", "104 33 34 C> 12 34"},
        {"AB12", "104 33 34 17 18"},  // a switch would not be shorter
        {"1234", "105 12 34"},
        {"123456A", "105 12 34 56 B> 33"},
        {"A\x01", "104 33 102"},  // content byte 1 is FNC1
        {"", "none"},
        {"\x80\x81", "none"},  // no character has a symbol
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(c.content), c.symbols) << c.content;
}

TEST(PrinterCode128, LongContentIsEncodedInLinearTime) {
    // An exhaustive search would never end on this; the encoder must answer at once.
    std::string content;
    for (int i = 0; i < 200000; ++i) content += (i % 7 == 3) ? 'x' : static_cast<char>('0' + i % 10);
    auto symbols = EncodePrinterCode128(content);
    ASSERT_TRUE(symbols.has_value());
    EXPECT_LT(symbols->size(), content.size());
}

TEST(PrinterCode128, EscPosCommandCountsWhatFollows) {
    // GS k 73, the length of the 8 bytes after it, {B A B {C 12 34.
    EXPECT_EQ(RigHex(EscPosCode128("AB1234").View()),
              "1d6b4908"
              "7b42"
              "4142"
              "7b43"
              "0c22");
    EXPECT_EQ(RigHex(EscPosCode128("AB12").View()),
              "1d6b4906"
              "7b42"
              "41423132");
    // A '{' doubles, FNC1 is {1.
    EXPECT_EQ(RigHex(EscPosCode128("{\x01").View()),
              "1d6b4906"
              "7b42"
              "7b7b"
              "7b31");
    EXPECT_TRUE(EscPosCode128("").IsEmpty());
    EXPECT_EQ(RigHex(EscPosInterleaved2of5("1234").View()),
              "1d6b4604"
              "31323334");
}

TEST(PrinterBarcodePictures, HaveTheirSizesAndRefuseWhatTheyCannotDraw) {
    // 12345: start, 5 symbols, check, stop.
    auto code128 = Code128Picture("12345", 8, 3, true);
    ASSERT_TRUE(code128.has_value());
    EXPECT_EQ(code128->Width(), 3 * (11 * 7 + 2));
    EXPECT_EQ(code128->Height(), 24);
    // The start symbol begins with a 2-module bar, drawn one pixel narrower.
    EXPECT_EQ(code128->Pixel(0, 0), 0);
    EXPECT_EQ(code128->Pixel(4, 0), 0);
    EXPECT_EQ(code128->Pixel(5, 0), 255);
    // The stop's last bar is two modules wide and ends the picture.
    auto wide = Code128Picture("12345", 8, 3, false);
    EXPECT_EQ(wide->Pixel(wide->Width() - 1, 0), 0);
    EXPECT_EQ(wide->Pixel(wide->Width() - 7, 0), 255);

    auto itf = Interleaved2of5Picture("1234", 8, 3, false);
    ASSERT_TRUE(itf.has_value());
    EXPECT_EQ(itf->Width(), 3 * (7 * 4 + 8));
    EXPECT_EQ(itf->Height(), 8 * 4);
    EXPECT_FALSE(Interleaved2of5Picture("123", 8, 3, false).has_value());
    EXPECT_FALSE(Interleaved2of5Picture("12a4", 8, 3, false).has_value());
    EXPECT_FALSE(Code128Picture(std::string(33, 'A'), 8, 3, false).has_value());
}

}  // namespace
