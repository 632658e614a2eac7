#pragma once
// Code pages and UTF-8. Text inside the program is 8-bit text in the program's own page "orvanto"
// (ASCII below 128, a fixed Latin/Greek/Turkish upper half, byte 0xDD meaning "no character").
// These calls convert between that page, the pages of config/orvtsc00.uni and UTF-8 ("utf8" is not
// a page but names a Unicode code point), change case and compose accents over Unicode, and compare
// texts in list order. Without the file only "orvanto" and "utf8" are known, case changes stay
// within ASCII and the sort order is ASCII without case.
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

// The program's own page and the replacement byte for characters it lacks.
inline constexpr const char* kProgramCodePage = "orvanto";
inline constexpr const char* kUtf8CodePage = "utf8";
inline constexpr uint8_t kNoCharacterByte = 0xDD;

// One 8-bit page: byte to Unicode code point, 0 where the page has no character.
struct CodePage {
    char name[64];
    int32_t code_points[256];
};

// Loads the pages and the Unicode character data from the file at path; with no path from
// $ORVANTO_CONFIG_DIR/orvtsc00.uni, else config/orvtsc00.uni. False (and nothing loaded from the
// file) when it cannot be read or is not a well-formed code-page file. May be called again: the
// tables are replaced.
bool InitCodePages(const char* path = nullptr);

// The page with exactly this name, or null.
const CodePage* FindCodePage(std::string_view name);
// Names of every known page and "utf8", in byte order (what a device's code-page list offers).
std::vector<String> CodePageNames();

// One character from the source encoding to the target: a byte of a page or a code point for
// "utf8". Characters the target lacks become an approximation without accents, a fallback, or '.'.
// Unknown names leave the character unchanged.
uint32_t ConvertChar(uint32_t character, std::string_view source, std::string_view target);
// A whole text; bytes of a page or UTF-8 characters in, bytes or UTF-8 out.
String ConvertCodePage(std::string_view text, std::string_view source, std::string_view target);
// Program text to the "ascii" page, and between "8859-15" and the program page.
String ToAscii(std::string_view program_text);
String FromLatin9(std::string_view latin9_text);
String ToLatin9(std::string_view program_text);

// UTF-8 text to program text of at most max_bytes bytes. Bytes that are not valid UTF-8 are taken
// as Latin-9; characters the program page lacks become 0xDD.
String Utf8ToProgram(std::string_view utf8, size_t max_bytes = SIZE_MAX);
// Program text to UTF-8; the byte 0xDD (no character) becomes '_'.
String ToUtf8(std::string_view program_text);
// The program byte of a code point, 0xDD when the program page lacks it.
uint8_t UnicodeToProgram(uint32_t code_point);

// One decoded UTF-8 character: its code point and how many bytes it took. A byte that does not
// start a valid sequence is not valid and stands for itself (length 1). An empty text gives
// {0, 0, true}.
struct Utf8Char {
    uint32_t code_point;
    int length;
    bool valid;
};
Utf8Char Utf8Decode(std::string_view text);
// Bytes taken by the first character, without keeping its code point.
inline int Utf8Next(std::string_view text) { return Utf8Decode(text).length; }
// Writes the UTF-8 form of code_point (1 byte below 0x80, 2 below 0x800, 3 up to 0xFFFF, a blank
// for anything larger) to destination, which holds at least 3 bytes; returns the bytes written.
int Utf8Encode(char* destination, uint32_t code_point);
int Utf8EncodedLength(uint32_t code_point);

// Case over Unicode: ASCII by the "C" locale, above by the character data; unchanged without a form.
uint32_t ToUpperUnicode(uint32_t code_point);
uint32_t ToLowerUnicode(uint32_t code_point);
// The upper-case form, or the lower-case form when upper-casing changes nothing.
uint32_t SwapCase(uint32_t code_point);
bool IsCombiningMark(uint32_t code_point);
// The first character that decomposes into exactly (base, mark), or base when there is none.
uint32_t ComposeCharacter(uint32_t base, uint32_t mark);

// Compares two program texts in list order (accents and case ignored): the difference of the first
// differing sort keys; else negative when a is a proper prefix of b, positive when b is one of a,
// 0 when they sort alike.
int CollateCompare(std::string_view a, std::string_view b);
