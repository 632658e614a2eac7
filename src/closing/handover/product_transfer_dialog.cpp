#include "closing/handover/product_transfer_dialog.h"

#include "cashday/sessions/clock_in.h"
#include "closing/handover/table_handover.h"
#include "closing/handover/transfer_record.h"
#include "data/catalogue/employee_records.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/templates/field_codes.h"
#include "foundation/translation/translate.h"
#include "sales/pricing/prices.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

enum TransferCode : int {
    kOk = 1,
    kCancel = 2,
    kHelp = 3,
    kMark = 4,
    kMarkAll = 5,
    kFromList = 6,
    kToList = 7,
    kTableList = 8,
};

constexpr int kHelpPage = 5044;

std::optional<EmployeeRecord> FindEmployee(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
}

// Employee list items carry employee x 16 + 14, table items table x 16 + 15.
int NumberOf(int item_code) { return item_code < 0 ? -1 : item_code / 16; }

class ProductTransferWindow {
  public:
    ProductTransferWindow()
        : window_(7, 8, 49, 35, Translate("Product Transfer")),
          from_(&window_, 1, 1, 14, 26, Translate("From"), kFromList),
          tables_(&window_, 17, 1, 15, 20, Translate("Tables\achair"), kTableList),
          mark_(&window_, 17, 22, 7, 5, "+ / -", kMark, 0x43FF, 0),
          mark_all_(&window_, 25, 22, 7, 5, "*", kMarkAll, 0x43FF, 0),
          to_(&window_, 34, 1, 14, 26, Translate("To"), kToList),
          help_(&window_, 1, 28, 10, 6, Translate("Help"), kHelp, kHelpButtonColour, 0),
          cancel_(&window_, 27, 28, 10, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          ok_(&window_, 38, 28, 10, 6, Translate("OK"), kOk, kOkButtonColour, 0) {
        tables_.MakeCheckList(&mark_);
    }

    void Run() {
        if (!ListClockedInEmployees(from_, true)) return;
        (void)ListClockedInEmployees(to_, false);
        from_.SelectFirst();
        to_.SelectFirst();
        FillTables();
        for (;;) {
            ok_.SetEnableState(From() != To() && tables_.CountMarks() > 0);
            int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) code = kCancel;
            if (code == kCancel) break;
            if (code == kOk && From() != To() && tables_.CountMarks() > 0) {
                HandOver();
                break;
            }
            Act(code);
        }
        window_.hide();
    }

  private:
    int From() const { return NumberOf(from_.SelectedCode()); }
    int To() const { return NumberOf(to_.SelectedCode()); }

    void Act(int code) {
        switch (code) {
            case kHelp:
                ShowHelpPage(kHelpPage);
                break;
            case kFromList:
                if (From() != shown_from_) FillTables();
                break;
            case kTableList:
                tables_.SetButton();
                break;
            case kMark:
                (void)tables_.ToggleCheck();
                break;
            case kMarkAll:
                tables_.SetAllMarks(true);
                tables_.SetButton();
                tables_.Invalidate();
                break;
            default:
                break;
        }
    }

    void FillTables() {
        shown_from_ = From();
        tables_.Clear();
        if (shown_from_ > 0) ListEmployeeTables(tables_, shown_from_);
        tables_.SelectFirst();
        tables_.SetButton();
        tables_.Invalidate();
    }

    void HandOver() {
        const int from = From(), to = To();
        const auto giver = FindEmployee(from);
        const auto taker = FindEmployee(to);
        if (!giver || !taker) return;
        std::vector<int> marked;
        for (int i = 0; i < tables_.Count(); ++i)
            if (tables_.GetMark(i)) marked.push_back(NumberOf(tables_.CodeFromIndex(i)));
        std::vector<HandedTable> handed;
        for (int table : marked) handed.push_back({table, HandOverTable(from, to, table)});

        RefreshPrintDateTime();
        const PrintClock& clock = PrintDateTime();
        PrintJob job = BuildTransferRecord(giver->internal_name, taker->internal_name, handed,
                                           CurrentBusinessDay(), clock.hours, clock.minutes);
        job.Send(SystemPrinterNumber());
    }

    Window window_;
    ListBox from_;
    ListBox tables_;
    Button mark_;
    Button mark_all_;
    ListBox to_;
    Button help_;
    Button cancel_;
    Button ok_;
    int shown_from_ = -1;
};

}  // namespace

void ProductTransferDialog() { ProductTransferWindow().Run(); }
