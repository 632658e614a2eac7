/*
 * Implements the JSON value handle, its writer and a recursive-descent parser. Writes go through
 * SetKind, which decides whether a change of kind is allowed, and then through Writable, which
 * detaches a shared node before it is touched. Scalars live only as text, so the typed setters
 * format into that text and the typed getters parse it again on each call. Parse builds values
 * bottom up from tokens that also carry the punctuation after them, and ToText walks the finished
 * tree the other way.
 */
#include "foundation/json/json_value.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

// The kind tells which one of the three payload fields is in use. Copying a node copies its
// vectors of handles, not the nodes behind them, which is what makes a private copy one level
// deep.
struct JsonValue::Node {
    JsonKind kind = JsonKind::Null;
    std::vector<JsonMember> members;  // object
    std::vector<JsonValue> elements;  // array
    std::optional<String> text;       // scalars, once a text is stored

    // An empty object or array has no payload and may therefore still become any other kind. A
    // stored text counts even when it is "".
    bool HasPayload() const { return !members.empty() || !elements.empty() || text.has_value(); }
};

namespace {

bool IsScalar(JsonKind kind) {
    return kind == JsonKind::String || kind == JsonKind::Boolean || kind == JsonKind::Number;
}

// Text() returns a reference, so the empty result needs an object that outlives the call.
const String& EmptyText() {
    static const String empty;
    return empty;
}

}  // namespace

// The result can be dropped in these constructors: a new handle has no payload, so SetKind cannot
// refuse.
JsonValue::JsonValue(int value) { (void)SetInt(value); }
JsonValue::JsonValue(int64_t value) { (void)SetInt64(value); }
JsonValue::JsonValue(uint64_t value) { (void)SetUInt64(value); }
JsonValue::JsonValue(double value) { (void)SetDouble(value); }
JsonValue::JsonValue(const String& text) { (void)SetText(text.CStr(), JsonKind::String); }
JsonValue::JsonValue(int value, bool as_bool) {
    if (as_bool)
        (void)SetBool(value != 0);
    else
        (void)SetInt(value);
}
JsonValue::JsonValue(const char* text, JsonKind kind) { (void)SetText(text, kind); }

JsonValue JsonValue::Object(std::span<const JsonMember> members) {
    JsonValue value;
    (void)value.SetKind(JsonKind::Object);
    // The reference stays good for the whole loop because value is the node's only handle and
    // nothing here detaches or resets it.
    Node& node = value.Writable();
    // By name, so that building an object of many members stays linear.
    std::unordered_map<std::string_view, size_t> index;
    // The map's keys are views into the names of the caller's span, not into node.members, so they
    // do not depend on where the new vector keeps its strings.
    node.members.reserve(members.size());
    for (const JsonMember& member : members) {
        // The current size is the position the member will get if the name is new. For a=1, b=2,
        // a=3 the third step finds position 0 and overwrites it, giving a=3, b=2.
        auto [at, added] = index.try_emplace(member.name.View(), node.members.size());
        if (added)
            node.members.push_back(member);
        else
            node.members[at->second].value = member.value;
    }
    return value;
}

JsonValue JsonValue::Array(std::span<const JsonValue> values) {
    JsonValue value;
    (void)value.SetKind(JsonKind::Array);
    for (const JsonValue& element : values) (void)value.Append(element);
    return value;
}

JsonKind JsonValue::Kind() const { return node_ ? node_->kind : JsonKind::Null; }

// A null handle gets a fresh node of kind Null, so that Writable has something to return. A use
// count of 1 means no other handle can see the change, and the copy is skipped.
void JsonValue::MakePrivate() {
    if (!node_)
        node_ = std::make_shared<Node>();
    else if (node_.use_count() != 1)
        node_ = std::make_shared<Node>(*node_);
}

// Every change of a node has to go through here; writing through node_ directly would show up in
// the other handles that share it. Take the reference anew after anything that may reset or detach
// the handle.
JsonValue::Node& JsonValue::Writable() {
    MakePrivate();
    return *node_;
}

