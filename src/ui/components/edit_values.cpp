/*
 * Holds the rules by which a field's content type limits its length and characters, and turns text
 * into an integer or a day; the functions keep no state between calls.
 */
#include "ui/components/edit_values.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr int kShortFieldChars = 127;
constexpr int kLongFieldChars = 511;
}  // namespace

int ClampMaxChars(int type, int max_chars) {
    bool short_field = type == int(EditType::WholeNumber) || type == int(EditType::Calculator) ||
                       type == int(EditType::Money);
    int limit = short_field ? kShortFieldChars : kLongFieldChars;
    return max_chars > limit ? limit : max_chars;
}

bool EditAcceptsChar(int type, unsigned char c) {
    bool digit = c >= '0' && c <= '9';
    switch (static_cast<EditType>(type)) {
        case EditType::Text:
            return c != '\t';
        case EditType::WholeNumber:
            return digit;
        case EditType::Date:
            return digit || c == '/';
        case EditType::Calculator:
        case EditType::Money:
            // strchr also finds the terminating zero of its string, so character 0 has to be ruled
            // out first.
            return digit || (c != 0 && std::strchr("*+/-=.", c) != nullptr);
        default:
            return true;
    }
}

int ParseEditInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping once past INT_MAX + 1 keeps value from overflowing however many digits follow,
        // yet lets "-2147483648" through exactly; "2147483648" is cut to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::optional<DayNumber> ParseEditDate(std::string_view text) {
    int day = 0, month = 0, year = 0;
    // sscanf stops after the third number, so text behind the year is ignored. "5/3/49" is read as
    // 2049, "5/3/50" as 1950.
    if (std::sscanf(std::string(text).c_str(), "%d/%d/%d", &day, &month, &year) != 3) return std::nullopt;
    if (year < 50)
        year += 2000;
    else if (year < 1900)
        year += 1900;
    return DateToDay(year, month, day);
}
