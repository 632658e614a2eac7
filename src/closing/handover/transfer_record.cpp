#include "closing/handover/transfer_record.h"

#include "foundation/format/money.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"

namespace {

constexpr int kDashedRule = 1;

}  // namespace

PrintJob BuildTransferRecord(const char* from_name, const char* to_name,
                             const std::vector<HandedTable>& tables, DayNumber day, int hours, int minutes) {
    const PackedDate date = DayToDate(day);
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddDoubleCentredLine(Translate("PRODUCT\aC20"));
    job.AddDoubleCentredLine(Translate("TRANSFER\aC20"));
    job.AddRule(kDashedRule);
    const String day_text = String::Format("%02d/%02d/%04d", date.Day(), date.Month(), date.Year());
    job.AddCentredLine(String::Format("%s  %02d:%02d", day_text.CStr(), hours, minutes).View());
    job.AddRule(kDashedRule);
    job.AddLine(String::Format("%18s -> %-18s", from_name, to_name).View());
    job.AddRule(kDashedRule);
    double total = 0;
    for (const HandedTable& table : tables) {
        job.AddLine(
            TranslateFormat("Table %-5d %28s\aLEN 40", table.table_number, FormatMoney(table.value).CStr())
                .View());
        total += table.value;
    }
    job.AddLine(TranslateFormat("Total %34s\aLEN 40", FormatMoney(total).CStr()).View());
    job.AddControl(PrintCode::EndDocument);
    return job;
}
