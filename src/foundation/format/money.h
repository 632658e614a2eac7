#pragma once
// Money: rounding and the formatter with the program's two currencies. The settings are program
// state that the parameter table fills (the data layer connects SetMoneySettingsRefresh); until
// then they hold the load-time defaults below.
#include <functional>

#include "foundation/text/string.h"

// How one currency is written.
struct MoneyFormat {
    String symbol;               // up to 31 bytes; empty for none
    bool space = false;          // a space between symbol and amount
    bool symbol_after = false;   // symbol after the amount
    char decimal_separator = 0;  // 0 = none
    int decimals = 2;
    char group_separator = 0;  // 0 = no grouping
    int group_digits = 3;
};

struct MoneySettings {
    // Currency 0: no symbol, '$' as decimal separator, groups of 3 split by spaces. Currency 1: the
    // euro sign of the program code page (0x92) and a space before the amount, '.' as separator.
    MoneyFormat formats[2] = {{"", false, true, '$', 2, ' ', 3}, {"\x92", true, false, '.', 2, ' ', 3}};
    int current_currency = 0;
    double exchange_rate = 200.482;  // units of currency 0 per unit of currency 1
    bool four_decimals = false;      // RoundMoney keeps 4 decimals instead of 2

    // The record of currency 0 or 1; any other index gives currency 1.
    const MoneyFormat& Format(int currency) const { return formats[currency == 0 ? 0 : 1]; }
};

// The program's money settings.
MoneySettings& CurrentMoneySettings();
// Called before every money text is made, so the settings can be reloaded when the parameters
// that hold them have changed. Empty by default.
void SetMoneySettingsRefresh(std::function<void(MoneySettings&)> refresh);

// Rounds to cents (or to 4 decimals when four_decimals is set), taking every fraction of the last
// kept unit from 0.49999 (0.4999999 with 4 decimals) away from zero; 0 when abs(x) <= 1e-6.
double RoundMoney(double x);

// x with one currency's record: symbol, grouped integer part, separator and at least
// max(format.decimals, min_decimals) decimals, of which only the extra zeros are dropped. Amounts
// are clamped to +-9999999999.
[[nodiscard]] String FormatMoneyBy(double x, const MoneyFormat& format, int min_decimals = 0);
// x in the current currency.
[[nodiscard]] String FormatMoney(double x);
// x with the record of currency (0 or 1, other indexes use 1); no conversion.
[[nodiscard]] String FormatMoneyWith(int currency, double x, int min_decimals = 0);
// x, taken in the current currency, converted and written in the other one.
[[nodiscard]] String FormatOtherCurrency(double x, int min_decimals = 0);
// x written in currency: as is when it is the current one, else converted from the current one.
[[nodiscard]] String FormatMoneyIn(int currency, double x, int min_decimals = 0);
