#include "closing/periods/period_closes.h"

#include "cashday/employees/employee_chooser.h"
#include "closing/reports/tax_periods.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "foundation/settings/program_settings.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr int kFirstClosedYear = 2018;
constexpr int kFirstClosedMonth = 2;

// Months counted from year 0, so that a month and its year compare as one number.
int MonthIndex(PackedDate date) { return date.Year() * 12 + date.Month() - 1; }

}  // namespace

DuePeriodCloses FindDuePeriodCloses(DayNumber business_day, DayNumber last_month, DayNumber last_year,
                                    bool test_mode) {
    DuePeriodCloses due;
    if (!test_mode && business_day < DateToDay(kFirstClosedYear, kFirstClosedMonth, 1)) return due;
    const PackedDate today = DayToDate(business_day);

    const int previous_month = MonthIndex(today) - 1;
    if (last_month == 0 || previous_month > MonthIndex(DayToDate(last_month)))
        due.month = DateToDay(previous_month / 12, previous_month % 12 + 1, 1);

    const bool year_closed = last_year != 0 && DayToDate(last_year).Year() >= today.Year() - 1;
    if (!year_closed && today.Year() > kFirstClosedYear) due.year = DateToDay(today.Year() - 1, 1, 1);
    return due;
}

PeriodCloseSteps DefaultPeriodCloseSteps() {
    PeriodCloseSteps steps;
    steps.confirm = [](const char* question) { return Confirm(question, nullptr); };
    steps.choose_employee = [](int operation) { return ChooseEmployee(operation, nullptr); };
    steps.print = [](int kind, PackedDate date) {
        PrintTaxPeriodReport(static_cast<TaxPeriodKind>(kind), date);
    };
    return steps;
}

void OfferPeriodCloses() { OfferPeriodCloses(DefaultPeriodCloseSteps()); }

void OfferPeriodCloses(const PeriodCloseSteps& steps) {
    if ((CountryFlags & kChainWithLinesDigest) == 0) return;
    const DuePeriodCloses due =
        FindDuePeriodCloses(CurrentBusinessDay(), GetParamTextInt("LSTCLM", 0), GetParamTextInt("LSTCLY", 0),
                            ProgramSettings.GetInt("TestMode") != 0);

    if (due.month) {
        const PackedDate first = DayToDate(*due.month);
        const String question =
            String::Format("%s: %d/%d", Translate("Close Month"), first.Month(), first.Year());
        if (steps.confirm(question.CStr()) && steps.choose_employee(kCloseMonthRight) > 0) {
            steps.print(static_cast<int>(TaxPeriodKind::Month), first);
            SetParamInt("LSTCLM", *due.month);
        }
    }
    if (due.year) {
        const PackedDate first = DayToDate(*due.year);
        const String question = String::Format("%s: %d", Translate("Close Year"), first.Year());
        if (steps.confirm(question.CStr()) && steps.choose_employee(kCloseYearRight) > 0) {
            steps.print(static_cast<int>(TaxPeriodKind::Year), first);
            SetParamInt("LSTCLY", *due.year);
        }
    }
}
