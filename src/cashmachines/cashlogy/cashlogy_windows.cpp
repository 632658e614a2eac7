// The windows of the Cashlogy driver: the sale window, the operator dialogs its handlers open, the
// inventory and end-of-day windows with their printouts, and the error window with its help video.
#include <algorithm>
#include <memory>
#include <vector>

#include "cashmachines/cashlogy/cashlogy_driver.h"
#include "cashmachines/cashlogy/cashlogy_reports.h"
#include "cashmachines/dialogs/cash_sale_window.h"
#include "foundation/format/money.h"
#include "foundation/translation/translate.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/components/video_view.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Event code of the main button. In the empty-stacker and exchange dialogs the only button is
// Cancel, and it carries this same code.
constexpr int kOk = 1;
constexpr int kOkColour = 511;
constexpr int kCancelColour = 767;
constexpr int kPrintColour = 2303;
constexpr int kReplayColour = 17407;
constexpr int kEnter = 28;
constexpr int kMoney = static_cast<int>(EditType::Money);
constexpr int kWhole = static_cast<int>(EditType::WholeNumber);
constexpr int kVideoSeconds = 40;

// Creates the field empty; the caller fills it afterwards with SetDouble, SetInt or SetText to
// match the type. The caption is translated here, so pass native text.
Edit ReadOnly(Window& window, int left, int top, int width, const char* caption, int type = kMoney) {
    return Edit(&window, left, top, width, "", type, false, 0, Translate(caption), 0, 31, false, 0);
}

// Has no fields: everything the dialogs show or change lives in the CashlogyMachine passed in. The
// dialogs run their own event loops and return only when they end, and most of them also stop once
// DialogOpen turns false, which lets the machine close a dialog without a button press.
class CashlogyWindows final : public CashlogyScreens {
  public:
    // Supplies two callbacks, one telling whether the sale still runs and one giving the current
    // figures. The sale is over when the machine is idle or has no request.
    void SaleWindow(CashlogyMachine& machine) override {
        RunCashSaleWindow(
            Translate("Cashlogy Sale"),
            [&machine] { return machine.State() != CashlogyState::Idle && machine.Request() != nullptr; },
            [&machine] {
                CashSaleFigures figures;
                // The request may be null here too, in which case the figures keep their defaults.
                if (const CashRequest* request = machine.Request()) {
                    figures.total = CentsToMoney(request->cents);
                    figures.inserted = CentsToMoney(machine.Inserted());
                    // Change is filled in only from one cent over the request: 2000 inserted for
                    // 1250 gives 750 cents, while 1250 or less leaves the default.
                    if (machine.Inserted() - request->cents >= 1)
                        figures.change = CentsToMoney(machine.Inserted() - request->cents);
                }
                return figures;
            },
            true, 100);
    }

    // OK finishes the replenishment and Cancel calls CancelOperation. If the machine closes the
    // dialog first, neither is called, so the machine must already have dealt with the operation
    // itself.
    void ReplenishDialog(CashlogyMachine& machine) override {
        Window window(1, 1, 40, 22, Translate("Replenish"));
        Label started(&window, 1, 2, Translate("Cashlogy started replenishment with success!"), 2, 255, 0, 0);
        Label press(&window, 1, 7, Translate("Press 'OK' to end the replenish"), 2, 255, 0, 0);
        Label back(&window, 1, 10, Translate("or press 'Cancel' to get the money back!"), 2, 255, 0, 0);
        Button ok(&window, 29, 15, 10, 6, Translate("OK"), kOk, kOkColour, kEnter);
        Button cancel(&window, 18, 15, 10, 6, Translate("Cancel"), 2, kCancelColour, 0);
        Edit inserted = ReadOnly(window, 1, 15, 16, "Money Inserted");
        window.Center(false);
        while (machine.DialogOpen()) {
            // Refreshed on every pass, so the amount follows the money as it goes in.
            inserted.SetDouble(CentsToMoney(machine.Inserted()));
            const int code = Window::DoEvents(&window, 0, 0, 100);
            if (code == kOk) {
                machine.FinishReplenish();
                break;
            }
            if (code == 2) {
                machine.CancelOperation();
                break;
            }
        }
        window.hide();
    }

