/*
 * Implements the counted, copy-on-write blocks and the byte, number and formatting operations
 * built on them. Allocate hands out a block with count 1, copying a handle raises the count, and
 * Release lowers it and frees the block at 0. Writers first go through Buffer, or through a Resize
 * that changes the length, to get a block no other handle sees; code that writes block_->bytes
 * directly must do the same. Appends funnel into AppendBytes, and the number parsers rely on the
 * NUL kept after the text.
 */
#include "foundation/text/string.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/core/memory.h"

namespace {

// Header bytes before the text, plus the NUL and a little slack.
constexpr int kBlockOverhead = 12;

// The one empty block: its count stays far above 1, so every write gives the handle its own block.
struct EmptyBlockStorage {
    // The fields must match String::Block in order and type, since EmptyBlock() casts this object
    // to one; bytes[0] is the NUL that CStr() of an empty String points to.
    int32_t length = 0;
    int32_t count = 1 << 30;
    char bytes[4] = {};
};
EmptyBlockStorage empty_storage;

}  // namespace

String::Block* String::EmptyBlock() noexcept { return reinterpret_cast<Block*>(&empty_storage); }

int String::CapacityFor(int length) noexcept {
    // Past 64 KiB the step is an eighth of the length's power of two, so that a text built by
    // appending (a packet, a journal image) is moved O(log n) times, not once every few KiB.
    int step = length < 256     ? 16
               : length < 1024  ? 64
               : length < 65536 ? 512
                                : static_cast<int>(std::bit_floor(static_cast<unsigned>(length)) / 8);
    // Being strictly above length leaves room for the NUL: 15 gives 16, 16 gives 32, 256 gives
    // 320, and 100000, with a step of 8192, gives 106496.
    return (length + step) / step * step;
}

// The count of 1 stands for the caller, who must store the pointer in a handle. The NUL is set,
// but the text bytes are left for the caller to fill.
String::Block* String::Allocate(int length) {
    if (length < 0 || length > (1 << 30)) CriticalError("String length out of range\n");
    auto* block = static_cast<Block*>(XMalloc(CapacityFor(length) + kBlockOverhead));
    block->length = length;
    block->count = 1;
    block->bytes[length] = '\0';
    return block;
}

// Leaves block_ unchanged, possibly pointing at freed memory, so the caller must set it next
// unless the handle is being destroyed. The count is a plain integer: threads using handles on one
// block need outside locking.
void String::Release() noexcept {
    if (block_ == EmptyBlock()) return;
    if (--block_->count == 0) XFreePtr(block_);
}

String::String() noexcept : block_(EmptyBlock()) {}

String::String(const char* text) : String(text, text ? static_cast<int>(std::strlen(text)) : 0) {}

String::String(const void* bytes, int length) : block_(EmptyBlock()) {
    // Null bytes or a length of 0 or less keep the empty block, so nothing is allocated.
    if (!bytes || length <= 0) return;
    block_ = Allocate(length);
    std::memcpy(block_->bytes, bytes, length);
}

String::String(std::string_view text) : String(text.data(), static_cast<int>(text.size())) {}

String::String(const String& other) noexcept : block_(other.block_) {
    if (block_ != EmptyBlock()) ++block_->count;
}

// The block changes hands with its count unchanged, and other stays usable as an empty String.
String::String(String&& other) noexcept : block_(other.block_) { other.block_ = EmptyBlock(); }

String& String::operator=(const String& other) noexcept {
    // Two different handles on one block also stop here; the count already includes both.
    if (block_ == other.block_) return *this;
    if (other.block_ != EmptyBlock()) ++other.block_->count;
    Release();
    block_ = other.block_;
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        Release();
        block_ = other.block_;
        other.block_ = EmptyBlock();
    }
    return *this;
}

String& String::operator=(const char* text) { return *this = String(text); }

String::~String() { Release(); }

String String::FromInt(long long value) { return Format("%lld", value); }

String String::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    String result = FormatV(format, args);
    va_end(args);
    return result;
}

String String::FormatV(const char* format, va_list args) {
    String result;
    result.AppendFormatV(format, args);
    return result;
}

String String::Repeat(const char* text, int count) {
    String result;
    if (!text || count <= 0) return result;
    int n = static_cast<int>(std::strlen(text));
    // Growing from empty gives result a private block, which the direct writes below depend on.
    result.Resize(n * count);
    for (int i = 0; i < count; ++i) std::memcpy(result.block_->bytes + i * n, text, n);
    return result;
}

void String::MakeUnique() {
    if (block_->count <= 1) return;
    Block* own = Allocate(block_->length);
    std::memcpy(own->bytes, block_->bytes, block_->length);
    // The block had other holders, so this only lowers its count and their text stays as it was.
    Release();
    block_ = own;
}

// The pointer holds until the block is next moved or replaced. Take it again after copying this
// String, since writes through an old pointer would then show in the copy too.
char* String::Buffer() {
    if (block_ == EmptyBlock()) block_ = Allocate(0);
    MakeUnique();
    return block_->bytes;
}

