#include "documents/logos/printer_logos.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "documents/logos/printer_pictures.h"
#include "foundation/messages/message_queue.h"
#include "support/temp_folder.h"

namespace {

void Put32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A BMP of the picture given as rows of '#' (black) and '.' (white), top row first.
std::string Bmp(const std::vector<std::string>& rows, int bits, bool white_first = true) {
    const int width = static_cast<int>(rows[0].size()), height = static_cast<int>(rows.size());
    const size_t start = bits == 1 ? 62 : 54;
    const size_t row_bytes = bits == 1 ? (width + 31) / 32 * 4 : (width * 3 + 3) / 4 * 4;
    std::string bytes(start + row_bytes * height, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    Put32(bytes, 10, static_cast<uint32_t>(start));
    Put32(bytes, 14, 40);
    Put32(bytes, 18, width);
    Put32(bytes, 22, height);
    bytes[26] = 1;
    bytes[28] = static_cast<char>(bits);
    if (bits == 1) Put32(bytes, white_first ? 54 : 58, 0x00FFFFFF);
    for (int y = 0; y < height; ++y) {
        char* row = bytes.data() + start + (height - 1 - y) * row_bytes;
        for (int x = 0; x < width; ++x) {
            bool black = rows[y][x] == '#';
            if (bits == 24) {
                if (!black)
                    row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<char>(x % 2 ? 0xFF : 0x10);
            } else if (black == white_first) {
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    if (bits != 1 && bits != 24) bytes[28] = static_cast<char>(bits);
    return bytes;
}

std::vector<std::string> Rows(const Bitmap& picture) {
    std::vector<std::string> rows;
    for (int y = 0; y < picture.Height(); ++y) {
        std::string row;
        for (int x = 0; x < picture.Width(); ++x) row += picture.Row(y)[x] == kInk ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

std::string LastError() {
    std::string text;
    while (auto message = TakeBufferedMessage()) text = message->text.View();
    return text;
}

const std::vector<std::string> kLogo = {"#...#.......#.......#.......#.....#",
                                        ".#.#..........................##...",
                                        "..#...........................#####"};

TEST(PrinterLogos, BitmapsOfEitherDepthGiveTheSameInk) {
    for (auto [bits, white_first] : {std::pair{1, true}, std::pair{1, false}, std::pair{24, true}}) {
        std::optional<Bitmap> picture = DecodeBmpPicture(Bmp(kLogo, bits, white_first));
        ASSERT_TRUE(picture) << bits;
        EXPECT_EQ(picture->Depth(), 1);
        EXPECT_EQ(Rows(*picture), kLogo) << bits << white_first;
    }
}

TEST(PrinterLogos, DamagedBitmapsAreRefused) {
    const std::string good = Bmp(kLogo, 1);
    std::string eight_bits = good;
    eight_bits[28] = 8;
    std::string tall = good;
    Put32(tall, 22, 100000);
    std::string negative = good;
    Put32(negative, 18, static_cast<uint32_t>(-35));
    std::string wide = Bmp(kLogo, 24);
    Put32(wide, 18, 0x7FFFFFFF);
    const std::string not_bitmap = "File does not contain a valid bitmap.";
    const std::pair<std::string, std::string> cases[] = {
        {good.substr(0, good.size() - 1), not_bitmap},  // truncated
        {good.substr(0, 20), not_bitmap},
        {"XM" + good.substr(2), not_bitmap},
        {tall, not_bitmap},
        {negative, not_bitmap},
        {wide, not_bitmap},
        {eight_bits, "File contains neither a valid monochrome nor a 24-bit bitmap."},
    };
    for (const auto& [bytes, error] : cases) {
        EXPECT_FALSE(DecodeBmpPicture(bytes)) << error;
        EXPECT_EQ(LastError(), error);
    }
}

TEST(PrinterLogos, TableFillsSlotsFromTheConfigFolder) {
    TempFolder folder;
    char* saved = get_current_dir_name();
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    mkdir("config", 0755);
    TempFolder::Write(folder / "config/orvtsc00.812", Bmp(kLogo, 24));
    TempFolder::Write(folder / "config/orvtsc00.800", Bmp({"#"}, 1));
    TempFolder::Write(folder / "config/orvtsc00.8134", Bmp(kLogo, 1));  // four characters: not a logo
    TempFolder::Write(folder / "config/orvtsc00.805", Bmp(kLogo, 1).substr(0, 70));  // truncated
    TempFolder::Write(folder / "config/orvtsc00.806", "");
    LoadLogos();
    LastError();
    ASSERT_NE(LogoBitmap(12), nullptr);
    EXPECT_EQ(Rows(*LogoBitmap(12)), kLogo);
    ASSERT_NE(LogoBitmap(0), nullptr);
    for (int slot : {5, 6, 13, 34, -1, 100}) EXPECT_EQ(LogoBitmap(slot), nullptr) << slot;
    FreeLogos();
    EXPECT_EQ(LogoBitmap(12), nullptr);
    ASSERT_EQ(chdir(saved), 0);
    free(saved);
}

class CapturePort : public PrinterPort {
  public:
    std::string bytes;
    std::vector<int> pauses;
    int writes = 0;
    void Write(std::string_view data, int pause_ms) override {
        bytes.append(data);
        pauses.push_back(pause_ms);
        ++writes;
    }
};

Bitmap Solid(int width, int height) {
    Bitmap picture(width, height, 1);
    picture.Clear(kInk);
    return picture;
}

TEST(PrinterPictures, RasterCommandCentresThePicture) {
    CapturePort port;
    ASSERT_EQ(EncodePrinterPicture(port, Solid(16, 2), "epson-raster", PictureOperation::PrintNow, -1),
              PictureResult::Written);
    // margin (384 - 16) / 2 = 184 dots: 200 columns, 25 bytes a row; ink from dot 184 to 199.
    std::string row(25, '\0');
    row[23] = static_cast<char>(0xFF);
    row[24] = static_cast<char>(0xFF);
    EXPECT_EQ(port.bytes, std::string("\x1d\x76\x30\x00\x19\x00\x02\x00", 8) + row + row);
}

TEST(PrinterPictures, EpsonBandsCutAtTheirDotWidth) {
    CapturePort port;
    ASSERT_EQ(EncodePrinterPicture(port, Solid(300, 8), "EPSON", PictureOperation::PrintNow, 0),
              PictureResult::Written);
    EXPECT_EQ(port.bytes, std::string("\x1b\x2a\x00\xc8\x00", 5) + std::string(200, '\xff') + "\x1b\x4a\x10");
}

TEST(PrinterPictures, StoredImageCommandsAndRefusals) {
    const Bitmap picture = Solid(8, 8);
    struct Case {
        const char* type;
        PictureOperation operation;
        int number;
        std::string bytes;  // empty: refused
    } cases[] = {
        {"EPSON-T", PictureOperation::PrintStored, 3, std::string("\x1c\x70\x04\x00", 4)},
        {"EPSON-T", PictureOperation::StartDefinition, 2, "\x1c\x71\x02"},
        {"EPSON-T", PictureOperation::StartDefinition, 0, ""},
        {"IBM-SUREMARK", PictureOperation::PrintStored, 5, std::string("\x1d\x2f\x00\x06", 4)},
        {"IBM-SUREMARK", PictureOperation::PrintStored, 40, ""},
        {"IBM-SUREMARK", PictureOperation::StartDefinition, 1, "\x1b\x23\x01"},
        {"EPSON", PictureOperation::SendStored, 1, ""},
        {"NONE", PictureOperation::PrintNow, -1, ""},
        {"no such printer", PictureOperation::PrintNow, -1, ""},
    };
    for (const Case& c : cases) {
        CapturePort port;
        PictureResult result = EncodePrinterPicture(port, picture, c.type, c.operation, c.number);
        EXPECT_EQ(result, c.bytes.empty() ? PictureResult::Refused : PictureResult::Written) << c.type;
        EXPECT_EQ(port.bytes, c.bytes) << c.type;
    }
    CapturePort port;
    ASSERT_EQ(EncodePrinterPicture(port, picture, "IBM-SUREMARK", PictureOperation::StartDefinition, 0),
              PictureResult::Written);
    EXPECT_THAT(port.pauses, ::testing::ElementsAre(1000));

    CapturePort custom;
    EXPECT_EQ(EncodePrinterPicture(custom, Solid(8, 586), "CUSTOM", PictureOperation::PrintNow, -1),
              PictureResult::Refused);
    EXPECT_EQ(EncodePrinterPicture(custom, Solid(8, 585), "CUSTOM", PictureOperation::PrintNow, -1),
              PictureResult::Written);
    EXPECT_EQ(custom.bytes.size(), 4u + 585u * 56u + 7u);
}

TEST(PrinterPictures, QrPicturesFitThePrintArea) {
    EXPECT_EQ(FitQrPicture(Solid(250, 250)).Width(), 216);
    EXPECT_EQ(FitQrPicture(Solid(250, 250)).Height(), 216);
    EXPECT_EQ(FitQrPicture(Solid(100, 100)).Width(), 100);
    Bitmap wide = FitQrPicture(Solid(432, 100));
    EXPECT_EQ(wide.Width(), 216);
    EXPECT_EQ(wide.Height(), 50);
}

}  // namespace
