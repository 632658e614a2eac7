#include "closing/periods/period_print_dialogs.h"

#include <string_view>

#include "closing/periods/period_closes.h"
#include "closing/reports/tax_periods.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/parameter_records.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// The typed parameter that remembers the month print's choice; its type is cut to the field's four
// characters, as every reader of the table finds it.
constexpr std::string_view kRememberedType = std::string_view("CLOSEPERIOD").substr(0, 4);
constexpr std::string_view kRememberedCode = "MONTH";

enum MenuCode : int { kMonth = 0, kYear = 1, kMenuCancel = 2 };
enum DialogCode : int { kOk = 1, kCancel = 2, kMonthList = 3, kYearField = 4, kDateField = 5 };

// Waits until OK (true), Cancel or an escape (false); an escape ends only the dialog.
bool RunUntilAnswered(Window& window) {
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (code == kOk) return true;
        if (code == kCancel) return false;
        if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
            if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
            return false;
        }
    }
}

bool CurrentEmployeeMay(int operation) {
    if (EmployeeMayDo(CurrentEmployee(), operation)) return true;
    QueueWarning(Translate("User has no access to execute this function!"));
    return false;
}

class PrintPeriodWindow {
  public:
    PrintPeriodWindow()
        : window_(0, 0, 27, 19, Translate("Print Period")),
          month_(&window_, 1, 1, 25, 5, Translate("Month"), kMonth, 0xFF, 0),
          year_(&window_, 1, 7, 25, 5, Translate("Year"), kYear, 0xFF, 0),
          cancel_(&window_, 1, 13, 25, 5, Translate("Cancel"), kMenuCancel, kCancelButtonColour, 0) {
        window_.Center(false);
    }

    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kMenuCancel) break;
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                break;
            }
            if (code == kMonth && CurrentEmployeeMay(kCloseMonthRight)) PrintMonthDialog();
            if (code == kYear && CurrentEmployeeMay(kCloseYearRight)) PrintYearDialog();
        }
        window_.hide();
    }

  private:
    Window window_;
    Button month_;
    Button year_;
    Button cancel_;
};

class PrintMonthWindow {
  public:
    PrintMonthWindow()
        : window_(0, 0, 38, 17, Translate("Print Month")),
          month_(&window_, 1, 1, 20, 15, Translate("Month"), kMonthList),
          year_(&window_, 23, 1, 14, "", static_cast<int>(EditType::WholeNumber), true, kYearField,
                Translate("Year"), 0, 4, false, 0),
          ok_(&window_, 23, 7, 14, 4, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 23, 12, 14, 4, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {
        window_.Center(false);
    }

    void Run() {
        for (int month = 1; month <= 12; ++month) month_.AddItem(MonthName(month - 1), month, 0);
        if (month_.SetSelected(RememberedPrintMonth()) < 0) month_.SelectFirst();
        year_.SetInt(DayToDate(CurrentBusinessDay()).Year());
        const bool answered = RunUntilAnswered(window_);
        window_.hide();
        if (!answered) return;
        const int month = month_.SelectedCode();
        if (month < 1 || month > 12) return;
        RememberPrintMonth(month);
        PrintTaxPeriodReport(TaxPeriodKind::Month, PackedDate::Of(year_.GetInt(), month, 0));
    }

  private:
    Window window_;
    ListBox month_;
    Edit year_;
    Button ok_;
    Button cancel_;
};

class PrintYearWindow {
  public:
    PrintYearWindow()
        : window_(0, 0, 23, 15, Translate("Print Year")),
          begin_(&window_, 1, 1, 21, "", static_cast<int>(EditType::Date), true, kDateField,
                 Translate("Begin date"), 0, 10, false, 0),
          ok_(&window_, 1, 7, 10, 6, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 12, 7, 10, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {
        window_.Center(false);
    }

    void Run() {
        begin_.SetInt(DateToDay(DayToDate(CurrentBusinessDay()).Year(), 1, 1));
        const bool answered = RunUntilAnswered(window_);
        window_.hide();
        if (answered) PrintTaxPeriodReport(TaxPeriodKind::Year, DayToDate(begin_.GetDate()));
    }

  private:
    Window window_;
    Edit begin_;
    Button ok_;
    Button cancel_;
};

std::optional<TypedParamRecord> RememberedRecord(const Table& params) {
    return params.GetWhere<TypedParamRecord>({{"param_type", kRememberedType}, {"code", kRememberedCode}});
}

}  // namespace

void PrintPeriodMenu() { PrintPeriodWindow().Run(); }
void PrintMonthDialog() { PrintMonthWindow().Run(); }
void PrintYearDialog() { PrintYearWindow().Run(); }

int RememberedPrintMonth() {
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    const std::optional<TypedParamRecord> record = params ? RememberedRecord(*params) : std::nullopt;
    return record && record->reserved1 >= 1 && record->reserved1 <= 12 ? record->reserved1 : 1;
}

void RememberPrintMonth(int month) {
    Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return;
    TypedParamRecord record{};
    if (const auto stored = RememberedRecord(*params)) record = *stored;
    SetFixedText(record.param_type, kRememberedType);
    SetFixedText(record.code, kRememberedCode);
    record.reserved1 = month;
    (void)params->Put(&record, true);
    (void)params->Save();
}
