#include "foundation/regex/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <utility>

namespace {

struct OptionPair {
    unsigned ours;
    uint32_t pcre;
};

constexpr OptionPair kCompileOptions[] = {
    {kRegexCaseless, PCRE2_CASELESS},
    {kRegexMultiline, PCRE2_MULTILINE},
    {kRegexDotAll, PCRE2_DOTALL},
    {kRegexExtended, PCRE2_EXTENDED},
    {kRegexAnchored, PCRE2_ANCHORED},
    {kRegexDollarEndOnly, PCRE2_DOLLAR_ENDONLY},
    {kRegexUngreedy, PCRE2_UNGREEDY},
    {kRegexUtf8, PCRE2_UTF},
    {kRegexNoAutoCapture, PCRE2_NO_AUTO_CAPTURE},
    {kRegexNoUtf8Check, PCRE2_NO_UTF_CHECK},
    {kRegexFirstLine, PCRE2_FIRSTLINE},
    {kRegexDupNames, PCRE2_DUPNAMES},
};

constexpr OptionPair kMatchOptions[] = {
    {kRegexAnchored, PCRE2_ANCHORED},
    {kRegexNotBol, PCRE2_NOTBOL},
    {kRegexNotEol, PCRE2_NOTEOL},
    {kRegexNotEmpty, PCRE2_NOTEMPTY},
    {kRegexNoUtf8Check, PCRE2_NO_UTF_CHECK},
    {kRegexPartial, PCRE2_PARTIAL_SOFT},
};

template <size_t N>
uint32_t MapOptions(unsigned options, const OptionPair (&table)[N]) {
    uint32_t mapped = 0;
    for (const OptionPair& pair : table)
        if (options & pair.ours) mapped |= pair.pcre;
    return mapped;
}

RegexError FromPcreResult(int rc) {
    if (rc >= PCRE2_ERROR_UTF8_ERR21 && rc <= PCRE2_ERROR_UTF8_ERR1) return RegexError::BadUtf8;
    switch (rc) {
        case PCRE2_ERROR_NOMATCH:
            return RegexError::NoMatch;
        case PCRE2_ERROR_PARTIAL:
            return RegexError::Partial;
        case PCRE2_ERROR_NULL:
            return RegexError::Null;
        case PCRE2_ERROR_BADOPTION:
            return RegexError::BadOption;
        case PCRE2_ERROR_BADMAGIC:
        case PCRE2_ERROR_BADMODE:
            return RegexError::BadMagic;
        case PCRE2_ERROR_NOMEMORY:
            return RegexError::NoMemory;
        case PCRE2_ERROR_NOSUBSTRING:
            return RegexError::NoSubstring;
        case PCRE2_ERROR_MATCHLIMIT:
        case PCRE2_ERROR_HEAPLIMIT:
            return RegexError::MatchLimit;
        case PCRE2_ERROR_CALLOUT:
            return RegexError::Callout;
        case PCRE2_ERROR_BADUTFOFFSET:
            return RegexError::BadUtf8Offset;
        case PCRE2_ERROR_INTERNAL:
            return RegexError::Internal;
        case PCRE2_ERROR_DFA_UITEM:
            return RegexError::DfaUitem;
        case PCRE2_ERROR_DFA_UCOND:
            return RegexError::DfaUcond;
        case PCRE2_ERROR_DFA_WSSIZE:
            return RegexError::DfaWssize;
        case PCRE2_ERROR_DFA_RECURSE:
            return RegexError::DfaRecurse;
        case PCRE2_ERROR_DEPTHLIMIT:
            return RegexError::RecursionLimit;
        default:
            return RegexError::Unknown;
    }
}

}  // namespace

const char* RegexErrorText(RegexError error) {
    switch (error) {
        case RegexError::None:
            return "";
        case RegexError::NoMatch:
            return "No match";
        case RegexError::Null:
            return "Null";
        case RegexError::BadOption:
            return "Bad option";
        case RegexError::BadMagic:
            return "Bad magic";
        case RegexError::UnknownOpcode:
            return "Unknown Opcode";
        case RegexError::NoMemory:
            return "No Memory";
        case RegexError::NoSubstring:
            return "No Substring";
        case RegexError::MatchLimit:
            return "Match Limit";
        case RegexError::Callout:
            return "Callout";
        case RegexError::BadUtf8:
            return "Bad UTF8";
        case RegexError::BadUtf8Offset:
            return "Bad UTF8 Offset";
        case RegexError::Partial:
            return "Partial";
        case RegexError::BadPartial:
            return "Bad Partial";
        case RegexError::Internal:
            return "Internal";
        case RegexError::BadCount:
            return "Bad Count";
        case RegexError::DfaUitem:
            return "Dfa Uitem";
        case RegexError::DfaUcond:
            return "Dfa Ucond";
        case RegexError::DfaUmlimit:
            return "Dfa Umlimit";
        case RegexError::DfaWssize:
            return "Dfa Wssize";
        case RegexError::DfaRecurse:
            return "Dfa Recurse";
        case RegexError::RecursionLimit:
            return "Recursion Limit";
        case RegexError::NullWsLimit:
            return "Null Ws Limit";
        case RegexError::BadNewline:
            return "Bad Newline";
        case RegexError::Unknown:
            break;
    }
    return "Unknown PCRE error";
}

