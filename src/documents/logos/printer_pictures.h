#pragma once
// Encoders that turn a picture (depth 1, colour 0 = ink) into the raster commands of each printer
// graphics type, and the QR picture for printers. Every encoder centres the picture on the type's
// dot width; columns left of the margin and rows or columns beyond the picture are blank.
#include <string_view>

#include "ui/graphics/bitmap.h"

class XmlNode;

// The printer property "BMP_DRIVER"; the numbers are those the configurations store.
enum class PrinterGraphics : int {
    None = 0,
    Epson = 1,
    EpsonHi = 2,
    EpsonT = 3,
    EpsonSlip = 4,
    Citizen = 5,
    Star = 6,
    Custom = 7,
    IbmSuremark = 8,
    EpsonT2 = 9,
    EpsonRaster = 10,
    EpsonRasterHi = 11,
};
// The type of a "BMP_DRIVER" name (case ignored); an unknown name is None.
PrinterGraphics PrinterGraphicsFromName(std::string_view name);

enum class PictureOperation : int {
    PrintNow = 0,
    SendStored = 1,       // one stored image of a definition started by StartDefinition
    PrintStored = 2,      // print stored image number
    StartDefinition = 3,  // number stored images follow
};

// The printer's connection, as the device layer opens it.
class PrinterPort {
  public:
    virtual ~PrinterPort() = default;
    // Writes the bytes; pause_ms > 0 asks the connection to wait that long after them.
    virtual void Write(std::string_view bytes, int pause_ms = 0) = 0;
};

enum class [[nodiscard]] PictureResult{Written, Refused};

// Writes the commands for the picture. Refused (nothing written) when the type cannot do the
// operation or the picture is too large for it. number is -1 for pictures that are not logos.
PictureResult EncodePrinterPicture(PrinterPort& port, const Bitmap& bitmap, std::string_view type_name,
                                   PictureOperation operation, int number);

// Largest side of a QR picture for printers, in dots.
inline constexpr int kQrPrintSize = 216;
// Scales a picture (nearest pixel) to fit kQrPrintSize x kQrPrintSize, keeping its proportions.
Bitmap FitQrPicture(const Bitmap& picture);
// The printer picture of a "qr_code" entry of a print job (its "level" and "scale") holding text
// in the program's code page; an empty bitmap when the text cannot be encoded.
Bitmap QrPrintPicture(const XmlNode& qr_entry, std::string_view text);
