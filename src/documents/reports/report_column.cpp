/*
 * Formats a report value as a column of fixed width, following a short format text: a kind letter,
 * an optional alignment after a colon, and parameters that each follow a dot. FormatReportColumn
 * parses the text with ParseFormat, has ValueText convert and write the value, then pads or cuts
 * it to the width. ReportKindOf and ReportFieldKind read just the kind letter, to tell callers
 * which type of value the format works with. The money formatter is shared by all columns.
 */
#include "documents/reports/report_column.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "foundation/time/calendar.h"

namespace {

constexpr int kMaxColumnText = 63;
constexpr int kSecondsPerDay = 86400;
constexpr int kWidthForDays = 7;

ReportMoneyFormatter money_formatter;

// The parameters are views into the format text, which must outlive this object.
struct ColumnFormat {
    char kind = 0;
    bool right = false;
    std::vector<std::string_view> parameters;
};

// "L:R.1.Open.Closed" gives kind L, aligned right, with parameters "1", "Open" and "Closed".
// Without an alignment letter, C and T go left and the other kinds right.
ColumnFormat ParseFormat(std::string_view format) {
    ColumnFormat parsed;
    if (format.empty()) return parsed;
    parsed.kind = static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
    parsed.right = parsed.kind != 'C' && parsed.kind != 'T';
    size_t at = 1;
    if (at < format.size() && format[at] == ':') {
        if (at + 1 < format.size()) {
            const char align = static_cast<char>(std::toupper(static_cast<unsigned char>(format[at + 1])));
            if (align == 'L') parsed.right = false;
            if (align == 'R') parsed.right = true;
        }
        at += 2;
    }
    while (at < format.size()) {
        if (format[at] != '.') {
            ++at;
            continue;
        }
        const size_t start = at + 1;
        size_t end = format.find('.', start);
        if (end == std::string_view::npos) end = format.size();
        parsed.parameters.push_back(format.substr(start, end - start));
        // Stops on the next dot and not after it, so that this dot opens the following parameter;
        // two dots in a row give an empty one.
        at = end;
    }
    return parsed;
}

double NumberOf(const FieldValue& value) { return ConvertValue(value, ValueKind::Double).Double(); }
int IntegerOf(const FieldValue& value) { return ConvertValue(value, ValueKind::Integer).Integer(); }

String HoursText(int seconds, int width) {
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    // Days appear once the time exceeds 24 hours and the column has room: 93600 seconds print as
    // "1-2:00" in width 7 but "26:00" in width 5. Exactly 86400 stays "24:00".
    if (width >= kWidthForDays && seconds >= kSecondsPerDay + 1)
        return String::Format("%d-%d:%02d", seconds / kSecondsPerDay, hours % 24, minutes);
    return String::Format("%d:%02d", hours, minutes);
}

String LabelText(int value, const std::vector<std::string_view>& parameters) {
    if (!parameters.empty()) {
        const long base = String(parameters[0]).ToInt();
        // The first parameter is the value of the first label. With "1", "Open" and "Closed", last
        // is 1 + 3 - 2 = 2, so 2 gives "Closed" and 3 prints as a number.
        const long last = base + static_cast<long>(parameters.size()) - 2;
        if (value >= base && value <= last) return String(parameters[static_cast<size_t>(value - base + 1)]);
    }
    return String::Format("%d", value);
}

String ValueText(const FieldValue& value, const ColumnFormat& format, int width) {
    switch (format.kind) {
        case 'C':
        case 'T': {
            const String text = ConvertValue(value, ValueKind::Text).Text();
            return text.Length() > kMaxColumnText ? String(text.View().substr(0, kMaxColumnText)) : text;
        }
        case 'D':
            return FormatDate(IntegerOf(value));
        case 'F': {
            int decimals = 2;
            if (!format.parameters.empty() && !format.parameters[0].empty() &&
                std::isdigit(static_cast<unsigned char>(format.parameters[0][0])))
                decimals = format.parameters[0][0] - '0';
            return FormatFixed(NumberOf(value), decimals);
        }
        case 'H':
            return HoursText(IntegerOf(value), width);
        case 'I':
            return String::Format("%d", IntegerOf(value));
        case 'L':
            return LabelText(IntegerOf(value), format.parameters);
        case 'M':
            return money_formatter ? money_formatter(NumberOf(value)) : FormatMoney(NumberOf(value));
        default:
            return String();
    }
}

}  // namespace

ReportValueKind ReportKindOf(std::string_view format) {
    const char kind =
        format.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
    if (kind == 'F' || kind == 'M') return ReportValueKind::Number;
    if (kind == 'T' || kind == 'C') return ReportValueKind::Text;
    // The remaining letters, and an empty format, count as whole numbers.
    return ReportValueKind::Integer;
}

ValueKind ReportFieldKind(std::string_view format) {
    const char kind =
        format.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
    // Dates are whole numbers to ReportKindOf, so they have to be picked out before it is asked.
    if (kind == 'D') return ValueKind::Day;
    switch (ReportKindOf(format)) {
        case ReportValueKind::Number:
            return ValueKind::Double;
        case ReportValueKind::Text:
            return ValueKind::Text;
        case ReportValueKind::Integer:
            break;
    }
    return ValueKind::Integer;
}

String FormatReportColumn(const FieldValue& value, std::string_view format, int width) {
    width = std::clamp(width, 0, kMaxReportColumn);
    const ColumnFormat parsed = ParseFormat(format);
    // strchr also finds the closing zero of the string, so kind 0 needs its own test. An unknown
    // kind gives an empty string, while S passes and gives a column of blanks.
    if (!std::strchr("CTDFHILMS", parsed.kind) || parsed.kind == 0) return String();
    const String text = ValueText(value, parsed, width);
    std::string column(static_cast<size_t>(width), ' ');
    const size_t length = std::min(static_cast<size_t>(text.Length()), column.size());
    // With width 6, "12.50" aligned right starts at 6 - 5 = 1. A longer text starts at 0 and loses
    // its end, whichever way it is aligned.
    const size_t start = parsed.right ? column.size() - length : 0;
    column.replace(start, length, text.View().substr(0, length));
    return String(std::string_view(column));
}

// Takes effect for later M columns; an empty formatter brings back FormatMoney.
void SetReportMoneyFormatter(ReportMoneyFormatter formatter) { money_formatter = std::move(formatter); }
