#include "documents/logos/printer_pictures.h"

#include <strings.h>
#include <algorithm>

#include "documents/barcodes/qr_symbol.h"
#include "documents/logos/printer_logos.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/trees/xml_node.h"

namespace {

// The picture placed on a printer's dot width: ink(x, y) in dot columns.
class PlacedPicture {
  public:
    PlacedPicture(const Bitmap& bitmap, int dot_width)
        : bitmap_(bitmap), margin_(std::max(0, (dot_width - bitmap.Width()) / 2)) {}

    int Margin() const { return margin_; }
    int Extent() const { return bitmap_.Width() + margin_; }  // columns up to the picture's right edge
    int Height() const { return bitmap_.Height(); }
    bool Ink(int column, int row) const {
        int x = column - margin_;
        if (x < 0 || x >= bitmap_.Width() || row < 0 || row >= bitmap_.Height()) return false;
        return bitmap_.Row(row)[static_cast<size_t>(x) * bitmap_.Depth()] == kInk;
    }
    // The byte of 8 rows starting at row, most significant bit = first row (or last with lsb_top).
    uint8_t Column(int column, int row, int step = 1, bool lsb_top = false) const {
        uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (Ink(column, row + bit * step)) byte |= lsb_top ? (1 << bit) : (0x80 >> bit);
        return byte;
    }
    // The byte of 8 columns starting at column on one row, most significant bit = leftmost.
    uint8_t Row(int column, int row) const {
        uint8_t byte = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (Ink(column + bit, row)) byte |= 0x80 >> bit;
        return byte;
    }

