// The day's totals of open tables and receipts, on the screen and printed.
#include <functional>
#include <set>

#include "data/catalogue/document_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/tables/table.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "foundation/translation/translate.h"
#include "sales/lines/line_item.h"
#include "sales/maps/table_map.h"
#include "sales/maps/table_totals_window.h"
#include "sales/tablemap/map_rules.h"
#include "sales/tables/table_list.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/label.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Document types that are receipts of the day: every sale and credit document but the internal
// ones (0 none, 4 employee consumption, 7 and 21 working documents).
bool IsReceiptType(int type) {
    // A type that is not listed, such as 25, is not counted, so a new receipt type has to be added
    // here.
    static const std::set<int> receipts = {1,  2,  3,  5,  6,  8,  9,  10, 11, 12, 13,
                                           14, 15, 16, 17, 18, 19, 20, 22, 23, 24};
    return receipts.count(type) != 0;
}
constexpr int kSaleOperation = 1;

// The function-local static is built on first use, so the source can be set from start-up code
// whatever the order of initialisation. Until then it is empty, which PrintTotals tests.
std::function<int()>& SystemPrinter() {
    static std::function<int()> source;
    return source;
}

struct PrintedLocal {
    int code;
    String title;
};

}  // namespace

void SetSystemPrinterSource(std::function<int()> source) { SystemPrinter() = std::move(source); }

// Sums for one local, or for the whole site when local is 0. The open figures come from the tables
// in memory, the receipt figures from the stored document headers and details.
TableTotals ComputeTableTotals(int local) {
    TableTotals totals;
    for (int i = 0; i < TableCount(); ++i) {
        Mesa* table = TableAt(i);
        // Employee consumption tables are left out of the open figures even when they are open.
        if (!table->state.is_open || table->employee_consumption) continue;
        if (local != 0 && table->state.local_code != local) continue;
        totals.open_tables += 1;
        totals.open_persons += table->header.persons;
        totals.open_without_tax += table->TotalWithoutTax();
        totals.open_with_tax += table->header.total;
    }
    std::set<int> processes_of_local;
    if (const Table* headers = Table::Lookup(DocHeaderRecord::kTableName)) {
        for (int i = 0; i < headers->Count(); ++i) {
            const auto header = headers->GetAt<DocHeaderRecord>(i);
            if (!header || header->canceled || !IsReceiptType(header->doc_type)) continue;
            if (local != 0 && header->local != local) continue;
            totals.receipts += 1;
            totals.receipt_persons += header->persons;
        }
        // Details are matched to a local through the process number of their header, so the
        // numbers are collected before the details are read. For the whole site the set stays
        // empty and is not consulted.
        if (local != 0)
            for (int i = 0; i < headers->Count(); ++i)
                if (const auto header = headers->GetAt<DocHeaderRecord>(i); header && header->local == local)
                    processes_of_local.insert(header->process);
    }
    if (const Table* details = Table::Lookup(DocDetailRecord::kTableName)) {
        for (int i = 0; i < details->Count(); ++i) {
            const auto detail = details->GetAt<DocDetailRecord>(i);
            if (!detail || detail->operation_type != kSaleOperation) continue;
            if (local != 0 && processes_of_local.count(detail->process) == 0) continue;
            // A temporary line item lets the amounts come from the same calculation that sale
            // lines use. Only the fields set here are taken from the detail, so a further field
            // that the calculation comes to need must be copied too.
            LineItem item{};
            item.qnt = detail->qnt;
            item.base_price = detail->base_price;
            item.discount = detail->discount;
            item.offer = detail->offer;
            item.tax = detail->tax;
            totals.receipts_without_tax += item.ValueBeforeTax();
            totals.receipts_with_tax += item.NetValue();
        }
    }
    return totals;
}

// Each row is 13 + 3 * 9 = 40 characters wide and lines up with the heading, whose first column
// also ends at 22. The widths are minimums: a longer label or amount is not cut but pushes the
// rest of its row to the right.
void PrintTableTotals(PrintJob& job, const char* title, const TableTotals& totals) {
    job.AddLine(title);
    job.AddLine(Translate("               receipt  on hold    total\aLEN40"));
    job.AddLine(String::Format("%-13s%9d%9d%9d", Translate("Tables\achair"), totals.receipts,
                               totals.open_tables, totals.receipts + totals.open_tables)
                    .View());
    job.AddLine(String::Format("%-13s%9d%9d%9d", Translate("Clients"), totals.receipt_persons,
                               totals.open_persons, totals.receipt_persons + totals.open_persons)
                    .View());
    // The formatted amounts are temporaries that live until the end of the whole statement, so
    // their character pointers are valid during the call but must not be kept in variables before
    // it.
    job.AddLine(String::Format("%-13s%9s%9s%9s", Translate("Total w\\oVAT"),
                               FormatMoney(totals.receipts_without_tax).CStr(),
                               FormatMoney(totals.open_without_tax).CStr(),
                               FormatMoney(totals.receipts_without_tax + totals.open_without_tax).CStr())
                    .View());
    job.AddLine(String::Format("%-13s%9s%9s%9s", Translate("Total w\\VAT"),
                               FormatMoney(totals.receipts_with_tax).CStr(),
                               FormatMoney(totals.open_with_tax).CStr(),
                               FormatMoney(totals.receipts_with_tax + totals.open_with_tax).CStr())
                    .View());
}

