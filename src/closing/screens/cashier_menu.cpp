/*
 * Shows the cashier operations menu and dispatches its buttons to the dialogs that do the work.
 * CashierOperationsMenu builds a window object for one employee and stays in its Run loop until a
 * toolbar command is pending. Each pass looks for the employee's card, sets the buttons from the
 * current rights, waits for one button code and runs the matching dialog, so whatever a dialog
 * changed is taken into account before the next click. The employee number and the card flag are
 * the state that the passes share.
 */
#include "closing/screens/cashier_menu.h"

#include <memory>
#include <vector>

#include "cashday/screens/opening_dialogs.h"
#include "cashday/sessions/clock_in.h"
#include "closing/day/day_close.h"
#include "closing/handover/product_transfer_dialog.h"
#include "closing/periods/period_print_dialogs.h"
#include "closing/screens/cash_report_dialogs.h"
#include "closing/screens/cashier_close_dialogs.h"
#include "closing/screens/clock_out_dialog.h"
#include "closing/screens/clock_prompt.h"
#include "closing/screens/daily_report_dialog.h"
#include "closing/screens/report_list_dialog.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "sales/registers/consult_registers.h"
#include "sales/registers/statistics_window.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Each value is both the code given to a button in the constructor and the code that Run compares
// with the result of DoEvents. A new entry needs a unique value below kDirectReport, since the
// numbers from 1000 up are turned into list positions.
enum MenuCode : int {
    kCashierOpening = 1,
    kClockIn = 2,
    kProductTransfer = 9,
    kShiftTransfer = 10,
    kClockOut = 11,
    kCashierClose = 12,
    kDayClose = 13,
    kSessionReport = 14,
    kCashierReport = 15,
    kShiftReport = 16,
    kDailyReport = 17,
    kRegisters = 18,
    kDayStatistics = 19,
    kOtherReports = 20,
    kTimeClock = 22,
    kPeriod = 23,
    kDirectReport = 1000,  // 1000 + i: the i-th direct-button report
};

// The row of direct-button reports below the menu.
constexpr int kDirectReportTop = 46;
// Neighbouring buttons start one column more than this apart, so the first three stand at columns
// 2, 13 and 24.
constexpr int kDirectReportWidth = 10;

// The rights behind the buttons: opening a cashier; transferring a shift or products; closing a cashier
// or the day;
// clocking anybody in, or only oneself while not clocked in; clocking anybody out, or only oneself while
// clocked in; the attendance clock, and the right that makes it wait for the employee's own card; the
// cashier, shift and daily reports, and the session report of everybody or of oneself.
enum MenuRight : int {
    // These numbers are passed to EmployeeMayDo as they stand, so they have to agree with the
    // numbers under which the rights are granted; unlike the menu codes, they can't be renumbered
    // here alone.
    kOpenCashierRight = 501,
    kShiftTransferRight = 510,
    kCashierCloseRight = 512,
    kDayCloseRight = 513,
    kClockInRight = 502,
    kProductTransferRight = 509,
    kClockOutRight = 511,
    kOwnClockInRight = 519,
    kOwnClockOutRight = 520,
    kTimeClockRight = 523,
    kTimeClockByCardRight = 525,
    kCashierReportRight = 515,
    kShiftReportRight = 516,
    kDailyReportRight = 517,
    kAllSessionsReportRight = 514,
    kOwnSessionReportRight = 521,
    kRegistersRight = 408,
    kDayStatisticsRight = 518,
};

// The day's registers button has no caption: the printer glyph says what it does.
constexpr int kDayRegistersGlyph = 7;