void String::Resize(int length) {
    int old = block_->length;
    // An unchanged length returns before the sharing test, so Resize alone does not promise a
    // private block; call Buffer before writing.
    if (length == old) return;
    if (length <= 0) {
        Clear();
        return;
    }
    if (block_->count > 1) {
        Block* own = Allocate(length);
        // Only the shorter length is copied, so shrinking a shared String reads just the prefix it
        // keeps.
        std::memcpy(own->bytes, block_->bytes, old < length ? old : length);
        Release();
        block_ = own;
    } else if (CapacityFor(length) != CapacityFor(old)) {
        // A private block is reallocated only when its capacity changes: lengths 16 to 31 all use
        // 32, while 32 needs 48.
        block_ = static_cast<Block*>(XRealloc(block_, CapacityFor(length) + kBlockOverhead));
    }
    block_->length = length;
    block_->bytes[length] = '\0';
}

void String::Clear() noexcept {
    Release();
    block_ = EmptyBlock();
}

String& String::AppendBytes(const void* bytes, int length) {
    if (!bytes || length <= 0) return *this;
    int old = block_->length;
    // The bytes may lie inside this String's own block, which Resize can move.
    if (bytes >= block_->bytes && bytes < block_->bytes + old) {
        // The copy lies in another block, so the nested append goes straight to the Resize below.
        String copy(bytes, length);
        return Append(copy);
    }
    Resize(old + length);
    std::memcpy(block_->bytes + old, bytes, length);
    return *this;
}

String& String::AppendChar(char byte) { return AppendBytes(&byte, 1); }

String& String::AppendText(const char* text) {
    return text ? AppendBytes(text, static_cast<int>(std::strlen(text))) : *this;
}

String& String::Append(const String& other) {
    // Blocks are compared, not handles, so another String sharing these bytes is caught too. The
    // copy gets its own block, which stays put while this one grows.
    if (other.block_ == block_) {
        String copy = other;
        copy.MakeUnique();
        return AppendBytes(copy.Data(), copy.Length());
    }
    return AppendBytes(other.Data(), other.Length());
}

String& String::Append(std::string_view text) {
    return AppendBytes(text.data(), static_cast<int>(text.size()));
}

// Bytes after the first carry six bits each under 0x80, and the first holds the remaining bits
// under a marker for the sequence length: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
String& String::AppendCodePoint(uint32_t c) {
    char out[4];
    int n;
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        n = 1;
    } else if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
    } else if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
    } else {
        out[0] = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
        n = 4;
    }
    return AppendBytes(out, n);
}

String& String::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
    return *this;
}

String& String::AppendFormatV(const char* format, va_list args) {
    // Most results are short: formatted once on the stack and copied. A longer one is measured by
    // that pass and formatted again into a block of its own, so that an argument pointing into this
    // String's bytes is read before they can move.
    char short_text[256];
    va_list first;
    // vsnprintf uses up the list it is given, so the first pass reads a copy and args stays fresh
    // for the second.
    va_copy(first, args);
    int added = std::vsnprintf(short_text, sizeof short_text, format, first);
    va_end(first);
    // A negative result means formatting failed and 0 means no output; either way the text is left
    // unchanged.
    if (added <= 0) return *this;
    // The reported length excludes the NUL, so 255 bytes still fit the buffer and 256 take the
    // long path.
    if (added < static_cast<int>(sizeof short_text)) return AppendBytes(short_text, added);
    String long_text;
    long_text.block_ = Allocate(added);
    std::vsnprintf(long_text.block_->bytes, added + 1, format, args);
    return Append(long_text);
}