// Decides for all setters whether the value may take the new kind. Null is always accepted and
// only lets go of this handle's node, so other handles keep their content.
bool JsonValue::SetKind(JsonKind kind) {
    if (kind == JsonKind::Null) {
        node_.reset();
        return true;
    }
    JsonKind current = Kind();
    // With a payload present, only the same kind or a scalar-to-scalar change passes. The number
    // "12" may become a string, while an array with one element refuses to become an object. The
    // check comes before Writable, so a refusal does not even detach the node.
    if (node_ && node_->HasPayload() && current != kind && current != JsonKind::Null &&
        !(IsScalar(current) && IsScalar(kind)))
        return false;
    Writable().kind = kind;
    return true;
}

// A null text turns the value into JSON null whatever it held before, because SetKind accepts Null
// unconditionally. The kind is checked first, so a refused call leaves the old text in place.
bool JsonValue::SetText(const char* text, JsonKind kind) {
    if (!SetKind(text ? kind : JsonKind::Null)) return false;
    if (text) Writable().text = String(text);
    return true;
}

// The words written here are the ones AsBool compares with and AppendText emits unquoted, so they
// must stay valid JSON literals.
bool JsonValue::SetBool(bool flag) { return SetText(flag ? "true" : "false", JsonKind::Boolean); }
bool JsonValue::SetInt(int value) { return SetText(String::Format("%d", value).CStr(), JsonKind::Number); }
bool JsonValue::SetUInt(unsigned value) {
    return SetText(String::Format("%u", value).CStr(), JsonKind::Number);
}
bool JsonValue::SetInt64(int64_t value) {
    return SetText(String::Format("%" PRId64, value).CStr(), JsonKind::Number);
}
bool JsonValue::SetUInt64(uint64_t value) {
    return SetText(String::Format("%" PRIu64, value).CStr(), JsonKind::Number);
}
bool JsonValue::SetDouble(double value) {
    return SetText(String::Format("%.4f", value).CStr(), JsonKind::Number);
}
// Unlike SetText, a null pointer gives an empty string here, not the JSON null.
bool JsonValue::SetString(const char* text) { return SetText(text ? text : "", JsonKind::String); }

// Searches the members one by one, so adding n members this way takes quadratic time; Object()
// with a whole list avoids that. On a null handle the call creates the object.
bool JsonValue::SetMember(const String& name, const JsonValue& value) {
    if (!SetKind(JsonKind::Object)) return false;
    Node& node = Writable();
    for (JsonMember& member : node.members) {
        if (member.name == name) {
            member.value = value;
            return true;
        }
    }
    node.members.push_back({name, value});
    return true;
}

// A null handle becomes an array on the first call. While this is the only handle to the node,
// repeated calls add in place without copying the elements already there.
bool JsonValue::Append(const JsonValue& value) {
    if (!SetKind(JsonKind::Array)) return false;
    Writable().elements.push_back(value);
    return true;
}

// A non-null kind implies a node, so node_ can be followed in both cases; a null handle ends in
// the default branch.
int JsonValue::Count() const {
    switch (Kind()) {
        case JsonKind::Object:
            return static_cast<int>(node_->members.size());
        case JsonKind::Array:
            return static_cast<int>(node_->elements.size());
        default:
            return 0;
    }
}

// The pointer leads into the node's own vector, so nothing is copied. The typed Member readers
// below build on this and use the fallback only when the name is absent; a member of another kind
// yields its accessor's result instead, such as 0 from MemberInt for an array.
const JsonMember* JsonValue::FindMember(std::string_view name) const {
    if (Kind() != JsonKind::Object) return nullptr;
    for (const JsonMember& member : node_->members)
        if (member.name == name) return &member;
    return nullptr;
}

// The result is a handle sharing the member's node. Changing it detaches it first, so the change
// reaches this object only after a SetMember.
std::optional<JsonValue> JsonValue::GetMember(std::string_view name) const {
    const JsonMember* member = FindMember(name);
    if (!member) return std::nullopt;
    return member->value;
}