  private:
    const Bitmap& bitmap_;
    int margin_;
};

String Bytes(std::initializer_list<int> bytes) {
    String out;
    for (int b : bytes) out.AppendChar(static_cast<char>(b));
    return out;
}

int CeilDiv(int value, int divisor) { return (value + divisor - 1) / divisor; }

// ESC * bands of 8 rows, one column byte per dot, then a paper feed.
void WriteBands(PrinterPort& port, const PlacedPicture& picture, int dot_width, int density,
                const String& feed, bool lsb_top, bool citizen) {
    const int n = std::min(picture.Extent(), dot_width);
    for (int band = 0; band < picture.Height(); band += 8) {
        String out =
            citizen ? Bytes({0x1B, 0x2A, n & 0xFF, n >> 8}) : Bytes({0x1B, 0x2A, density, n & 0xFF, n >> 8});
        for (int c = 0; c < n; ++c) out.AppendChar(static_cast<char>(picture.Column(c, band, 1, lsb_top)));
        out.Append(feed);
        port.Write(out.View());
    }
}

// Bands of 16 rows printed in four passes (two row passes, each in two column passes) for twice
// the vertical and horizontal density of the print head.
void WriteEpsonHi(PrinterPort& port, const PlacedPicture& picture) {
    const int n = std::min(picture.Extent(), 400);
    for (int band = 0; band < picture.Height(); band += 16) {
        String out;
        for (int row_pass = 0; row_pass < 2; ++row_pass) {
            for (int column_pass = 0; column_pass < 2; ++column_pass) {
                out.Append(Bytes({0x1B, 0x2A, 0x01, n & 0xFF, n >> 8}));
                for (int c = 0; c < n; ++c)
                    out.AppendChar(
                        c % 2 == column_pass ? static_cast<char>(picture.Column(c, band + row_pass, 2)) : 0);
                if (column_pass == 0) out.AppendChar(0x0D);
            }
            out.Append(row_pass == 0 ? Bytes({0x1B, 0x4A, 0x01}) : Bytes({0x1B, 0x4A, 0x0F}));
        }
        port.Write(out.View());
    }
}

// 8x columns of y bytes each, most significant bit = top row.
String ColumnData(const PlacedPicture& picture, int x, int y) {
    String out;
    for (int c = 0; c < 8 * x; ++c)
        for (int j = 0; j < y; ++j) out.AppendChar(static_cast<char>(picture.Column(c, 8 * j)));
    return out;
}

// rows of x bytes, most significant bit = leftmost dot.
String RowData(const PlacedPicture& picture, int x, int rows) {
    String out;
    for (int r = 0; r < rows; ++r)
        for (int b = 0; b < x; ++b) out.AppendChar(static_cast<char>(picture.Row(8 * b, r)));
    return out;
}

PictureResult EncodeRaster(PrinterPort& port, const PlacedPicture& picture, int dot_width) {
    const int columns = std::min(picture.Extent(), dot_width);
    const int x = CeilDiv(columns, 8);
    // The height travels in two bytes: a taller picture would turn its rest into text.
    if (x > 1024 || picture.Height() > 0xFFFF) return PictureResult::Refused;
    String out =
        Bytes({0x1D, 0x76, 0x30, 0x00, x & 0xFF, x >> 8, picture.Height() & 0xFF, picture.Height() >> 8});
    out.Append(RowData(picture, x, picture.Height()));
    port.Write(out.View());
    return PictureResult::Written;
}

PictureResult EncodeEpsonT(PrinterPort& port, const PlacedPicture& picture, PictureOperation operation,
                           int number) {
    switch (operation) {
        case PictureOperation::PrintNow: {
            int x = std::min(CeilDiv(picture.Extent(), 8), 64);
            if (x <= 0) return PictureResult::Refused;
            int y = std::min(CeilDiv(picture.Height(), 8), 1530 / x);
            if (x * y * 8 > 24576) return PictureResult::Refused;
            String out = Bytes({0x1D, 0x2A, x, y});
            out.Append(ColumnData(picture, x, y));
            out.Append(Bytes({0x1D, 0x2F, 0x00}));
            port.Write(out.View());
            return PictureResult::Written;
        }
        case PictureOperation::SendStored: {
            if (number < 0 || number > 255) return PictureResult::Refused;
            int x = std::min(CeilDiv(picture.Extent(), 8), 1023);
            int y = std::min(CeilDiv(picture.Height(), 8), 288);
            if (x * y * 8 > 24576) return PictureResult::Refused;
            String out = Bytes({x & 0xFF, x >> 8, y & 0xFF, y >> 8});
            out.Append(ColumnData(picture, x, y));
            port.Write(out.View());
            return PictureResult::Written;
        }
        case PictureOperation::PrintStored:
            if (number < 0 || number > 255) return PictureResult::Refused;
            port.Write(Bytes({0x1C, 0x70, (number + 1) & 0xFF, 0x00}).View());
            return PictureResult::Written;
        case PictureOperation::StartDefinition:
            if (number <= 0 || number > 255) return PictureResult::Refused;
            port.Write(Bytes({0x1C, 0x71, number}).View());
            return PictureResult::Written;
    }
    return PictureResult::Refused;
}

PictureResult EncodeIbm(PrinterPort& port, const PlacedPicture& picture, PictureOperation operation,
                        int number) {
    const int x = std::min(CeilDiv(picture.Extent(), 8), 72);
    const int y = CeilDiv(picture.Height(), 8);
    auto rows = [&](String head) {
        if (y > 255) return PictureResult::Refused;
        String out = std::move(head);
        out.Append(RowData(picture, x, 8 * y));
        for (int at = 0; at < out.Length(); at += 4096)
            port.Write(out.View().substr(at, std::min(4096, out.Length() - at)));
        return PictureResult::Written;
    };
    switch (operation) {
        case PictureOperation::PrintNow:
            return rows(Bytes({0x1B, 0x2A, 0x00, x, y & 0xFF}));
        case PictureOperation::SendStored:
            if (number < 0 || number >= 40) return PictureResult::Refused;
            return rows(Bytes({0x1D, 0x2A, number + 1, x, y & 0xFF}));
        case PictureOperation::PrintStored:
            if (number < 0 || number >= 40) return PictureResult::Refused;
            port.Write(Bytes({0x1D, 0x2F, 0x00, number + 1}).View());
            return PictureResult::Written;
        case PictureOperation::StartDefinition:
            port.Write(Bytes({0x1B, 0x23, 0x01}).View(), 1000);
            return PictureResult::Written;
    }
    return PictureResult::Refused;
}

}  // namespace

PrinterGraphics PrinterGraphicsFromName(std::string_view name) {
    static constexpr std::pair<const char*, PrinterGraphics> kNames[] = {
        {"NONE", PrinterGraphics::None},
        {"EPSON", PrinterGraphics::Epson},
        {"EPSONHI", PrinterGraphics::EpsonHi},
        {"EPSON-T", PrinterGraphics::EpsonT},
        {"EPSON-SLIP", PrinterGraphics::EpsonSlip},
        {"CITIZEN", PrinterGraphics::Citizen},
        {"STAR", PrinterGraphics::Star},
        {"CUSTOM", PrinterGraphics::Custom},
        {"IBM-SUREMARK", PrinterGraphics::IbmSuremark},
        {"EPSON-T2", PrinterGraphics::EpsonT2},
        {"EPSON-RASTER", PrinterGraphics::EpsonRaster},
        {"EPSON-RASTERHI", PrinterGraphics::EpsonRasterHi},
    };
    for (const auto& [text, type] : kNames)
        if (name.size() == std::strlen(text) && strncasecmp(name.data(), text, name.size()) == 0) return type;
    return PrinterGraphics::None;
}

