#include "foundation/format/money.h"

#include <cmath>

#include "foundation/format/numbers.h"

namespace {

constexpr double kZero = 1e-6;
constexpr double kLargestAmount = 9999999999.0;

std::function<void(MoneySettings&)>& Refresh() {
    static std::function<void(MoneySettings&)> refresh;
    return refresh;
}

MoneySettings& RefreshedSettings() {
    MoneySettings& settings = CurrentMoneySettings();
    if (Refresh()) Refresh()(settings);
    return settings;
}

String FormatWith(double x, const MoneyFormat& format, int min_decimals) {
    String text;
    if (!format.symbol_after && !format.symbol.IsEmpty()) {
        text.Append(format.symbol);
        if (format.space) text.AppendChar(' ');
    }

    double value = x < -kLargestAmount ? -kLargestAmount : x > kLargestAmount ? kLargestAmount : x;
    int decimals = format.decimals > min_decimals ? format.decimals : min_decimals;
    String fixed = FormatFixed(value, decimals);
    std::string_view digits = fixed.View();
    if (std::fabs(value) <= kZero && digits.starts_with('-')) digits.remove_prefix(1);

    size_t point = digits.find('.');
    std::string_view integer = digits.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);

    if (!format.group_separator) {
        text.Append(integer.empty() ? std::string_view("0") : integer);
    } else {
        int group = format.group_digits < 1 ? 1 : format.group_digits;
        if (integer.starts_with('-')) {
            text.AppendChar('-');
            integer.remove_prefix(1);
        }
        int length = static_cast<int>(integer.size());
        int first = length % group;
        int at = 0;
        if (first) {
            text.Append(integer.substr(0, first));
            text.AppendChar(format.group_separator);
            at = first;
        }
        for (; at < length; at += group) {
            text.Append(integer.substr(at, group));
            text.AppendChar(format.group_separator);
        }
        if (length > 0) text.Resize(text.Length() - 1);
    }

    if (format.decimal_separator) text.AppendChar(format.decimal_separator);
    text.Append(fraction);
    // Only the decimals beyond the record's own may disappear.
    for (int extra = decimals - format.decimals;
         extra > 0 && text.Length() > 0 && text[text.Length() - 1] == '0'; --extra)
        text.Resize(text.Length() - 1);

    if (format.symbol_after && !format.symbol.IsEmpty()) {
        if (format.space) text.AppendChar(' ');
        text.Append(format.symbol);
    }
    return text;
}

}  // namespace

MoneySettings& CurrentMoneySettings() {
    static MoneySettings settings;
    return settings;
}

void SetMoneySettingsRefresh(std::function<void(MoneySettings&)> refresh) { Refresh() = std::move(refresh); }

double RoundMoney(double x) {
    if (std::fabs(x) <= kZero) return 0;
    if (CurrentMoneySettings().four_decimals) {
        double y = x * 10000;
        return std::trunc(y > 0 ? y + 0.5000001 : y - 0.5000001) * 0.0001;
    }
    double y = x * 100;
    return std::trunc(y > 0 ? y + 0.50001 : y - 0.50001) * 0.01;
}

String FormatMoneyBy(double x, const MoneyFormat& format, int min_decimals) {
    RefreshedSettings();
    return FormatWith(x, format, min_decimals);
}

String FormatMoney(double x) {
    const MoneySettings& settings = RefreshedSettings();
    return FormatWith(x, settings.Format(settings.current_currency), 0);
}

String FormatMoneyWith(int currency, double x, int min_decimals) {
    const MoneySettings& settings = RefreshedSettings();
    return FormatWith(x, settings.Format(currency), min_decimals);
}

String FormatOtherCurrency(double x, int min_decimals) {
    const MoneySettings& settings = RefreshedSettings();
    bool current_is_second = settings.current_currency == 1;
    double converted = current_is_second ? x * settings.exchange_rate : x / settings.exchange_rate;
    return FormatWith(converted, settings.Format(current_is_second ? 0 : 1), min_decimals);
}

String FormatMoneyIn(int currency, double x, int min_decimals) {
    const MoneySettings& settings = RefreshedSettings();
    if (currency == settings.current_currency)
        return FormatWith(x, settings.Format(settings.current_currency), min_decimals);
    return FormatOtherCurrency(x, min_decimals);
}