namespace {

// One block a local that is not a consumption local, and the whole site last.
void PrintTotals() {
    // Without a printer source nothing is computed or sent.
    if (!SystemPrinter()) return;
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    if (const Table* locals = Table::Lookup(LocalRecord::kTableName)) {
        for (int i = 0; i < locals->Count(); ++i) {
            const auto local = locals->GetAt<LocalRecord>(i);
            if (!local || HasLocalOption(*local, kLocalEmployeeConsumption)) continue;
            PrintTableTotals(job, TrimmedText(local->description).CStr(), ComputeTableTotals(local->code));
            job.AddRule(0);
        }
    }
    // Computed afresh over everything instead of adding up the blocks, so receipts of a local that
    // got no block still count here.
    PrintTableTotals(job, Translate("TOTALS"), ComputeTableTotals(0));
    job.AddControl(PrintCode::EndDocument);
    // The source is asked at this moment, so each print goes to the printer it names then.
    job.Send(SystemPrinter()());
}

enum TotalsCode : int { kPrint = 1 };

// A grid of four rows by three columns: receipts, open tables and their sum. The first two rows
// hold counts, the last two money, and both the edit types and Fill rely on that order.
class TotalsDialog {
  public:
    TotalsDialog()
        : window_(8, 10, 48, 28, Translate("Totals")),
          receipt_(&window_, 14, 1, Translate("Receipt"), 2, -1, 0, 0),
          on_hold_(&window_, 25, 1, Translate("On hold"), 2, -1, 0, 0),
          total_(&window_, 36, 1, Translate("Total"), 2, -1, 0, 0),
          print_(&window_, 36, 21, 11, 6, Translate("Print"), kPrint, 0xFF, 0) {
        const char* rows[] = {"Tables\achair", "Clients", "Total w\\oVAT", "Total w\\VAT"};
        for (size_t r = 0; r < 4; ++r) {
            row_labels_[r].Init(&window_, 1, 5 + static_cast<int>(r) * 4, Translate(rows[r]), 2, -1, 0, 0);
            // Columns step by 11 and rows by 4: cell (2, 1) stands at x = 24, y = 12. The headings
            // at 14, 25 and 36 sit one to the right of their cells.
            for (size_t c = 0; c < 3; ++c)
                cells_[r][c].Init(&window_, 13 + static_cast<int>(c) * 11, 4 + static_cast<int>(r) * 4, 10,
                                  "", static_cast<int>(r < 2 ? EditType::WholeNumber : EditType::Money),
                                  false, 0, "", 0, 12, false, 0);
        }
    }

    void Run() {
        // The cells are filled once, on opening, whereas Print computes again; the paper can
        // therefore show newer figures than the screen.
        Fill();
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kPrint) PrintTotals();
            // A pending toolbar command is the only way out of the loop, and is looked at after a
            // print as well.
            if (PendingToolbarCommand != kToolbarNone) break;
        }
        // Escape is used up here, as it only closes this window; another command stays pending for
        // the code that opened it.
        if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
        window_.hide();
    }

  private:
    void Fill() {
        const TableTotals totals = ComputeTableTotals(0);
        const int counts[2][2] = {{totals.receipts, totals.open_tables},
                                  {totals.receipt_persons, totals.open_persons}};
        for (size_t r = 0; r < 2; ++r) {
            cells_[r][0].SetInt(counts[r][0]);
            cells_[r][1].SetInt(counts[r][1]);
            cells_[r][2].SetInt(counts[r][0] + counts[r][1]);
        }
        const double values[2][2] = {{totals.receipts_without_tax, totals.open_without_tax},
                                     {totals.receipts_with_tax, totals.open_with_tax}};
        for (size_t r = 0; r < 2; ++r) {
            // Offset by 2 because the money rows follow the two count rows.
            cells_[r + 2][0].SetDouble(values[r][0]);
            cells_[r + 2][1].SetDouble(values[r][1]);
            cells_[r + 2][2].SetDouble(values[r][0] + values[r][1]);
        }
    }

    // Must stay ahead of the controls, which receive its address while they are constructed.
    Window window_;
    Label receipt_;
    Label on_hold_;
    Label total_;
    Label row_labels_[4];
    Edit cells_[4][3];
    Button print_;
};

}  // namespace

void TotalsWindow() { TotalsDialog().Run(); }