// Owns the window and its controls for one showing of the menu. The layout is fixed at
// construction, while the enabled state of the buttons is worked out again on each pass of Run.
class CashierOperationsWindow {
  public:
    explicit CashierOperationsWindow(int employee)
        : employee_(employee),
          window_(5, 5, 55, 45, Translate("Cashier operations")),
          openings_label_(&window_, 2, 0, Translate("Opennings"), 2, -1, 0, 0),
          openings_frame_(&window_, 1, 2, 27, 9, 1, 1),
          clock_in_(&window_, 2, 3, 12, 7, Translate("Clock-in"), kClockIn, 0xFF, 0),
          cashier_(&window_, 15, 3, 12, 7, Translate("Cashier"), kCashierOpening, 0xFF, 0),
          time_clock_label_(&window_, 30, 0, Translate("Time Clock"), 2, -1, 0, 0),
          time_clock_frame_(&window_, 29, 2, 14, 9, 1, 1),
          time_clock_(&window_, 30, 3, 12, 7, Translate("Register\aTime Clock"), kTimeClock, 0xFF, 0),
          closings_label_(&window_, 2, 12, Translate("Closings"), 2, -1, 0, 0),
          closings_frame_(&window_, 1, 14, 40, 9, 1, 1),
          clock_out_(&window_, 2, 15, 12, 7, Translate("Clock-out"), kClockOut, 0xFF, 0),
          close_cashier_(&window_, 15, 15, 12, 7, Translate("Cashier"), kCashierClose, 0xFF, 0),
          close_day_(&window_, 28, 15, 12, 7, Translate("Day"), kDayClose, 0xFF, 0),
          reports_label_(&window_, 2, 24, Translate("Reports"), 2, -1, 0, 0),
          reports_frame_(&window_, 1, 26, 53, 9, 1, 1),
          session_report_(&window_, 2, 27, 12, 7, Translate("Session"), kSessionReport, 0xFF, 0),
          cashier_report_(&window_, 15, 27, 12, 7, Translate("Cashier"), kCashierReport, 0xFF, 0),
          shift_report_(&window_, 28, 27, 12, 7, Translate("Shift"), kShiftReport, 0xFF, 0),
          daily_report_(&window_, 41, 27, 12, 7, Translate("Day"), kDailyReport, 0xFF, 0),
          period_(&window_, 41, 15, 12, 7, Translate("Period"), kPeriod, 0xFF, 0),
          transfers_label_(&window_, 2, 35, Translate("Transfers"), 2, -1, 0, 0),
          transfers_frame_(&window_, 1, 37, 27, 8, 1, 1),
          shift_(&window_, 2, 38, 12, 6, Translate("Shift"), kShiftTransfer, 0xFF, 0),
          product_transfer_(&window_, 15, 38, 12, 6, Translate("Product\asales"), kProductTransfer, 0xFF, 0),
          records_label_(&window_, 45, 0, Translate("Records\aCashier"), 2, -1, 0, 0),
          records_frame_(&window_, 44, 2, 11, 9, 1, 1),
          registers_(&window_, 45, 3, 9, 4, Translate("View\\Registers"), kRegisters, 0xFF, 0),
          day_statistics_(&window_, 45, 7, 9, 3, "", kDayStatistics, ButtonGlyphWord(kDayRegistersGlyph), 0),
          other_reports_(&window_, 30, 38, 12, 6, Translate("Others\aReports"), kOtherReports, 0xFF, 0) {
        // With at least one direct report this raises the window height to 46 + 8 = 54. The
        // widening below passes window_.height on unchanged, so the extra row survives it.
        AddDirectReportButtons();
        // The month and year closes exist only under the French rules; the menu widens for them.
        if ((CountryFlags & kChainWithLinesDigest) != 0) {
            // The wider closings frame starts at column 1 and spans 53, which takes in the Period
            // button at columns 41 to 52; the narrower frame of 40 ends before it.
            window_.SetSize(63, window_.height);
            closings_frame_.SetDimensions(1, 14, 53, 9);
        } else {
            // The button is a plain member and so is built under any country's rules; where the
            // period closes don't exist it has to be hidden explicitly.
            period_.Hide();
        }
    }

