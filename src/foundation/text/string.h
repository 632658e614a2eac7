#pragma once
// String: the program's byte string. A String is one pointer to a shared, reference-counted,
// copy-on-write block {length, count, bytes, NUL}; copies are O(1) and every write first makes the
// block private. The empty text is one static block that is never freed. Bytes are not interpreted
// except where a call says so (case folding and character counts read them as UTF-8).
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

class String {
  public:
    String() noexcept;
    String(const char* text);  // NOLINT: implicit, so literals pass where a String is expected
    String(const void* bytes, int length);
    explicit String(std::string_view text);
    String(const String& other) noexcept;
    String(String&& other) noexcept;
    String& operator=(const String& other) noexcept;
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);
    ~String();

    static String FromBytes(const void* bytes, int length) { return String(bytes, length); }
    static String FromInt(long long value);
    // printf-style formatting into a new String.
    [[nodiscard]] static String Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    [[nodiscard]] static String FormatV(const char* format, va_list args);
    // The NUL-terminated text repeated count times.
    [[nodiscard]] static String Repeat(const char* text, int count);

    int Length() const noexcept { return block_->length; }
    bool IsEmpty() const noexcept { return block_->length == 0; }
    // The bytes, always followed by a NUL.
    const char* CStr() const noexcept { return block_->bytes; }
    const char* Data() const noexcept { return block_->bytes; }
    std::string_view View() const noexcept { return {block_->bytes, static_cast<size_t>(block_->length)}; }
    operator std::string_view() const noexcept { return View(); }
    // Byte at index; the NUL at Length().
    char operator[](int index) const noexcept { return block_->bytes[index]; }
    unsigned char Byte(int index) const noexcept { return static_cast<unsigned char>(block_->bytes[index]); }

    // Makes the block private and returns its writable bytes.
    char* Buffer();
    void MakeUnique();
    // Sets the length; new bytes are uninitialised, the NUL is written at the new end.
    void Resize(int length);
    void Clear() noexcept;
    // Number of handles sharing this block (for tests of the sharing rules).
    int ShareCount() const noexcept { return block_->count; }
    // Capacity of a block holding length bytes: the next step multiple strictly above length.
    static int CapacityFor(int length) noexcept;

    String& AppendChar(char byte);
    String& AppendCodePoint(uint32_t code_point);
    String& AppendText(const char* text);
    String& AppendBytes(const void* bytes, int length);
    String& Append(const String& other);
    String& Append(std::string_view text);
    String& Append(const char* text) { return AppendText(text); }
    String& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    String& AppendFormatV(const char* format, va_list args);
    String& operator+=(const String& other) { return Append(other); }
    String& operator+=(const char* text) { return AppendText(text); }
    String& operator+=(char byte) { return AppendChar(byte); }

    // Byte order: equal prefixes order by length.
    int Compare(const String& other) const noexcept;
    int Compare(std::string_view other) const noexcept;
    bool Equals(std::string_view other) const noexcept { return View() == other; }
    // Equal as characters, each pair equal as is, lower-cased or upper-cased.
    bool EqualsNoCase(const String& other) const;
    // Upper-cased characters compared one by one: -1, 0 or 1; a proper prefix sorts first.
    int CompareNoCase(const String& other) const;
    // Byte index of the first occurrence at or after start, or -1 (always -1 when start >= Length()).
    int Find(std::string_view needle, int start = 0) const noexcept;
    bool StartsWith(std::string_view prefix) const noexcept { return View().starts_with(prefix); }
    bool EndsWith(std::string_view suffix) const noexcept { return View().ends_with(suffix); }
    // Number of UTF-8 characters (bytes that are not continuation bytes).
    int CharCount() const noexcept;

    // Standard-library parse with base 0 (decimal, "0x" hexadecimal, leading-0 octal).
    long ToInt() const;
    long ToIntBase(int base) const;
    // The value when the whole text (not blank) is a number in base, else fallback.
    long ToIntOr(int base, long fallback) const;
    double ToDouble() const;
    int64_t ToInt64() const;
    uint64_t ToUInt64() const;

    // Removes runs of bytes up to 32 at the end, the start, or both.
    String& TrimRight();
    String& TrimLeft();
    String& Trim();
    String& Reverse();
    // count bytes from start, clamped (a negative start is taken as 0 and count grows by it).
    [[nodiscard]] String Mid(int start, int count) const;
    [[nodiscard]] String MidChars(int start, int count) const;
    // Every non-overlapping occurrence of from replaced, left to right; an empty from changes nothing.
    [[nodiscard]] String Replace(std::string_view from, std::string_view to) const;
    [[nodiscard]] String ToUpper() const;
    [[nodiscard]] String ToLower() const;
    // Wraps in q, escaping every q with a backslash; Unquote is the inverse.
    [[nodiscard]] String Quote(char q) const;
    [[nodiscard]] String Unquote() const;
    [[nodiscard]] String ConvertCodePage(const char* source, const char* target) const;
    // XOR in place with other's bytes over the shorter length.
    String& XorWith(const String& other);
    [[nodiscard]] static String Xor(const String& a, const String& b);

    // Reads a whole file (mode read; share option 8 when this_terminal_first). nullopt when it
    // cannot be opened.
    [[nodiscard]] static std::optional<String> LoadFile(const char* name, bool this_terminal_first = false);
    // Replaces the named file with the bytes, through a temporary name; false on any write error.
    [[nodiscard]] bool SaveToFile(const char* name) const;
    [[nodiscard]] String Md5Hex() const;
    [[nodiscard]] String Sha1() const;

    // Encodings, compression and scrambling. Decoders give "" instead of partial output.
    [[nodiscard]] String UrlEncode() const;
    [[nodiscard]] String UrlDecode() const;
    [[nodiscard]] String Base64Encode() const;
    [[nodiscard]] String Base64Decode() const;
    [[nodiscard]] String Base64DecodeToUtf8() const;
    [[nodiscard]] String Ascii85Encode(bool line_breaks) const;
    [[nodiscard]] String HexLower() const;
    [[nodiscard]] String Deflate() const;
    [[nodiscard]] String Gzip() const;
    [[nodiscard]] String Gunzip() const;
    [[nodiscard]] String Scramble() const;
    [[nodiscard]] String Unscramble() const;

    friend bool operator==(const String& a, const String& b) noexcept { return a.View() == b.View(); }
    friend bool operator==(const String& a, const char* b) noexcept {
        return a.View() == std::string_view(b);
    }
    friend bool operator==(const String& a, std::string_view b) noexcept { return a.View() == b; }
    friend auto operator<=>(const String& a, const String& b) noexcept { return a.View() <=> b.View(); }

  private:
    struct Block {
        int32_t length;
        int32_t count;
        char bytes[1];
    };
    static Block* Allocate(int length);
    static Block* EmptyBlock() noexcept;
    void Release() noexcept;

    Block* block_;

    friend class SecureString;
};

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);
