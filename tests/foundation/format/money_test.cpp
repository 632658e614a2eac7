#include "foundation/format/money.h"

#include <gtest/gtest.h>

namespace {

// Each test starts from the load-time settings and leaves them so.
class Money : public ::testing::Test {
  protected:
    void SetUp() override { CurrentMoneySettings() = MoneySettings(); }
    void TearDown() override {
        CurrentMoneySettings() = MoneySettings();
        SetMoneySettingsRefresh(nullptr);
    }
};

}  // namespace

TEST_F(Money, RoundMoneyTakesNearHalvesAwayFromZero) {
    EXPECT_DOUBLE_EQ(RoundMoney(2.675), 2.68);
    EXPECT_DOUBLE_EQ(RoundMoney(-2.675), -2.68);
    EXPECT_EQ(RoundMoney(0.0000005), 0);
    EXPECT_DOUBLE_EQ(RoundMoney(1.0 / 8), 0.13);  // 0.125 rounds half up
    EXPECT_DOUBLE_EQ(RoundMoney(1.00499), 1.00);
    CurrentMoneySettings().four_decimals = true;
    EXPECT_DOUBLE_EQ(RoundMoney(1.23456), 1.2346);
}

TEST_F(Money, LoadTimeFormats) {
    EXPECT_EQ(FormatMoneyWith(1, 1234567.891), "\x92 1 234 567.89");
    EXPECT_EQ(FormatMoney(1234.5), "1 234$50");
    EXPECT_EQ(FormatMoney(-1234.5), "-1 234$50");
    EXPECT_EQ(FormatMoney(-0.000001), "0$00");
    EXPECT_EQ(FormatMoney(12), "12$00");
    EXPECT_EQ(FormatMoney(1e12), "9 999 999 999$00");
    EXPECT_EQ(FormatMoney(-1e12), "-9 999 999 999$00");
    EXPECT_EQ(FormatMoneyWith(7, 1), "\x92 1.00");  // any other index is currency 1
}

TEST_F(Money, MinimumDecimalsDropOnlyTheirOwnZeros) {
    EXPECT_EQ(FormatMoneyWith(1, 1.5, 4), "\x92 1.50");
    EXPECT_EQ(FormatMoneyWith(1, 1.2345, 4), "\x92 1.2345");
    EXPECT_EQ(FormatMoneyWith(1, 1.2, 3), "\x92 1.20");
}

TEST_F(Money, RecordsWithoutGroupingOrSeparator) {
    MoneyFormat plain{"EUR", true, true, 0, 0, 0, 3};
    EXPECT_EQ(FormatMoneyBy(1234.4, plain), "1234 EUR");
    MoneyFormat odd{"", false, false, ',', 2, '.', 0};  // groups of 0 digits act as groups of 1
    EXPECT_EQ(FormatMoneyBy(123, odd), "1.2.3,00");
    MoneyFormat whole{"", false, false, '.', 0, ',', 3};
    EXPECT_EQ(FormatMoneyBy(999.6, whole), "1,000.");
}

TEST_F(Money, OtherCurrencyConvertsFromTheCurrentOne) {
    EXPECT_EQ(FormatOtherCurrency(200.482), "\x92 1.00");
    EXPECT_EQ(FormatMoneyIn(0, 5), "5$00");
    EXPECT_EQ(FormatMoneyIn(1, 400.964), "\x92 2.00");
    CurrentMoneySettings().current_currency = 1;
    EXPECT_EQ(FormatOtherCurrency(1), "200$48");
    EXPECT_EQ(FormatMoney(1), "\x92 1.00");
}

TEST_F(Money, RefreshRunsBeforeEveryText) {
    int calls = 0;
    SetMoneySettingsRefresh([&](MoneySettings& settings) {
        ++calls;
        settings.formats[0].symbol = "Kz";
        settings.formats[0].space = true;
    });
    EXPECT_EQ(FormatMoney(3), "3$00 Kz");
    EXPECT_EQ(FormatMoneyWith(0, 3), "3$00 Kz");
    EXPECT_EQ(calls, 2);
}