int String::Compare(std::string_view other) const noexcept {
    // Only the sign of the view's result has a meaning, so it is reduced to -1, 0 or 1. Bytes
    // compare as unsigned values.
    int r = View().compare(other);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int String::Compare(const String& other) const noexcept {
    return block_ == other.block_ ? 0 : Compare(other.View());
}

int String::Find(std::string_view needle, int start) const noexcept {
    if (start < 0) start = 0;
    if (start >= Length()) return -1;
    size_t at = View().find(needle, start);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

int String::CharCount() const noexcept {
    int count = 0;
    for (int i = 0; i < Length(); ++i)
        if ((Byte(i) & 0xC0) != 0x80) ++count;
    return count;
}

String operator+(const String& a, const String& b) {
    // Shares a's block until the append changes the length and gives result its own, so a is never
    // altered.
    String result = a;
    return result.Append(b);
}

String operator+(const String& a, const char* b) {
    String result = a;
    return result.AppendText(b);
}

String operator+(const char* a, const String& b) {
    String result(a);
    return result.Append(b);
}

// Parsing stops at the first byte that does not fit, and text with no number at the front gives 0.
long String::ToInt() const { return std::strtol(CStr(), nullptr, 0); }

long String::ToIntBase(int base) const { return std::strtol(CStr(), nullptr, base); }

// The end pointer must reach Length(), so "12x", "12 " and text with an embedded NUL give
// fallback, while " 12" parses. The blank test is needed for empty text, where the end pointer
// would match and yield 0. A number too large for long comes back as strtol's limit, not as
// fallback.
long String::ToIntOr(int base, long fallback) const {
    bool blank = true;
    for (int i = 0; i < Length() && blank; ++i)
        if (Byte(i) > ' ') blank = false;
    if (blank) return fallback;
    char* end = nullptr;
    long value = std::strtol(CStr(), &end, base);
    return end == CStr() + Length() ? value : fallback;
}

double String::ToDouble() const { return std::strtod(CStr(), nullptr); }

int64_t String::ToInt64() const { return std::strtoll(CStr(), nullptr, 10); }

uint64_t String::ToUInt64() const { return std::strtoull(CStr(), nullptr, 10); }

String& String::TrimRight() {
    int end = Length();
    while (end > 0 && Byte(end - 1) <= ' ') --end;
    // Text made up only of such bytes reaches length 0 here, which returns the handle to the empty
    // block.
    Resize(end);
    return *this;
}

String& String::TrimLeft() {
    int start = 0;
    while (start < Length() && Byte(start) <= ' ') ++start;
    if (start > 0) *this = Mid(start, Length() - start);
    return *this;
}

// Trimming the right end first leaves fewer bytes for TrimLeft to copy into its new block.
String& String::Trim() { return TrimRight().TrimLeft(); }

String& String::Reverse() {
    if (Length() < 2) return *this;
    char* bytes = Buffer();
    for (int i = 0, j = Length() - 1; i < j; ++i, --j) std::swap(bytes[i], bytes[j]);
    return *this;
}

String String::Mid(int start, int count) const {
    if (start < 0) {
        count -= start;
        start = 0;
    }
    if (start >= Length()) return String();
    // Comparing with the remaining length avoids computing start + count, which could overflow for
    // a huge count.
    if (count > Length() - start) count = Length() - start;
    if (count <= 0) return String();
    // The whole text is returned as a shared handle, without copying bytes.
    if (start == 0 && count == Length()) return *this;
    return String(Data() + start, count);
}

namespace {

// Byte offset of the character with the given index, counting UTF-8 lead bytes; the length when
// the text has fewer characters.
int OffsetOfChar(std::string_view text, int index) {
    // Starting at -1 makes the first lead byte index 0; in the bytes 61 C3 A9 62, index 2 is at
    // offset 3.
    int seen = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++seen == index)
            return static_cast<int>(i);
    }
    return static_cast<int>(text.size());
}

}  // namespace

// Turns character positions into byte offsets and lets Mid cut: on the bytes 61 C3 A9 62,
// MidChars(1, 1) finds offsets 1 and 3 and returns C3 A9.
String String::MidChars(int start, int count) const {
    if (start < 0) {
        count -= start;
        start = 0;
    }
    if (count <= 0) return String();
    int from = OffsetOfChar(View(), start);
    int to = OffsetOfChar(View(), start + count);
    return Mid(from, to - from);
}

String String::Replace(std::string_view from, std::string_view to) const {
    // An empty from would match without moving at forward, so the loop below would never end.
    if (from.empty() || Find(from) < 0) return *this;
    String result;
    int at = 0;
    // The search runs over the original text, so inserted text is not searched again: replacing
    // "aa" with "b" in "aaa" gives "ba".
    for (int hit; (hit = Find(from, at)) >= 0; at = hit + static_cast<int>(from.size())) {
        result.AppendBytes(Data() + at, hit - at);
        result.Append(to);
    }
    result.AppendBytes(Data() + at, Length() - at);
    return result;
}

String String::Quote(char q) const {
    String result;
    result.AppendChar(q);
    for (int i = 0; i < Length(); ++i) {
        if ((*this)[i] == q) result.AppendChar('\\');
        result.AppendChar((*this)[i]);
    }
    result.AppendChar(q);
    return result;
}

// The first byte is taken as the quote and the last is dropped without being compared.
String String::Unquote() const {
    if (Length() < 2) return String();
    char q = (*this)[0];
    String result;
    for (int i = 1; i < Length() - 1; ++i) {
        // A backslash goes only when it precedes an inner quote; one just before the closing byte
        // is kept, as Quote leaves a final backslash unescaped.
        if ((*this)[i] == '\\' && i + 1 < Length() - 1 && (*this)[i + 1] == q) ++i;
        result.AppendChar((*this)[i]);
    }
    return result;
}

String& String::XorWith(const String& other) {
    int n = Length() < other.Length() ? Length() : other.Length();
    if (n == 0) return *this;
    String key = other;  // keeps the key's bytes alive when other is this String
    char* bytes = Buffer();
    const char* mask = key.Data();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        // memcpy moves the words because neither pointer is sure to be aligned for uint32_t; the
        // loop after this one handles the last 0 to 3 bytes.
        uint32_t a, b;
        std::memcpy(&a, bytes + i, 4);
        std::memcpy(&b, mask + i, 4);
        a ^= b;
        std::memcpy(bytes + i, &a, 4);
    }
    for (; i < n; ++i) bytes[i] ^= mask[i];
    return *this;
}

// The result has a's length: bytes of a beyond the end of b are kept unchanged.
String String::Xor(const String& a, const String& b) {
    String result = a;
    result.XorWith(b);
    return result;
}