std::optional<JsonMember> JsonValue::GetMemberAt(int index) const {
    // The kind is tested as well as the range because Count() is also non-zero for arrays, whose
    // members vector is empty.
    if (Kind() != JsonKind::Object || index < 0 || index >= Count()) return std::nullopt;
    return node_->members[index];
}

std::optional<JsonValue> JsonValue::GetElement(int index) const {
    if (Kind() != JsonKind::Array || index < 0 || index >= Count()) return std::nullopt;
    return node_->elements[index];
}

// Covers a scalar kind that was set without a text, which reads as "". The accessors below rely on
// this and need no null check of their own.
const String& JsonValue::Text() const {
    if (!IsScalar(Kind()) || !node_->text) return EmptyText();
    return *node_->text;
}

// Only the exact text "true" counts, so the number 1 reads as false.
bool JsonValue::AsBool() const { return Text() == "true"; }

int JsonValue::AsInt() const {
    if (!IsScalar(Kind())) return 0;
    // Base 0 lets the text choose its base: a stored string "0x1F" reads as 31. Reading stops at
    // the first character that does not fit, so "3.7500" gives 3.
    return static_cast<int>(std::strtol(Text().CStr(), nullptr, 0));
}

// This and the 64-bit readers below take the leading decimal digits and give 0 when there are
// none, which covers the empty text of non-scalars.
unsigned JsonValue::AsUInt() const {
    unsigned value = 0;
    return std::sscanf(Text().CStr(), "%u", &value) == 1 ? value : 0;
}

int64_t JsonValue::AsInt64() const {
    int64_t value = 0;
    return std::sscanf(Text().CStr(), "%" SCNd64, &value) == 1 ? value : 0;
}

uint64_t JsonValue::AsUInt64() const {
    uint64_t value = 0;
    return std::sscanf(Text().CStr(), "%" SCNu64, &value) == 1 ? value : 0;
}

double JsonValue::AsDouble() const { return std::strtod(Text().CStr(), nullptr); }

namespace {

// Digits of a number without '.', or -1 for anything else.
int IntegerDigits(JsonKind kind, const String& text) {
    if (kind != JsonKind::Number || text.Find(".") >= 0) return -1;
    return text.Length() - (text.StartsWith("-") ? 1 : 0);
}

}  // namespace

// The test counts digits and does not compare values, so it stays on the cautious side: 999999999
// passes, while 2147483647 has ten digits and does not, although it would fit.
bool JsonValue::IsInt32() const {
    int digits = IntegerDigits(Kind(), Text());
    return digits >= 0 && digits < 10;
}

bool JsonValue::IsInt64() const {
    int digits = IntegerDigits(Kind(), Text());
    return digits >= 0 && digits < 20;
}

bool JsonValue::IsUInt64Size() const { return IntegerDigits(Kind(), Text()) >= 0 && Text().Length() == 20; }

// An existing member wins over the fallback even when it is null or not numeric; MemberInt then
// returns 0.
int JsonValue::MemberInt(std::string_view name, int fallback) const {
    const JsonMember* member = FindMember(name);
    return member ? member->value.AsInt() : fallback;
}
unsigned JsonValue::MemberUInt(std::string_view name, unsigned fallback) const {
    const JsonMember* member = FindMember(name);
    return member ? member->value.AsUInt() : fallback;
}
int64_t JsonValue::MemberInt64(std::string_view name, int64_t fallback) const {
    const JsonMember* member = FindMember(name);
    return member ? member->value.AsInt64() : fallback;
}
uint64_t JsonValue::MemberUInt64(std::string_view name, uint64_t fallback) const {
    const JsonMember* member = FindMember(name);
    return member ? member->value.AsUInt64() : fallback;
}
double JsonValue::MemberDouble(std::string_view name, double fallback) const {
    const JsonMember* member = FindMember(name);
    return member ? member->value.AsDouble() : fallback;
}
String JsonValue::MemberText(std::string_view name, const String& fallback) const {
    const JsonMember* member = FindMember(name);
    return member ? member->value.Text() : fallback;
}
bool JsonValue::MemberBool(std::string_view name, bool fallback) const {
    const JsonMember* member = FindMember(name);
    return member ? member->value.AsBool() : fallback;
}
bool JsonValue::MemberIsNull(std::string_view name, bool fallback) const {
    const JsonMember* member = FindMember(name);
    return member ? member->value.IsNull() : fallback;
}

