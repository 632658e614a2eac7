/*
 * Fills a list box with selectable days, taken from the names of archive files and from the
 * current tables. The day number is the code of each entry, which is how duplicates are found.
 */
#include "documents/day/consult_day_list.h"

#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "foundation/files/directory.h"
#include "foundation/files/path.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"

namespace {

String DayText(DayNumber day) {
    const PackedDate date = DayToDate(day);
    return String::Format("%d/%02d/%02d  %s", date.Year(), date.Month(), date.Day(),
                          WeekDayName(WeekDay(day), false));
}

// A table that cannot be found counts as empty.
bool HoldsRecords(const char* table_name) {
    const Table* table = Table::Lookup(table_name);
    return table && table->Count() > 0;
}

// An export archive is named "x" + yymmdd + "." + store zone.
void AddArchivedDays(ListBox& list) {
    // Store zone 4 searches for "x*.004", so archives of other zones are left out.
    const String pattern = String::Format("files\\export\\x*.%03d", GetStoreZone());
    for (const String& file : ListDirectory(pattern.CStr(), kListAll)) {
        const String name = PathFileName(file.View());
        // The "x" and six date digits need seven characters; a shorter name cannot hold a date.
        if (name.Length() < 7) continue;
        const DayNumber day = ParseDateYYMMDD(name.View().substr(1, 6));
        // Names that yield no positive day are skipped, as is a day already listed.
        if (day <= 0 || list.IndexFromCode(day) >= 0) continue;
        list.AddInOrder(DayText(day).CStr(), day, 0);
    }
}

}  // namespace

void FillConsultDayList(ListBox& list, bool archived_only) {
    list.Clear();
    const bool other_days = EmployeeMayDo(CurrentEmployee(), static_cast<int>(Operation::ConsultOtherDays));
    if (other_days) AddArchivedDays(list);
    // Without the right to other days, an archive-only list stays empty, and no error is shown.
    if (!other_days && archived_only) {
        list.SelectLast();
        return;
    }
    // One filled table among sessions, cash movements and document headers is enough to offer
    // today.
    if (!archived_only &&
        (HoldsRecords(SessionRecord::kTableName) || HoldsRecords(CashMovement::kTableName) ||
         HoldsRecords(DocHeaderRecord::kTableName))) {
        const DayNumber today = CurrentBusinessDay();
        // Today may already be listed from its archive.
        if (list.IndexFromCode(today) < 0) list.AddItem(DayText(today).CStr(), today, 0);
    }
    if (other_days && list.Count() == 0)
        (void)ErrorBox(ErrorType::Database, Translate("Cashier files don't exist."));
    list.SelectLast();
}
