#pragma once
// Routines for NUL-terminated texts in fixed buffers and for fixed-width record fields. Bounded
// calls never write past size bytes and always leave the text terminated.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/text/string.h"

// Copies at most size - 1 bytes of src and terminates dst.
void CopyBounded(char* dst, const char* src, size_t size);
// printf-style into at most size bytes, always terminated.
void FormatBounded(char* dst, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Appends src to the text in dst (of total size bytes), cut so that it stays terminated.
void AppendBounded(char* dst, const char* src, size_t size);
// The UTF-8 text converted to the program code page.
[[nodiscard]] String DuplicateUtf8AsProgram(std::string_view text);

// True when every byte is '0'..'9', a letter, or not above space (all true for "").
bool IsAllDigits(std::string_view text) noexcept;
bool IsAllAlpha(std::string_view text) noexcept;
bool IsBlank(std::string_view text) noexcept;

// In place: remove bytes 1..32 at the end, at the start, or both.
void TrimRight(char* text) noexcept;
void TrimLeft(char* text) noexcept;
void Trim(char* text) noexcept;
// Removes every byte below 32, in place.
void StripControlChars(char* text) noexcept;
// Every byte from becomes to, in place.
void ReplaceChar(char* text, char from, char to) noexcept;
int CountChar(std::string_view text, char c) noexcept;
// A copy with every space replaced by a backslash.
[[nodiscard]] String SpacesToBackslashes(std::string_view text);
// Compare after upper-casing each byte (standard library): a shorter text sorts first (-1 or 1),
// else the difference of the first differing upper-cased bytes. StrNCaseCmp looks at most at n.
int StrCaseCmp(const char* a, const char* b) noexcept;
int StrNCaseCmp(const char* a, const char* b, size_t n) noexcept;
// Upper- or lower-case in place by the standard library (bytes above 127 unchanged).
void ToUpper(char* text) noexcept;
void ToLower(char* text) noexcept;

struct TextPlace {
    int line;    // newlines before the place
    int column;  // bytes since the last newline
};
// Where the byte at offset n lies.
TextPlace TextPosition(std::string_view text, int n) noexcept;
// Byte offset of a line and column: line newlines skipped, then up to column bytes, stopping at a
// newline or the end.
int OffsetOfLineColumn(std::string_view text, int line, int column) noexcept;

// The integer in the fixed-width field of width bytes at 1-based column start of record (0 when
// the field lies outside the record).
long FieldToInt(std::string_view record, int start, int width);
// The same field as trimmed text.
[[nodiscard]] String CopyField(std::string_view record, int start, int width);
// Copies count blocks of length bytes, stepping dst and src by their steps; returns the end of dst.
uint8_t* CopyStrided(uint8_t* dst, const uint8_t* src, int count, int length, int dst_step,
                     int src_step) noexcept;
void ReverseBytes(void* buffer, size_t n) noexcept;
// The byte with its bits in reverse order.
uint8_t ReverseBits8(uint8_t b) noexcept;
int PopCount(uint32_t w) noexcept;
