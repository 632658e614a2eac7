#include "data/files/line_format.h"

#include "data/tables/record_bytes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "foundation/time/calendar.h"

namespace {

// Base-128 digits start at ':' so that they never read as a decimal number.
constexpr int kDigitBase = 58;
constexpr double kZeroMagnitude = 1e-6;
constexpr int kMaxNumberText = 400;

int32_t ClampToInt(long long value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

DayNumber LastDay() { return DateToDay(2099, 12, 31); }

// Right-aligns text in width characters; false when it is longer.
bool RightAligned(const char* text, int length, int width, char* out) {
    if (length > width) return false;
    std::memset(out, ' ', width - length);
    std::memcpy(out + width - length, text, length);
    return true;
}

// The text printf's "%lld" gives, without its format parsing; a zero follows it.
int DecimalText(long long value, char* buffer) {
    const std::to_chars_result end = std::to_chars(buffer, buffer + kMaxNumberText - 1, value);
    *end.ptr = '\0';
    return static_cast<int>(end.ptr - buffer);
}

// The fixed text of value with decimal digits after the point when value × 10^decimal comes out as
// a whole number below 2^53 (most prices and quantities): the product is then within half a unit of
// its last place of the exact one, far nearer than the half that rounding to decimal digits could
// turn on, so that number's digits with the point put in are the correctly rounded text. Its
// length, or 0 for a value that takes the general way.
int WholeScaledText(double value, int decimal, char* digits) {
    constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    constexpr double kExactWhole = 9007199254740992.0;  // 2^53
    if (decimal < 0 || decimal >= static_cast<int>(std::size(kPowers))) return 0;
    const double scaled = value * kPowers[decimal];
    if (!(std::fabs(scaled) < kExactWhole) || scaled != std::trunc(scaled)) return 0;
    const auto whole = static_cast<long long>(scaled);
    unsigned long long left = whole < 0 ? 0ULL - static_cast<unsigned long long>(whole) : whole;
    char reversed[24];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left > 0 || count <= decimal);
    int length = 0;
    if (whole < 0) digits[length++] = '-';
    for (int i = count - 1; i >= 0; --i) {
        if (i == decimal - 1) digits[length++] = '.';
        digits[length++] = reversed[i];
    }
    return length;
}

// The text printf's "%*.*f" gives, without its format parsing: the shortest correctly rounded fixed
// text, which is printf's own, right-aligned in width; a zero follows it.
int FixedText(double value, int width, int decimal, char* buffer) {
    if (std::fabs(value) <= kZeroMagnitude) value = 0.0;
    char digits[kMaxNumberText];
    const int whole_length = width >= 0 ? WholeScaledText(value, decimal, digits) : 0;
    const std::to_chars_result end =
        whole_length > 0 ? std::to_chars_result{digits + whole_length, std::errc()}
        : decimal >= 0 && width >= 0
            ? std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimal)
            : std::to_chars_result{nullptr, std::errc::invalid_argument};
    const int length = end.ec == std::errc() ? static_cast<int>(end.ptr - digits) : kMaxNumberText;
    const int pad = std::max(0, width - length);
    if (pad + length >= kMaxNumberText)
        return std::snprintf(buffer, kMaxNumberText, "%*.*f", width, decimal, value);
    std::memset(buffer, ' ', pad);
    std::memcpy(buffer + pad, digits, length);
    buffer[pad + length] = '\0';
    return pad + length;
}