    // Handles one button code per pass. The dialogs are called from inside the loop, so the menu
    // resumes with fresh rights when one returns.
    void Run() {
        for (;;) {
            // Comes before ApplyRights, which reads the flag set here; in the other order a card
            // would enable the time clock one pass late.
            NoteCardIdentification();
            ApplyRights();
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            // Both conditions are needed to leave. A return without a button code while no toolbar
            // command is pending just starts another pass, which refreshes the rights.
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            // The codes are distinct, so at most one of these tests succeeds in a pass, and their
            // order doesn't matter.
            if (code == kCashierOpening) RunCashierOpeningDialog();
            if (code == kClockIn) RunClockInDialog(employee_);
            if (code == kProductTransfer) ProductTransferDialog();
            if (code == kClockOut) (void)ClockOutDialog(employee_, false, ClockOutMode::Interactive);
            if (code == kCashierClose)
                (void)CloseCashierDialog(employee_, false, CashierCloseMode::Interactive);
            if (code == kDayClose) CloseDay(employee_, DayCloseMode::Interactive);
            if (code == kShiftTransfer) TransferShiftDialog(employee_);
            if (code == kTimeClock) ClockPrompt(employee_);
            if (code == kSessionReport) SessionReportDialog(employee_);
            if (code == kCashierReport) CashierReportDialog();
            if (code == kShiftReport) ShiftReportDialog();
            if (code == kDailyReport) DailyReportDialog();
            if (code == kPeriod) PrintPeriodMenu();
            if (code == kRegisters) ConsultRegisters(employee_);
            if (code == kDayStatistics) ShowStatistics();
            if (code == kOtherReports) ShowReportList();
            // Code 1002 gives 2, the third direct report, while an ordinary code such as 23 gives
            // -977 and is turned away by the lower bound. The upper bound keeps the index inside
            // the list.
            const int direct = code - kDirectReport;
            if (direct >= 0 && direct < static_cast<int>(direct_reports_.size()))
                RunDirectButtonReport(direct_reports_[static_cast<size_t>(direct)]);
        }
        window_.hide();
    }

  private:
    // Up to five reports whose saved configuration asks for a button of their own.
    void AddDirectReportButtons() {
        // The list is cut before the buttons are made, because position i in it has to belong to
        // the button with code 1000 + i. Reports past the limit get no button here.
        direct_reports_ = ListDirectButtonReports();
        if (direct_reports_.size() > static_cast<size_t>(kMaxDirectButtons))
            direct_reports_.resize(kMaxDirectButtons);
        // Without direct reports the window keeps its original height, and no code from 1000 up
        // can match in Run.
        if (direct_reports_.empty()) return;
        window_.SetSize(window_.width, kDirectReportTop + 8);
        for (size_t i = 0; i < direct_reports_.size(); ++i)
            direct_buttons_.push_back(std::make_unique<Button>(
                &window_, 2 + static_cast<int>(i) * (kDirectReportWidth + 1), kDirectReportTop,
                kDirectReportWidth, 7, direct_reports_[i].name.CStr(), kDirectReport + static_cast<int>(i),
                0xFF, 0));
    }

    // A card of the menu's employee read while the menu is up identifies him for the time clock.
    void NoteCardIdentification() {
        // Once the card has been recognised it isn't looked for again while this menu exists.
        // Employee 0 has no card to match.
        if (identified_by_card_ || employee_ < 1) return;
        const auto card = FindEmployeeByCard();
        // The card of another employee leaves the flag false, so a later pass can still find the
        // right one.
        identified_by_card_ = card && card->code == employee_;
    }