    // OK sets the machine idle, while Reset hands over to ResetMaintenanceCounter and leaves the
    // state to it. The cycle count is read once, when the window is built, and does not change
    // while it is open.
    void MaintenanceDialog(CashlogyMachine& machine) override {
        Window window(1, 1, 37, 18, Translate("Maintenance"));
        Edit cycles = ReadOnly(window, 1, 1, 35, "Number of cycles remaining until maintenance", kWhole);
        cycles.SetInt(machine.CyclesUntilMaintenance());
        Label hint(&window, 1, 8, Translate("To reset the cycle counter press RESET"), 2, 255, 0, 0);
        Button ok(&window, 26, 11, 10, 6, Translate("OK"), kOk, kOkColour, 0);
        Button reset(&window, 1, 11, 10, 6, Translate("Reset"), 2, kReplayColour, 0);
        window.Center(false);
        while (machine.DialogOpen()) {
            const int code = Window::DoEvents(&window, 0, 0, 100);
            if (code == kOk) {
                machine.SetState(CashlogyState::Idle);
                break;
            }
            // Only the operator's Reset sets the counter back; a dialog closed under it leaves it.
            if (code == 2) {
                machine.ResetMaintenanceCounter();
                break;
            }
        }
        window.hide();
    }

    // Purely informative: closing it changes nothing in the machine, whether by OK or because
    // DialogOpen turned false.
    void ResetDialog(CashlogyMachine& machine) override {
        Window window(1, 1, 60, 15, Translate("Reset"));
        Label done(&window, 1, 1, Translate("Reset operation complete!"), 2, 255, 0, 0);
        Label next(&window, 1, 5,
                   Translate("Proceed with the Init function to be able to use the Cashlogy again!"), 2, 255,
                   0, 0);
        Button ok(&window, 48, 8, 10, 6, Translate("OK"), kOk, -1, 0);
        window.Center(false);
        // The order matters: DialogOpen is tested first, so no further events are processed for a
        // dialog the machine has already closed.
        while (machine.DialogOpen() && Window::DoEvents(&window, 0, 0, 100) != kOk) {
        }
        window.hide();
    }

    // Returns true only when the operator pressed Cancel. It sends nothing to the machine itself,
    // so acting on the cancellation is up to the caller. An answer from the machine, or a dialog
    // closed by it, returns false.
    bool EmptyStackerDialog(CashlogyMachine& machine) override {
        Window window(1, 1, 47, 17, Translate("Empty Stacker"));
        Label please(&window, 1, 1, Translate("Please,"), 2, 255, 0, 0);
        Label remove(&window, 1, 4, Translate("proceed with the removal of the stacker!"), 2, 255, 0, 0);
        Label cancel_hint(&window, 1, 7,
                          Translate("If you wish to cancel the removal, click on Cancel button!"), 2, 255, 0,
                          0);
        Button cancel(&window, 36, 10, 10, 6, Translate("Cancel"), kOk, kCancelColour, 0);
        window.Center(false);
        bool cancelled = false;
        while (machine.DialogOpen()) {
            const CashlogyStatus status = machine.ReplyStatus();
            // None means no reply yet and Busy means the machine is still working, so both keep
            // waiting; Ok and Error both end the dialog. The caller can't tell those two apart
            // from the return value.
            if (status != CashlogyStatus::None && status != CashlogyStatus::Busy) break;
            if (Window::DoEvents(&window, 0, 0, 100) == kOk) {
                cancelled = true;
                break;
            }
        }
        window.hide();
        return cancelled;
    }

    void DenominationDialog(CashlogyMachine& machine) override { RunCashlogyDenominationDialog(machine); }