// ---- Writing ----

namespace {

// Quotes and escapes a name or string. Bytes below 32 are always escaped, so that the text is
// valid JSON; bytes above 127 pass unchanged.
void AppendQuoted(String& out, const String& text) {
    out.AppendChar('"');
    int run = 0;  // start of the bytes not yet copied
    for (int i = 0; i < text.Length(); ++i) {
        // Taken as unsigned so that bytes above 127 do not turn negative and fall under the test
        // for control characters.
        unsigned char c = text.Byte(i);
        if (c >= 32 && c != '\\' && c != '"') continue;
        // Copies the plain stretch before the special character in one go. For a"b the quote at
        // index 1 flushes "a" and moves run to 2, and the call after the loop adds "b".
        out.AppendBytes(text.Data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '\\':
                out.AppendText("\\\\");
                break;
            case '"':
                out.AppendText("\\\"");
                break;
            case '\n':
                out.AppendText("\\n");
                break;
            case '\r':
                out.AppendText("\\r");
                break;
            case '\t':
                out.AppendText("\\t");
                break;
            default:
                out.AppendFormat("\\u%04x", c);
        }
    }
    out.AppendBytes(text.Data() + run, text.Length() - run);
    out.AppendChar('"');
}

}  // namespace

// Appends to one shared buffer through the whole recursion, so nested values need no temporary
// strings. Members come out in stored order.
void JsonValue::AppendText(String& out) const {
    switch (Kind()) {
        case JsonKind::Null:
            out.AppendText("null");
            break;
        case JsonKind::Object: {
            out.AppendChar('{');
            bool first = true;
            for (const JsonMember& member : node_->members) {
                if (!first) out.AppendChar(',');
                first = false;
                AppendQuoted(out, member.name);
                out.AppendChar(':');
                member.value.AppendText(out);
            }
            out.AppendChar('}');
            break;
        }
        case JsonKind::Array: {
            out.AppendChar('[');
            bool first = true;
            for (const JsonValue& element : node_->elements) {
                if (!first) out.AppendChar(',');
                first = false;
                element.AppendText(out);
            }
            out.AppendChar(']');
            break;
        }
        case JsonKind::String:
            AppendQuoted(out, Text());
            break;
        case JsonKind::Boolean:
        case JsonKind::Number:
            // Written without quotes or checks, so the text set for a boolean or number must
            // itself be a valid JSON literal.
            out.Append(Text());
            break;
    }
}

String JsonValue::ToText() const {
    String out;
    AppendText(out);
    return out;
}

// ---- Parsing ----

