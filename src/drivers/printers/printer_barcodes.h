#pragma once
// Bar codes for receipt printers: Code 128 in sets B and C with the fewest symbols (Start B wins a
// tie), as the ESC/POS command that lets the printer draw it or as a picture, and Interleaved 2 of
// 5 the same two ways. Pictures are depth 1, colour 0 ink and 255 paper, without quiet zone.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"
#include "ui/graphics/bitmap.h"

// One Code 128 symbol and whether it switches sets (99 to C, 100 to B) rather than carrying data.
struct Code128Symbol {
    uint8_t value = 0;
    bool is_switch = false;
    friend bool operator==(const Code128Symbol&, const Code128Symbol&) = default;
};

// The start symbol (104 or 105) and the data and switch symbols after it, without checksum and
// stop; nullopt when no character of the content can be coded (those that cannot are dropped).
// Linear in the content's length.
std::optional<std::vector<Code128Symbol>> EncodePrinterCode128(std::string_view content);
// (start + sum of position x value) modulo 103 over the encoded symbols.
int Code128Checksum(const std::vector<Code128Symbol>& symbols);

// GS k 73, the length of what follows, then the set selectors ({A, {B, {C) and the data. A '{' is
// written "{{", FNC1 to FNC4 as "{1" to "{4"; the other control symbols have no printer form and
// are left out. Empty when the content codes to nothing or the command would exceed 255 bytes.
String EscPosCode128(std::string_view content);
// GS k 70, the content's length, the content; empty for an empty or too long content.
String EscPosInterleaved2of5(std::string_view content);

// The Code 128 picture of 1 to 32 characters: module width module pixels, bar height bar_height x
// module pixels; with narrowing every bar ends one pixel early. nullopt when it cannot be drawn.
std::optional<Bitmap> Code128Picture(std::string_view content, int bar_height, int module, bool narrowing);
// The Interleaved 2 of 5 picture of an even number of digits; nullopt for anything else.
std::optional<Bitmap> Interleaved2of5Picture(std::string_view content, int bar_height, int module,
                                             bool narrowing);