    // Waits until the inserted money covers the withdrawal target, then closes without telling the
    // machine anything. With a target of 2000, an inserted 1000 keeps it open and 2000 ends it.
    // Only the Cancel button calls CancelOperation. If the target is already covered on entry, the
    // loop body never runs.
    void ExchangeDialog(CashlogyMachine& machine) override {
        Window window(1, 1, 44, 17, Translate("Exchange"));
        Edit inserted = ReadOnly(window, 17, 10, 15, "Money Inserted");
        Edit awaiting = ReadOnly(window, 1, 10, 15, "Awaiting...");
        // Set once, while the loop condition reads the target afresh on each pass.
        awaiting.SetDouble(CentsToMoney(machine.WithdrawalTarget()));
        Label started(&window, 1, 1, Translate("Exchange operation started!"), 2, 255, 0, 0);
        Label insert(&window, 1, 4, Translate("Insert the required amount to proceed with the exchange."), 2,
                     255, 0, 0);
        Label cancel_hint(&window, 1, 7,
                          Translate("If you wish to cancel the operation, press the Cancel button!"), 2, 255,
                          0, 0);
        Button cancel(&window, 33, 10, 10, 6, Translate("Cancel"), kOk, kCancelColour, 0);
        window.Center(false);
        while (machine.DialogOpen() && machine.Inserted() < machine.WithdrawalTarget()) {
            inserted.SetDouble(CentsToMoney(machine.Inserted()));
            if (Window::DoEvents(&window, 0, 0, 100) == kOk) {
                machine.CancelOperation();
                break;
            }
        }
        window.hide();
    }

    void InventoryWindow(CashlogyMachine& machine) override { ShowCashlogyInventory(machine); }
    void EndDayWindow(CashlogyMachine& machine) override { ShowCashlogyEndDay(machine); }

    // Unlike the other dialogs here, it ignores DialogOpen and the toolbar: only OK ends it. The
    // texts are copied into the fields once, whereas the video path is asked for again at each
    // replay.
    void ErrorWindow(CashlogyMachine& machine) override {
        const CashlogyErrorDetails& error = machine.ErrorDetails();
        Window window(1, 1, 61, 54, Translate("Error"));
        Bevel video_frame(&window, 1, 1, 59, 25, 0, 1);
        VideoView video(&window, 2, 2, 57, 23);
        Label caption(&window, 1, 27, Translate("Error Information"), 2, 255, 0, 0);
        Bevel text_frame(&window, 1, 29, 59, 17, 0, 1);
        Edit message = ReadOnly(window, 2, 30, 57, "Message", 0);
        Edit message2(&window, 2, 35, 57, "", 0, false, 0, "", 0, 127, false, 0);
        Edit additional = ReadOnly(window, 2, 40, 57, "Additional Message", 0);
        Bevel kind_frame(&window, 1, 46, 35, 7, 0, 1);
        Edit kind = ReadOnly(window, 2, 47, 20, "Type of Error", 0);
        Edit code = ReadOnly(window, 23, 47, 12, "Error Code", kWhole);
        Button replay(&window, 38, 47, 10, 6, Translate("Replay\\Video"), 2, kReplayColour, 0);
        Button ok(&window, 50, 47, 10, 6, Translate("OK"), kOk, kOkColour, kEnter);
        static constexpr const char* kLevels[] = {"Warning", "1st Level", "2nd Level", "Fatal Error"};
        code.SetInt(error.code);
        // The level comes from the machine's reply and is used as an index, so it is checked
        // against the four names first; any other level shows an empty type.
        kind.SetText(error.level >= 0 && error.level <= 3 ? Translate(kLevels[error.level]) : "");
        const std::string_view text = error.message.View();
        // A long message continues in the second field: 100 characters are split into 79 and 21.
        message.SetText(String(text.substr(0, 79)).CStr());
        // The size check is required, because substr throws when the start lies beyond the end of
        // the text. A message of 79 characters or fewer leaves the second field empty.
        message2.SetText(String(text.size() > 79 ? text.substr(79) : std::string_view()).CStr());
        additional.SetText(error.additional.CStr());
        window.Center(false);
        video.Play(machine.VideoFile().CStr(), kVideoSeconds);
        for (;;) {
            const int pressed = Window::DoEvents(&window, 0, 0, 100);
            if (pressed == 2) video.Play(machine.VideoFile().CStr(), kVideoSeconds);
            if (pressed == kOk) break;
        }
        // Playback is stopped while the view and its window still exist. The machine is told last,
        // once the error window is hidden.
        video.Stop();
        window.hide();
        machine.CloseErrorWindow();
    }

    // The leading :: selects the free function; without it the method would call itself endlessly.
    bool Confirm(const char* text, const char* title) override { return ::Confirm(text, title); }
};

}  // namespace

// The class is local to this file, so callers get it through this function and own the result.
std::unique_ptr<CashlogyScreens> MakeCashlogyWindows() { return std::make_unique<CashlogyWindows>(); }
