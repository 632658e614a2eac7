/*
 * Builds the open tables list as a print job in one pass over the table list, adding each listed
 * table's line and its amount to the total. The same template supplies the header and the footer
 * around the lines. A single optional employee record steers the title, the filter and the holder
 * column, so these always agree.
 */
#include "closing/sessions/open_tables_list.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "closing/reports/cashier_reports.h"
#include "data/catalogue/employee_records.h"
#include "data/tables/table.h"
#include "documents/templates/document_context.h"
#include "documents/templates/template_printing.h"
#include "foundation/format/money.h"
#include "foundation/text/string.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"

namespace {

// The number is type times 256 plus index: 18 * 256 + 0 = 4608.
constexpr int kOpenTablesTemplate = 4608;  // the frame of the list: template type 18, index 0
constexpr int kSystemPrinter = -1;
constexpr int kDashedRule = 1;

std::optional<EmployeeRecord> FindEmployee(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

// The length is bounded by the field's size because a name that fills the field may have no
// terminating zero.
String NameOf(const EmployeeRecord& employee) {
    return String(std::string_view(employee.internal_name,
                                   strnlen(employee.internal_name, sizeof(employee.internal_name))))
        .Trim();
}

// A table whose subtotal is printed is not yet closed, so it still counts as open.
bool Listed(const Mesa& table) {
    const TableState state = table.State();
    return (state == TableState::Open || state == TableState::SubtotalPrinted) && !table.employee_consumption;
}

}  // namespace

PrintJob BuildOpenTablesList(int employee) {
    const std::optional<EmployeeRecord> one =
        employee == kAllTablesEmployee ? std::nullopt : FindEmployee(employee);
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    const DocumentContext context;
    AddTemplateSection(job, kOpenTablesTemplate, false, context);
    job.AddCentredLine(one ? TranslateFormat("Tables of %s\aLEN 40", NameOf(*one).CStr()).View()
                           : std::string_view(Translate("Open Tables\aLEN 40")));
    job.AddLine(Translate("Tbl  Employee      Time            Value"));
    job.AddRule(kDashedRule);

    const int now = static_cast<int>(ProgramLocalSeconds());
    double total = 0;
    for (int i = 0; i < TableCount(); ++i) {
        const Mesa& table = *TableAt(i);
        if (!Listed(table) || (one && table.header.opening_emp != one->code)) continue;
        // Left blank in a single employee's list, where the title already names him.
        String holder;
        if (!one) {
            const std::optional<EmployeeRecord> person = FindEmployee(table.header.opening_emp);
            holder = person ? NameOf(*person) : String(Translate("Invalid"));
        }
        // An opening time ahead of this clock counts as just opened, instead of giving a negative
        // duration.
        const int open_for = std::max(0, now - table.state.open_time);
        // 7500 seconds print as 02:05, and hours run on past a day: 90000 seconds are 25:00. The
        // columns add up to 40 characters (10 + 13 + 1 + 5 + 11), but the holder is padded and not
        // cut, so a longer name pushes the rest to the right.
        job.AddLine(String::Format("%-10.10s%-13s %02d:%02d%11.11s", table.DisplayName().CStr(),
                                   holder.CStr(), open_for / 3600, open_for / 60 % 60,
                                   FormatMoney(table.header.total).CStr())
                        .View());
        total += table.header.total;
    }
    // "TOTAL " and 34 characters make the same 40, which puts the sum under the values.
    job.AddLine(TranslateFormat("TOTAL %34s", FormatMoney(total).CStr()).View());
    AddTemplateSection(job, kOpenTablesTemplate, true, context);
    job.AddControl(PrintCode::EndDocument);
    return job;
}

void PrintOpenTables(int employee, int printer) {
    PrintJob job = BuildOpenTablesList(employee);
    job.Send(printer == kSystemPrinter ? ReportSystemPrinter() : printer);
}
