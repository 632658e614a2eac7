#include "documents/day/daily_grand_total.h"

#include <algorithm>

#include "data/catalogue/cash_records.h"
#include "data/tables/table.h"
#include "foundation/settings/program_settings.h"

namespace {

Table* NumberedDays() {
    if ((CountryFlags & kDailyGrandTotal) == 0) return nullptr;
    return Table::Lookup(DailyReportRecord::kTableName);
}

}  // namespace

int DailyGrandTotalSerial(DayNumber day) {
    Table* days = NumberedDays();
    if (!days) return 0;
    if (const std::optional<DailyReportRecord> numbered = days->GetByCode<DailyReportRecord>(day))
        return numbered->serial;

    // The table is in date order; the latest day is the last record, but the numbers are taken
    // from all of them so that a hand-edited table never hands out a number twice.
    int highest = 0;
    DayNumber latest = 0;
    for (int i = 0; i < days->Count(); ++i) {
        const std::optional<DailyReportRecord> record = days->GetAt<DailyReportRecord>(i);
        if (!record) continue;
        highest = std::max(highest, static_cast<int>(record->serial));
        latest = std::max(latest, record->date);
    }
    if (days->Count() > 0 && day < latest) return 0;

    DailyReportRecord record;
    record.date = day;
    record.serial = highest + 1;
    record.value = 0;
    if (days->Insert(&record) != EditResult::Done) return 0;
    (void)days->Save();
    return record.serial;
}

void SetDailyGrandTotal(DayNumber day, double value) {
    Table* days = NumberedDays();
    if (!days || DailyGrandTotalSerial(day) == 0) return;
    std::optional<DailyReportRecord> record = days->GetByCode<DailyReportRecord>(day);
    if (!record) return;
    record->value = value;
    if (days->Update(&*record) == EditResult::KeyMissing) return;
    (void)days->Save();
}

double GrandTotalUpTo(DayNumber day) {
    const Table* days = NumberedDays();
    if (!days) return 0;
    double total = 0;
    for (int i = 0; i < days->Count(); ++i) {
        const std::optional<DailyReportRecord> record = days->GetAt<DailyReportRecord>(i);
        if (record && record->date <= day) total += record->value;
    }
    return total;
}