PictureResult EncodePrinterPicture(PrinterPort& port, const Bitmap& bitmap, std::string_view type_name,
                                   PictureOperation operation, int number) {
    const PrinterGraphics type = PrinterGraphicsFromName(type_name);
    const bool print_now = operation == PictureOperation::PrintNow;
    switch (type) {
        case PrinterGraphics::None:
            return PictureResult::Refused;
        case PrinterGraphics::EpsonRaster:
        case PrinterGraphics::EpsonRasterHi: {
            if (!print_now) return PictureResult::Refused;
            int width = type == PrinterGraphics::EpsonRaster ? 384 : 512;
            return EncodeRaster(port, PlacedPicture(bitmap, width), width);
        }
        case PrinterGraphics::Epson:
        case PrinterGraphics::EpsonSlip:
        case PrinterGraphics::EpsonT2: {
            if (!print_now) return PictureResult::Refused;
            if (number < 0 && type != PrinterGraphics::EpsonT2) {
                WriteEpsonHi(port, PlacedPicture(bitmap, 400));
                return PictureResult::Written;
            }
            int width = type == PrinterGraphics::EpsonT2 ? 512 : 200;
            int density = type == PrinterGraphics::EpsonT2 ? 1 : 0;
            String feed = Bytes({0x1B, 0x4A, type == PrinterGraphics::EpsonSlip ? 0x08 : 0x10});
            WriteBands(port, PlacedPicture(bitmap, width), width, density, feed, false, false);
            return PictureResult::Written;
        }
        case PrinterGraphics::EpsonHi:
            if (!print_now) return PictureResult::Refused;
            WriteEpsonHi(port, PlacedPicture(bitmap, 400));
            return PictureResult::Written;
        case PrinterGraphics::EpsonT:
            return EncodeEpsonT(port, PlacedPicture(bitmap, 528), operation, number);
        case PrinterGraphics::Star: {
            if (!print_now) return PictureResult::Refused;
            PlacedPicture picture(bitmap, 528);
            int x = std::min(CeilDiv(picture.Extent(), 8), 66);
            if (x <= 0) return PictureResult::Refused;
            int y = std::min(CeilDiv(picture.Height(), 8), 1500 / x);
            if (x * y * 8 > 16384) return PictureResult::Refused;
            String out = Bytes({0x1D, 0x2A, x, y});
            out.Append(ColumnData(picture, x, y));
            out.Append(Bytes({0x1D, 0x2F, 0x00}));
            port.Write(out.View());
            return PictureResult::Written;
        }
        case PrinterGraphics::Citizen:
            if (!print_now) return PictureResult::Refused;
            WriteBands(port, PlacedPicture(bitmap, 200), 200, 0, Bytes({0x0A}), true, true);
            return PictureResult::Written;
        case PrinterGraphics::Custom: {
            if (!print_now) return PictureResult::Refused;
            // The printer's row buffer holds 32768 bytes of 56-byte rows.
            const int height = bitmap.Height();
            if (height <= 0 || height * 56 > 32768) return PictureResult::Refused;
            PlacedPicture picture(bitmap, 448);
            String out = Bytes({0x1B, 0xFD, (height * 28) & 0xFF, (height * 28) >> 8});
            out.Append(RowData(picture, 56, height));
            out.Append(Bytes({0x1B, 0xFA, 0x00, 0x00, 0x00, (height - 1) >> 8, (height - 1) & 0xFF}));
            port.Write(out.View());
            return PictureResult::Written;
        }
        case PrinterGraphics::IbmSuremark:
            return EncodeIbm(port, PlacedPicture(bitmap, 576), operation, number);
    }
    return PictureResult::Refused;
}

Bitmap FitQrPicture(const Bitmap& picture) {
    int width = picture.Width(), height = picture.Height();
    if (width > kQrPrintSize) {
        height = std::max(1, height * kQrPrintSize / width);
        width = kQrPrintSize;
    }
    if (height > kQrPrintSize) {
        width = std::max(1, width * kQrPrintSize / height);
        height = kQrPrintSize;
    }
    if (width == picture.Width() && height == picture.Height()) return picture;
    Bitmap scaled(width, height, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sx = x * picture.Width() / width, sy = y * picture.Height() / height;
            scaled.Row(y)[x] = picture.Row(sy)[static_cast<size_t>(sx) * picture.Depth()];
        }
    return scaled;
}

Bitmap QrPrintPicture(const XmlNode& qr_entry, std::string_view text) {
    Bitmap symbol;
    QrToBitmap(ToUtf8(text), qr_entry.GetInt("level", 1), qr_entry.GetInt("scale", 4), symbol);
    if (symbol.Width() <= 0 || symbol.Height() <= 0) return symbol;
    return FitQrPicture(symbol);
}
