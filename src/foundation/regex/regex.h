#pragma once
// Regular expressions over String subjects (PCRE2 underneath). A Regex keeps its compile error
// instead of failing; a RegexMatch runs it once over a whole subject and keeps the groups, or the
// reason it did not match. Callers test Matched().
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"
#include "foundation/text/string_list.h"

struct pcre2_real_code_8;

// Option bits accepted by Regex and RegexMatch (the program's stored option numbers). Bits that do
// not apply where they are given are ignored.
enum RegexOption : unsigned {
    kRegexCaseless = 0x1,
    kRegexMultiline = 0x2,
    kRegexDotAll = 0x4,
    kRegexExtended = 0x8,
    kRegexAnchored = 0x10,
    kRegexDollarEndOnly = 0x20,
    kRegexNotBol = 0x80,   // matching only
    kRegexNotEol = 0x100,  // matching only
    kRegexUngreedy = 0x200,
    kRegexNotEmpty = 0x400,  // matching only
    kRegexUtf8 = 0x800,
    kRegexNoAutoCapture = 0x1000,
    kRegexNoUtf8Check = 0x2000,
    kRegexPartial = 0x8000,  // matching only
    kRegexFirstLine = 0x40000,
    kRegexDupNames = 0x80000,
};

// Why a match failed, numbered as the program has always numbered these results.
enum class RegexError {
    None = 0,
    NoMatch = -1,
    Null = -2,
    BadOption = -3,
    BadMagic = -4,
    UnknownOpcode = -5,
    NoMemory = -6,
    NoSubstring = -7,
    MatchLimit = -8,
    Callout = -9,
    BadUtf8 = -10,
    BadUtf8Offset = -11,
    Partial = -12,
    BadPartial = -13,
    Internal = -14,
    BadCount = -15,
    DfaUitem = -16,
    DfaUcond = -17,
    DfaUmlimit = -18,
    DfaWssize = -19,
    DfaRecurse = -20,
    RecursionLimit = -21,
    NullWsLimit = -22,
    BadNewline = -23,
    Unknown = -999,
};

// The text shown for a match failure ("No match", ..., "Unknown PCRE error"); "" for None.
const char* RegexErrorText(RegexError error);

class Regex {
  public:
    Regex() = default;
    // Compiles pattern with RegexOption bits; on failure IsValid() is false and the error is kept.
    explicit Regex(const String& pattern, unsigned options = 0);
    Regex(Regex&& other) noexcept;
    Regex& operator=(Regex&& other) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    ~Regex();

    bool IsValid() const noexcept { return code_ != nullptr; }
    const String& Pattern() const noexcept { return pattern_; }
    // The compiler's message, code and the byte offset in the pattern; "" and 0 after success.
    const String& ErrorMessage() const noexcept { return error_message_; }
    int ErrorCode() const noexcept { return error_code_; }
    int ErrorOffset() const noexcept { return error_offset_; }

    // Number of capture groups; -1 when the pattern did not compile.
    int CaptureCount() const;
    // The library's table of named groups (entries of NameEntrySize() bytes: a big-endian group
    // number, the name and a NUL), with NameCount() entries; null and -1 when it cannot be read.
    const unsigned char* NameTable() const;
    int NameEntrySize() const;
    int NameCount() const;
    // Number of the named group; nullopt when there is no such name or the pattern did not compile.
    std::optional<int> GroupNumber(const char* name) const;
    // Names of the named groups in name-table order; nullopt when the pattern did not compile.
    std::optional<StringList> GroupNames() const;

  private:
    friend class RegexMatch;

    String pattern_;
    pcre2_real_code_8* code_ = nullptr;
    String error_message_;
    int error_code_ = 0;
    int error_offset_ = 0;
};

class RegexMatch {
  public:
    // Runs regex over the whole subject from offset 0 with RegexOption bits.
    RegexMatch(const Regex& regex, const String& subject, unsigned options = 0);

    const String& Subject() const noexcept { return subject_; }
    // Groups taking part, counted from group 0 (the whole match); 0 when nothing matched.
    int MatchCount() const noexcept { return match_count_; }
    bool Matched() const noexcept { return match_count_ > 0; }
    int CaptureCount() const noexcept { return capture_count_; }
    RegexError Error() const noexcept { return error_; }
    // The text of Error(); "" when the match ran without error.
    const String& ErrorText() const noexcept { return error_text_; }
    // Byte offsets of group n in the subject; -1 when the group did not take part.
    int GroupStart(int n) const noexcept;
    int GroupEnd(int n) const noexcept;
    // The bytes of group n; "" when it did not take part.
    [[nodiscard]] String Group(int n) const;
    // The template with every "$n" or "\n" (n a digit not above the capture count) replaced by the
    // text of group n, up to a NUL byte in it; any other '$' or '\' is copied with the byte after it.
    [[nodiscard]] String Expand(std::string_view replacement) const;

  private:
    String subject_;
    int capture_count_ = -1;
    std::vector<int> offsets_;  // start and end per group
    int match_count_ = 0;
    RegexError error_ = RegexError::None;
    String error_text_;
};
