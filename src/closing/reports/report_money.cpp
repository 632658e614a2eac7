/*
 * Writes report amounts according to one mode shared by the whole process. SetReportMoneyMode
 * stores it and FormatReportMoney reads it at each call, so the mode must be set before the first
 * amount is formatted.
 */
#include "closing/reports/report_money.h"

#include "data/params/parameters.h"
#include "foundation/format/money.h"

namespace {

constexpr const char* kChangeoverParam = "EURDAT";
constexpr const char* kChangeoverDefault = "01/01/2002";
constexpr const char* kConvertedReportsParam = "DOCOPM";

ReportMoneyMode report_money_mode = ReportMoneyMode::Current;

}  // namespace

bool EuroInForce(DayNumber day) {
    std::optional<DayNumber> changeover =
        ParseDateSlashed(GetParamText(kChangeoverParam, kChangeoverDefault));
    // A parameter that is set but unreadable falls back to the default date, so the dereference
    // below has a value.
    if (!changeover) changeover = ParseDateSlashed(kChangeoverDefault);
    return day >= *changeover;
}

void SetReportMoneyMode(DayNumber day) {
    if (GetParamInt(kConvertedReportsParam, 0) != 0) {
        report_money_mode = ReportMoneyMode::Converted;
        return;
    }
    // Currency index 1 stands for the Euro and 0 for the currency before it. With current_currency
    // 1, a day before the changeover gives 0, hence OtherSettings, and FormatReportMoney then uses
    // the settings of index 1 - 1 = 0.
    const int euro_day = EuroInForce(day) ? 1 : 0;
    report_money_mode = euro_day != CurrentMoneySettings().current_currency ? ReportMoneyMode::OtherSettings
                                                                            : ReportMoneyMode::Current;
}

void SetReportMoneyMode(ReportMoneyMode mode) { report_money_mode = mode; }

ReportMoneyMode CurrentReportMoneyMode() { return report_money_mode; }

String FormatReportMoney(double amount) {
    switch (report_money_mode) {
        case ReportMoneyMode::OtherSettings:
            return FormatMoneyWith(1 - CurrentMoneySettings().current_currency, amount);
        case ReportMoneyMode::Converted:
            return FormatOtherCurrency(amount);
        case ReportMoneyMode::Current:
            break;
    }
    return FormatMoney(amount);
}

String FormatPlainAmount(double amount) { return String::Format("%.2f", amount); }