    // The rights may change while the menu is shown (a clock-in, an edit on another terminal).
    void ApplyRights() {
        // Only the master closes the day.
        close_day_.SetEnableState(ThisTerminal.IsMaster() &&
                                  (employee_ == 0 || EmployeeMayDo(employee_, kDayCloseRight)));
        // Needs a real employee, so the button stays disabled for employee 0. With right 523 alone
        // it is enabled at once; with 523 and 525 together it waits until the card has been read.
        time_clock_.SetEnableState(employee_ >= 1 && EmployeeMayDo(employee_, kTimeClockRight) &&
                                   (!EmployeeMayDo(employee_, kTimeClockByCardRight) || identified_by_card_));
        // Employee 0 keeps the remaining buttons as they were built. The day close and the time
        // clock are set above this return because their conditions reach beyond the employee's
        // rights.
        if (employee_ == 0) return;
        // Read once, so that both clock buttons are decided from the same answer.
        const bool clocked_in = EmployeeClockedIn(employee_);
        cashier_.SetEnableState(EmployeeMayDo(employee_, kOpenCashierRight));
        close_cashier_.SetEnableState(EmployeeMayDo(employee_, kCashierCloseRight));
        shift_.SetEnableState(EmployeeMayDo(employee_, kShiftTransferRight));
        product_transfer_.SetEnableState(EmployeeMayDo(employee_, kProductTransferRight));
        // Either right is enough to open the dialog, which receives the employee number.
        session_report_.SetEnableState(EmployeeMayDo(employee_, kAllSessionsReportRight) ||
                                       EmployeeMayDo(employee_, kOwnSessionReportRight));
        cashier_report_.SetEnableState(EmployeeMayDo(employee_, kCashierReportRight));
        shift_report_.SetEnableState(EmployeeMayDo(employee_, kShiftReportRight));
        daily_report_.SetEnableState(EmployeeMayDo(employee_, kDailyReportRight));
        registers_.SetEnableState(EmployeeMayDo(employee_, kRegistersRight));
        day_statistics_.SetEnableState(EmployeeMayDo(employee_, kDayStatisticsRight));
        // The general right enables the button whatever the employee's own state. With only the
        // right for oneself, clock-in and clock-out take turns: an employee holding just 519 and
        // 520 who is clocked in gets clock-out enabled and clock-in disabled.
        clock_in_.SetEnableState(EmployeeMayDo(employee_, kClockInRight) ||
                                 (EmployeeMayDo(employee_, kOwnClockInRight) && !clocked_in));
        clock_out_.SetEnableState(EmployeeMayDo(employee_, kClockOutRight) ||
                                  (EmployeeMayDo(employee_, kOwnClockOutRight) && clocked_in));
    }

    int employee_;
    // Goes from false to true at most once, and starts again at false the next time the menu is
    // opened.
    bool identified_by_card_ = false;
    // Declared ahead of the controls because they are given its address: members are constructed
    // in this order and destroyed in reverse, so the window outlives them.
    Window window_;
    Label openings_label_;
    Bevel openings_frame_;
    Button clock_in_;
    Button cashier_;
    Label time_clock_label_;
    Bevel time_clock_frame_;
    Button time_clock_;
    Label closings_label_;
    Bevel closings_frame_;
    Button clock_out_;
    Button close_cashier_;
    Button close_day_;
    Label reports_label_;
    Bevel reports_frame_;
    Button session_report_;
    Button cashier_report_;
    Button shift_report_;
    Button daily_report_;
    Button period_;
    Label transfers_label_;
    Bevel transfers_frame_;
    Button shift_;
    Button product_transfer_;
    Label records_label_;
    Bevel records_frame_;
    Button registers_;
    Button day_statistics_;
    Button other_reports_;
    // Stays unchanged after construction, since Run uses the button codes as positions in it.
    std::vector<DirectButtonReport> direct_reports_;
    // Held by pointer, so a button keeps its address when the vector grows.
    std::vector<std::unique_ptr<Button>> direct_buttons_;
};

}  // namespace

// The temporary lives until Run returns, so the window and its controls exist for exactly one
// call.
void CashierOperationsMenu(int employee) { CashierOperationsWindow(employee).Run(); }
