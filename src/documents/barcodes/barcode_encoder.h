#pragma once
// One encoder for the four linear symbologies of ShapeBarcode, feeding an emitter that lays down
// bars and texts: measuring, PostScript, a shape group (PDF) and the bitmap canvas.
#include <optional>
#include <vector>

#include "documents/barcodes/shape_barcode.h"

// Where the symbol lies once its shape is placed for an output.
struct BarcodeLayout {
    double x = 0;             // left end of the first module (the symbol runs left when mirrored)
    double module_width = 0;  // negative for a mirrored symbol
    double top = 0;
    double bar_bottom = 0;
    double guard_bottom = 0;
    double text_size = 0;
    int32_t color = 0;
    bool human_readable = false;
};

class BarcodeEmitter {
  public:
    virtual ~BarcodeEmitter() = default;
    virtual void Begin(const BarcodeLayout& layout) {}
    // A bar from left to left + width (width > 0), from layout.top down to bottom.
    virtual void Bar(double left, double width, double bottom) = 0;
    // A human-readable digit centred on centre_x.
    virtual void Digit(double centre_x, int digit) {}
    // The position has advanced to x after a run of modules (bars or quiet zone).
    virtual void Reached(double x) {}
    // The human-readable line of a Code 128 symbol, centred on centre_x.
    virtual void Caption(double centre_x, const String& text) {}
};

// The symbol's geometry placed by render scale and offset; with whole_pixels every value is
// rounded and the module and bar heights kept at least 1 (guard bars 2) pixels.
BarcodeLayout LayOutBarcode(const ShapeBarcode& barcode, Vec2 render_scale, Vec2 offset, bool whole_pixels);
// Runs the encoder; false (nothing emitted) when the content cannot be coded.
bool EncodeBarcode(const ShapeBarcode& barcode, const BarcodeLayout& layout, BarcodeEmitter& emitter);

// Code 128 symbol values for the content with the fewest symbols: start, data, check (no stop);
// nullopt when a byte cannot be coded.
std::optional<std::vector<int>> Code128Symbols(const String& content);
// The digits of an EAN-13 (13) or EAN-8 (8) symbol, check digit last.
std::vector<int> EanDigits(const String& content, int length);
// The digits of an Interleaved 2 of 5 symbol: at most 14, an even count, "00" for none.
std::vector<int> Interleaved2of5Digits(const String& content);