// Writes the number in exactly count decimal digits, zeros in front.
void WriteDigits(int value, int count, char* out) {
    for (int i = count - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

// Whether a non-negative value has room for width base-128 digits.
bool FitsBase128(int32_t value, int width) {
    return value >= 0 && (width >= 5 || value < (1 << (7 * width)));
}

DayNumber ReadDate(const char* text, int width) {
    auto number = [text](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    int year, month, day;
    if (width >= 10 && text[5] == '/') {
        month = number(0, 2), day = number(3, 2), year = number(6, 4);
    } else if (width >= 10 && text[4] == '-') {
        year = number(0, 4), month = number(5, 2), day = number(8, 2);
    } else {
        return ClampToInt(std::strtoll(text, nullptr, 10));
    }
    if (year < 1901 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year)) return 0;
    return DateToDay(year, month, day);
}

int32_t ReadExtended(const char* text) {
    auto first = static_cast<unsigned char>(text[0]);
    if (first <= '9') return ClampToInt(std::strtoll(text, nullptr, 10));
    int64_t value = first - kDigitBase;
    for (const char* at = text + 1; *at; ++at) {
        auto c = static_cast<unsigned char>(*at);
        if (c > '9') value = (value << 7) + (c - kDigitBase);
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// Whether the decimal text of the integer, as DecimalText writes it, takes at most width characters;
// answered by its magnitude.
bool DecimalFits(long long value, int width) {
    static constexpr long long kPowers[] = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000, 100000000000};
    if (width >= static_cast<int>(std::size(kPowers))) return true;  // every int32 fits in 11
    if (value >= 0) return width > 0 && value < kPowers[width];
    return width > 1 && -value < kPowers[width - 1];
}

// Whether FixedText surely keeps the double within width: its integer digits, a sign, the point and
// the decimals have room even when rounding adds a digit. Otherwise the text itself must be made.
bool FixedSurelyFits(double value, int width, int decimal) {
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    if (decimal < 0 || width < 0) return false;
    const int digits = width - 1 - (decimal > 0 ? decimal + 1 : 0);
    if (digits < 1) return false;
    const int room = std::min(digits, static_cast<int>(std::size(kPowers)) - 1);
    return std::fabs(value) < kPowers[room] - 1;
}

}  // namespace

LineFormat::LineFormat(const TableDef& def) : record_size_(def.RecordSize()) {
    for (int i = 0; i < def.FieldCount(); ++i) {
        const FieldDef& field = *def.FieldAt(i);
        if (!field.IsStored()) continue;
        int width = field.TextWidth();
        fields_.push_back(
            {i, field.type, field.memory_type, field.offset, line_length_, width, field.size, field.decimal});
        line_length_ += width;
    }
}

bool LineFormat::Fits(const StoredField& field, const uint8_t* record) const {
    char text[kMaxNumberText];
    switch (field.type) {
        case FieldType::Text:
        case FieldType::Logical:
        case FieldType::Calculated:
            return true;
        case FieldType::Date: {
            int32_t day = IntAt(record, field.offset);
            return day >= 0 && day <= LastDay();
        }
        case FieldType::Extended: {
            int32_t value = IntAt(record, field.offset);
            return DecimalFits(value, field.width) || FitsBase128(value, field.width);
        }
        default:
            break;
    }
    if (field.memory_type == MemoryType::Double) {
        double value = DoubleAt(record, field.offset);
        if (!std::isfinite(value)) return false;
        return FixedSurelyFits(value, field.width, field.decimal) ||
               FixedText(value, field.width, field.decimal, text) <= field.width;
    }
    return DecimalFits(IntAt(record, field.offset), field.width);
}

void LineFormat::WriteField(const StoredField& field, const uint8_t* record, char* out) const {
    char text[kMaxNumberText];
    const int width = field.width;
    switch (field.type) {
        case FieldType::Text: {
            const char* value = reinterpret_cast<const char*>(record + field.offset);
            int length = static_cast<int>(strnlen(value, std::min(field.size + 1, width)));
            length = std::min(length, width);
            for (int i = 0; i < length; ++i) out[i] = value[i] == '\r' || value[i] == '\n' ? ' ' : value[i];
            std::memset(out + length, ' ', width - length);
            return;
        }
        case FieldType::Logical:
            out[0] = IntAt(record, field.offset) != 0 ? 'T' : 'F';
            return;
        case FieldType::Calculated:
            return;
        default:
            break;
    }
    if (field.memory_type == MemoryType::Double && field.type != FieldType::Date &&
        field.type != FieldType::Extended) {
        // The text that tells whether the value fits is the text written.
        const double value = DoubleAt(record, field.offset);
        const int length = std::isfinite(value) ? FixedText(value, width, field.decimal, text) : width + 1;
        if (!RightAligned(text, length, width, out)) std::memset(out, '*', width);
        return;
    }
    if (field.type != FieldType::Date) {
        // An integer: its decimal text when that fits (the text that tells whether it fits is the
        // text written), else base-128 digits for an extended one that fits them.
        int32_t value = IntAt(record, field.offset);
        if (RightAligned(text, DecimalText(value, text), width, out)) return;
        if (field.type != FieldType::Extended || !FitsBase128(value, width)) {
            std::memset(out, '*', width);
            return;
        }
        // Extended integer too wide for its decimal text: base-128 digits, most significant first.
        for (int i = 0; i < width; ++i) {
            int shift = 7 * (width - 1 - i);
            int group = shift >= 31 ? 0 : (value >> shift) & 127;
            out[i] = static_cast<char>(kDigitBase + group);
        }
        return;
    }
    // A date.
    if (!Fits(field, record)) {
        std::memset(out, '*', width);
        return;
    }
    PackedDate date = DayToDate(IntAt(record, field.offset));
    if (date.Year() > 9999 || date.Month() > 99 || date.Day() > 99) {
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.Month(), date.Day(), date.Year());
        std::memcpy(out, text, 10);
        return;
    }
    WriteDigits(date.Month(), 2, out);
    out[2] = '/';
    WriteDigits(date.Day(), 2, out + 3);
    out[5] = '/';
    WriteDigits(date.Year(), 4, out + 6);
}

void LineFormat::AppendLine(const void* record, String& out) const {
    int start = out.Length();
    out.Resize(start + line_length_ + 2);
    char* line = out.Buffer() + start;
    for (const StoredField& field : fields_)
        WriteField(field, static_cast<const uint8_t*>(record), line + field.position);
    line[line_length_] = '\r';
    line[line_length_ + 1] = '\n';
}

String LineFormat::Line(const void* record) const {
    String line;
    AppendLine(record, line);
    return line;
}

bool LineFormat::SameLine(const void* a, const void* b) const { return Line(a) == Line(b); }

std::optional<int> LineFormat::FieldThatDoesNotFit(const void* record) const {
    for (const StoredField& field : fields_)
        if (!Fits(field, static_cast<const uint8_t*>(record))) return field.index;
    return std::nullopt;
}

void LineFormat::ReadField(const StoredField& field, const char* text, uint8_t* record) const {
    switch (field.type) {
        case FieldType::Text: {
            int length = static_cast<int>(strnlen(text, field.width));
            while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
            length = std::min(length, field.size);
            std::memcpy(record + field.offset, text, length);
            return;
        }
        case FieldType::Date:
            PutInt(record, field.offset, ReadDate(text, field.width));
            return;
        case FieldType::Extended:
            PutInt(record, field.offset, ReadExtended(text));
            return;
        case FieldType::Logical:
            PutInt(record, field.offset, std::toupper(static_cast<unsigned char>(text[0])) == 'T');
            return;
        case FieldType::Calculated:
            return;
        default:
            break;
    }
    if (field.memory_type == MemoryType::Double) {
        while (*text != '\0' && static_cast<unsigned char>(*text) < '!') ++text;
        double value = *text == '\0' || std::isalpha(static_cast<unsigned char>(*text))
                           ? 0.0
                           : std::strtod(text, nullptr);
        PutDouble(record, field.offset, value);
        return;
    }
    PutInt(record, field.offset, ClampToInt(std::strtoll(text, nullptr, 10)));
}

void LineFormat::ReadLine(std::string_view line, void* record) const {
    auto* bytes = static_cast<uint8_t*>(record);
    std::memset(bytes, 0, record_size_);
    // One NUL-filled copy of the line: each field is cut at its end in place for reading.
    char buffer[kMaxLineBytes + 2];
    int length = std::min<int>(static_cast<int>(line.size()), std::min(line_length_, kMaxLineBytes));
    std::memcpy(buffer, line.data(), length);
    std::memset(buffer + length, 0, std::min(line_length_, kMaxLineBytes) + 1 - length);
    for (const StoredField& field : fields_) {
        if (field.position + field.width > kMaxLineBytes) break;
        char* text = buffer + field.position;
        char saved = text[field.width];
        text[field.width] = '\0';
        ReadField(field, text, bytes);
        text[field.width] = saved;
    }
}