namespace {

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads tokens: a text (a decoded string or a bare word) and the punctuation character that ended
// it. The end of the input (or a NUL byte) reads as the punctuation '\0'.
class JsonReader {
  public:
    // When there is no NUL, find gives npos and substr keeps the whole text. Cutting here is what
    // lets 0 stand for the end without ambiguity. The reader only views the text, so the caller's
    // buffer must outlive it.
    explicit JsonReader(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

    // For [12, "a"] the tokens are: empty with '[', 12 with ',', and quoted a with ']'. The quoted
    // flag tells the string "true" from the literal and an empty string from no word at all.
    struct Token {
        String text;
        bool quoted = false;
        char punct = 0;
    };

    // Skips white space and takes the next character as punctuation.
    char NextPunct() {
        while (pos_ < text_.size() && IsJsonSpace(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return 0;
        return text_[pos_++];
    }

    // Peeks at the next non-white character without taking it.
    char PeekPunct() {
        size_t saved = pos_;
        char c = NextPunct();
        pos_ = saved;
        return c;
    }

    // Returns nullopt only for a broken string. Whether the word and the punctuation make sense is
    // left to the parse functions, so after a string any character at all may come back as punct.
    std::optional<Token> NextToken() {
        while (pos_ < text_.size() && IsJsonSpace(text_[pos_])) ++pos_;
        Token token;
        if (pos_ < text_.size() && text_[pos_] == '"') {
            ++pos_;
            if (!ReadString(token.text)) return std::nullopt;
            token.quoted = true;
            token.punct = NextPunct();
            return token;
        }
        size_t start = pos_;
        // The quote is among the enders, so ab"c" yields the word ab with '"' as punctuation,
        // which no caller accepts.
        constexpr std::string_view kEnders = "\"[]{},:";
        while (pos_ < text_.size() && kEnders.find(text_[pos_]) == std::string_view::npos) ++pos_;
        std::string_view word = text_.substr(start, pos_ - start);
        while (!word.empty() && static_cast<unsigned char>(word.front()) <= ' ') word.remove_prefix(1);
        while (!word.empty() && static_cast<unsigned char>(word.back()) <= ' ') word.remove_suffix(1);
        token.text = String(word);
        token.punct = pos_ < text_.size() ? text_[pos_++] : 0;
        return token;
    }

  private:
    static int HexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::optional<uint32_t> ReadHex4() {
        // pos_ never passes the end, so the subtraction cannot wrap around. It moves on only after
        // all four digits have proved valid.
        if (text_.size() - pos_ < 4) return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            int digit = HexValue(text_[pos_ + i]);
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        pos_ += 4;
        return value;
    }

    // After "\u": one code point, a surrogate pair taken together; a lone surrogate is an error.
    std::optional<uint32_t> ReadUnicodeEscape() {
        std::optional<uint32_t> first = ReadHex4();
        if (!first) return std::nullopt;
        if (*first >= 0xDC00 && *first <= 0xDFFF) return std::nullopt;
        if (*first < 0xD800 || *first > 0xDBFF) return first;
        if (text_.substr(pos_, 2) != "\\u") return std::nullopt;
        pos_ += 2;
        std::optional<uint32_t> second = ReadHex4();
        if (!second || *second < 0xDC00 || *second > 0xDFFF) return std::nullopt;
        // Each half carries ten bits above the 0x10000 base: D83D and DE00 give 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600.
        return 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00);
    }

    // Reads up to the closing quote; false when the string never ends or an escape is malformed.
    bool ReadString(String& out) {
        // Each round copies the plain bytes up to the next quote or backslash in one piece, then
        // handles that one character. pos_ already stands behind it when the escape is read.
        while (pos_ < text_.size()) {
            size_t stop = text_.find_first_of("\"\\", pos_);
            if (stop == std::string_view::npos) return false;
            out.Append(text_.substr(pos_, stop - pos_));
            pos_ = stop + 1;
            if (text_[stop] == '"') return true;
            if (pos_ >= text_.size()) return false;
            char e = text_[pos_++];
            switch (e) {
                case 'n':
                    out.AppendChar('\n');
                    break;
                case 'r':
                    out.AppendChar('\r');
                    break;
                case 't':
                    out.AppendChar('\t');
                    break;
                case 'b':
                    out.AppendChar('\b');
                    break;
                case 'f':
                    out.AppendChar('\f');
                    break;
                case 'u': {
                    std::optional<uint32_t> code = ReadUnicodeEscape();
                    // A NUL inside would end the text for every reader of it: the string is refused
                    // rather than kept cut short.
                    if (!code || *code == 0) return false;
                    out.AppendCodePoint(*code);
                    break;
                }
                default:
                    out.AppendChar(e);
            }
        }
        return false;
    }

    std::string_view text_;
    size_t pos_ = 0;
};

// Whether the word is a number with an exponent as JSON writes it: an optional '-', 0 or digits
// without a leading 0, optionally '.' and digits, then 'e' or 'E', an optional sign and digits.
bool IsExponentNumber(std::string_view word) {
    size_t at = 0;
    // Moves at past a run of digits and returns its length, so a result of 0 means that a required
    // digit is missing.
    auto digits = [&] {
        const size_t start = at;
        while (at < word.size() && word[at] >= '0' && word[at] <= '9') ++at;
        return at - start;
    };
    if (at < word.size() && word[at] == '-') ++at;
    const size_t integer_start = at;
    const size_t integer = digits();
    // Refuses 01e2 but lets 0e2 through, since a single 0 is a valid integer part.
    if (integer == 0 || (integer > 1 && word[integer_start] == '0')) return false;
    if (at < word.size() && word[at] == '.') {
        ++at;
        if (digits() == 0) return false;
    }
    if (at >= word.size() || (word[at] != 'e' && word[at] != 'E')) return false;
    ++at;
    if (at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
    // The whole word must be used up; 1e5x has its digits but stops one character short.
    return digits() > 0 && at == word.size();
}

// The number text of a number with an exponent: a whole number within 18 digits as an integer,
// any other as a fraction with four decimals; nullopt when it lies beyond what a double holds.
std::optional<String> ExponentNumber(const String& word) {
    const double value = std::strtod(word.CStr(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    // The bound keeps the cast to long long within range. 1.5e3 becomes "1500", 15e-1 becomes
    // "1.5000", and 1e20 takes the four-decimal form below.
    if (value == std::trunc(value) && std::fabs(value) < 1e18)
        return String::Format("%lld", static_cast<long long>(value));
    return String::Format("%.4f", value);
}

// The number text of a bare word, or nullopt when it is not a number. White space may come only
// before the first digit; a number with an exponent must be written exactly as JSON allows.
std::optional<String> ParseNumber(const String& word) {
    // Exponent numbers take a separate path because the loop below knows no letters and would
    // refuse them.
    if (word.View().find_first_of("eE") != std::string_view::npos) {
        if (!IsExponentNumber(word.View())) return std::nullopt;
        return ExponentNumber(word);
    }
    // Collects digits and the point without sign and blanks, so that its length is the digit count
    // used to pick a conversion below. The sign is put back in front afterwards.
    String digits;
    bool minus = false, point = false, seen_digit = false;
    for (int i = 0; i < word.Length(); ++i) {
        char c = word[i];
        if (c == '-') {
            if (i != 0) return std::nullopt;
            minus = true;
        } else if (c == '.') {
            if (point) return std::nullopt;
            point = true;
            digits.AppendChar(c);
        } else if (static_cast<unsigned char>(c) <= ' ') {
            if (seen_digit) return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            seen_digit = true;
            digits.AppendChar(c);
        } else {
            return std::nullopt;
        }
    }
    if (!seen_digit) return std::nullopt;
    String number = minus ? "-" + digits : digits;
    // Fractions are rounded to the stored form at once: 0.123456 is kept as "0.1235".
    if (point) return String::Format("%.4f", std::strtod(number.CStr(), nullptr));
    int count = digits.Length();
    // strtoll and strtoull set errno on overflow but do not clear it on success, so an old value
    // would look like a range error.
    errno = 0;
    // Nine digits fit even a 32-bit long, so no range check is needed. Converting and printing
    // again also drops leading zeros: 007 becomes "7".
    if (count <= 9) return String::Format("%ld", std::strtol(number.CStr(), nullptr, 10));
    if (count <= 19) {
        long long value = std::strtoll(number.CStr(), nullptr, 10);
        // Nineteen digits may or may not fit: 9223372036854775807 does, and 9223372036854775808
        // goes on to the unsigned conversion. A negative number has no such second chance.
        if (errno != ERANGE) return String::Format("%lld", value);
        if (minus) return std::nullopt;
        // Above the signed range a number is read as the unsigned one that SetUInt64 writes, so
        // that every 64-bit value reads back from its own text.
        errno = 0;
    }
    // Twenty digits fit only up to 18446744073709551615; strtoull reports anything larger. Longer
    // integers are refused, not rounded.
    if (count <= 20 && !minus) {
        unsigned long long value = std::strtoull(number.CStr(), nullptr, 10);
        if (errno == ERANGE) return std::nullopt;
        return String::Format("%llu", value);
    }
    return std::nullopt;
}

// A parsed value with the punctuation that followed it. The enclosing array or object judges that
// character: a separator, its own closing bracket, or an error. 0 stands for the end of the input.
struct Parsed {
    JsonValue value;
    char punct;
};

std::optional<Parsed> ParseValue(JsonReader& reader, int depth);

// Called when '[' has already been taken. The empty array needs the peek, because ParseValue would
// refuse a ']' with no value before it. That same refusal rejects the trailing comma in [1,].
std::optional<Parsed> ParseArray(JsonReader& reader, int depth) {
    JsonValue array;
    (void)array.SetKind(JsonKind::Array);
    if (reader.PeekPunct() == ']') {
        reader.NextPunct();
        return Parsed{array, reader.NextPunct()};
    }
    for (;;) {
        std::optional<Parsed> element = ParseValue(reader, depth + 1);
        if (!element || (element->punct != ',' && element->punct != ']')) return std::nullopt;
        (void)array.Append(element->value);
        // The ']' belonged to the last element's token, so the character after the whole array
        // still has to be fetched for the caller.
        if (element->punct == ']') return Parsed{array, reader.NextPunct()};
    }
}

// Called when '{' has already been taken. Members are gathered first and handed to Object()
// together, which settles repeated names without a search per member.
std::optional<Parsed> ParseObject(JsonReader& reader, int depth) {
    std::vector<JsonMember> members;
    if (reader.PeekPunct() == '}') {
        reader.NextPunct();
        return Parsed{JsonValue::Object(members), reader.NextPunct()};
    }
    for (;;) {
        std::optional<JsonReader::Token> name = reader.NextToken();
        // A name must be a quoted string followed by ':'. This also stops {"a":1,}, where the
        // token after the comma is an unquoted empty one ending in '}'.
        if (!name || !name->quoted || name->punct != ':') return std::nullopt;
        std::optional<Parsed> member = ParseValue(reader, depth + 1);
        if (!member || (member->punct != ',' && member->punct != '}')) return std::nullopt;
        members.push_back({name->text, member->value});
        if (member->punct == '}') return Parsed{JsonValue::Object(members), reader.NextPunct()};
    }
}

std::optional<Parsed> ParseValue(JsonReader& reader, int depth) {
    // Bounds the mutual recursion with ParseArray and ParseObject, and so the stack that hostile
    // or broken input can use. The outermost value has depth 1, and scalars count as a level too.
    if (depth > JsonValue::kMaxDepth) return std::nullopt;
    std::optional<JsonReader::Token> token = reader.NextToken();
    if (!token) return std::nullopt;
    // Must come before the tests on the text, or "" would be taken for a missing word and "null"
    // for the literal.
    if (token->quoted) return Parsed{JsonValue(token->text), token->punct};
    // With no word in front, the punctuation itself starts the value. Anything but an opening
    // bracket, including the end of the input, means that a value is missing.
    if (token->text.IsEmpty()) {
        if (token->punct == '[') return ParseArray(reader, depth);
        if (token->punct == '{') return ParseObject(reader, depth);
        return std::nullopt;
    }
    if (token->text == "true" || token->text == "false")
        return Parsed{JsonValue(token->text.CStr(), JsonKind::Boolean), token->punct};
    if (token->text == "null") return Parsed{JsonValue(), token->punct};
    std::optional<String> number = ParseNumber(token->text);
    if (!number) return std::nullopt;
    return Parsed{JsonValue(number->CStr(), JsonKind::Number), token->punct};
}

}  // namespace

std::optional<JsonValue> JsonValue::Parse(std::string_view text) {
    JsonReader reader(text);
    std::optional<Parsed> parsed = ParseValue(reader, 1);
    // Requires the end of the input right after the value, so [] x fails on the 'x' read as
    // punctuation.
    if (!parsed || parsed->punct != 0) return std::nullopt;
    return parsed->value;
}