Regex::Regex(const String& pattern, unsigned options) : pattern_(pattern) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.Data()), pattern.Length(),
                          MapOptions(options, kCompileOptions), &code, &offset, nullptr);
    if (code_) return;
    PCRE2_UCHAR message[256];
    if (pcre2_get_error_message(code, message, sizeof message) < 0) message[0] = 0;
    error_message_ = reinterpret_cast<const char*>(message);
    error_code_ = code;
    error_offset_ = static_cast<int>(offset);
}

Regex::Regex(Regex&& other) noexcept
    : pattern_(std::move(other.pattern_)),
      code_(std::exchange(other.code_, nullptr)),
      error_message_(std::move(other.error_message_)),
      error_code_(other.error_code_),
      error_offset_(other.error_offset_) {}

Regex& Regex::operator=(Regex&& other) noexcept {
    if (this != &other) {
        pcre2_code_free(code_);
        pattern_ = std::move(other.pattern_);
        code_ = std::exchange(other.code_, nullptr);
        error_message_ = std::move(other.error_message_);
        error_code_ = other.error_code_;
        error_offset_ = other.error_offset_;
    }
    return *this;
}

Regex::~Regex() { pcre2_code_free(code_); }

namespace {

int InfoInt(const pcre2_code* code, uint32_t what) {
    uint32_t value = 0;
    if (!code || pcre2_pattern_info(code, what, &value) != 0) return -1;
    return static_cast<int>(value);
}

}  // namespace

int Regex::CaptureCount() const { return InfoInt(code_, PCRE2_INFO_CAPTURECOUNT); }

int Regex::NameEntrySize() const { return InfoInt(code_, PCRE2_INFO_NAMEENTRYSIZE); }

int Regex::NameCount() const { return InfoInt(code_, PCRE2_INFO_NAMECOUNT); }

const unsigned char* Regex::NameTable() const {
    PCRE2_SPTR table = nullptr;
    if (!code_ || pcre2_pattern_info(code_, PCRE2_INFO_NAMETABLE, &table) != 0) return nullptr;
    return table;
}

std::optional<int> Regex::GroupNumber(const char* name) const {
    if (!code_ || !name) return std::nullopt;
    int number = pcre2_substring_number_from_name(code_, reinterpret_cast<PCRE2_SPTR>(name));
    if (number < 0) return std::nullopt;
    return number;
}

std::optional<StringList> Regex::GroupNames() const {
    const unsigned char* table = NameTable();
    int size = NameEntrySize(), count = NameCount();
    if (!code_ || size < 0 || count < 0) return std::nullopt;
    StringList names;
    for (int i = 0; i < count && table; ++i)
        names.Add(String(reinterpret_cast<const char*>(table + i * size + 2)));
    return names;
}

RegexMatch::RegexMatch(const Regex& regex, const String& subject, unsigned options) : subject_(subject) {
    capture_count_ = regex.CaptureCount();
    if (capture_count_ < 0) return;
    pcre2_match_data* data = pcre2_match_data_create(capture_count_ + 1, nullptr);
    if (!data) {
        error_ = RegexError::NoMemory;
        error_text_ = RegexErrorText(error_);
        return;
    }
    int rc = pcre2_match(regex.code_, reinterpret_cast<PCRE2_SPTR>(subject.Data()), subject.Length(), 0,
                         MapOptions(options, kMatchOptions), data, nullptr);
    if (rc == 0) rc = capture_count_ + 1;
    if (rc > 0) {
        match_count_ = rc;
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        offsets_.assign(2 * rc, -1);
        for (int i = 0; i < 2 * rc; ++i)
            if (vector[i] != PCRE2_UNSET) offsets_[i] = static_cast<int>(vector[i]);
    } else {
        error_ = FromPcreResult(rc);
        error_text_ = RegexErrorText(error_);
    }
    pcre2_match_data_free(data);
}

int RegexMatch::GroupStart(int n) const noexcept {
    if (n < 0 || n >= match_count_) return -1;
    int start = offsets_[2 * n], end = offsets_[2 * n + 1];
    return start >= 0 && end >= start ? start : -1;
}

int RegexMatch::GroupEnd(int n) const noexcept { return GroupStart(n) < 0 ? -1 : offsets_[2 * n + 1]; }

String RegexMatch::Group(int n) const {
    int start = GroupStart(n);
    if (start < 0) return String();
    return subject_.Mid(start, GroupEnd(n) - start);
}

String RegexMatch::Expand(std::string_view replacement) const {
    String result;
    for (size_t i = 0; i < replacement.size(); ++i) {
        char c = replacement[i];
        if ((c != '$' && c != '\\') || i + 1 >= replacement.size()) {
            result.AppendChar(c);
            continue;
        }
        char d = replacement[++i];
        if (d >= '0' && d <= '9' && d - '0' <= capture_count_) {
            String group = Group(d - '0');
            result.AppendBytes(group.Data(), static_cast<int>(strnlen(group.Data(), group.Length())));
        } else {
            result.AppendChar(c);
            result.AppendChar(d);
        }
    }
    return result;
}
