/*
 * Two windows that act on printers through the device configuration and device messages, not by
 * printing themselves. The redirection window edits a copy of a printer's configuration,
 * broadcasts it and rebuilds its list from the stored configurations; its reprint button and the
 * test page window send short messages to the printers. Both lists carry printer codes, which
 * PrinterId turns into the device identifiers that configurations and messages are addressed by.
 * Both loops leave through LeaveRequested or their Close button.
 */
#include "app/backoffice/printer_windows.h"

#include <array>
#include <cstdint>
#include <optional>

#include "devices/config/device_config.h"
#include "devices/configuration/device_tree.h"
#include "devices/framework/device_ids.h"
#include "devices/network/device_messages.h"
#include "devices/printers/printer_device.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// A printer kept its last jobs; this many covers them all.
constexpr int32_t kReprintEveryKeptJob = 10000;

// The code fills the low bits beside the printer subclass. It must not be negative: -1 would
// become 0xFFFFFFFF and overwrite the subclass, which is why the callers check the selected code
// first.
constexpr uint32_t PrinterId(int code) { return kPrinterSubclass | static_cast<uint32_t>(code); }

// Leaves the window on escape, which it consumes, or on any other toolbar command, which it leaves
// to the menu.
bool LeaveRequested(int code) {
    if (code >= 0 || PendingToolbarCommand == kToolbarNone) return false;
    // Left pending, escape would also end the loop of the menu that opened this window.
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
    return true;
}

const char* StatusName(int status) {
    switch (static_cast<PrinterStatus>(status)) {
        case PrinterStatus::Normal:
            return Translate("Normal");
        case PrinterStatus::Ignore:
            return Translate("Ignore");
        case PrinterStatus::Hold:
            return Translate("Hold");
        case PrinterStatus::Redirect:
            return Translate("Redirect");
    }
    // A stored number outside the four known statuses still gets a text, so the list can show the
    // printer.
    return "?";
}

// The left list shows each printer with its status, the right one offers the targets for a
// redirection. The right list is also the source of names and codes for the left one, so it is
// filled once and left unchanged.
class RedirectionWindow {
  public:
    RedirectionWindow()
        : window_(5, 3, 58, 46, Translate("Printer Redirection")),
          printers_(&window_, 1, 1, 30, 36, Translate("Printer"), kPrinterList),
          targets_(&window_, 32, 1, 25, 22, Translate("Redirect to"), 0),
          normal_(&window_, 32, 24, 12, 6, StatusName(0), kStatusBase + 0, 0xFF, 0),
          ignore_(&window_, 45, 24, 12, 6, StatusName(1), kStatusBase + 1, 0xFF, 0),
          hold_(&window_, 32, 31, 12, 6, StatusName(2), kStatusBase + 2, 0xFF, 0),
          redirect_(&window_, 45, 31, 12, 6, StatusName(3), kStatusBase + 3, 0xFF, 0),
          reprint_(&window_, 1, 38, 15, 7, Translate("Reprint\\Kept Jobs"), kReprint, 0xFF, 0),
          close_(&window_, 45, 38, 12, 7, Translate("Close"), kClose, 0xFF, 0) {
        // Must come before FillPrinters, which walks through targets_; with the two swapped, the
        // printer list would start empty.
        AddPrintersToList(targets_, false, false);
        FillPrinters();
    }

    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (LeaveRequested(code) || code == kClose) break;
            // A status button carries kStatusBase plus its status, so codes 10 to 13 stand for 0
            // to 3: Hold is built with 12 and arrives in SetStatus as 2.
            if (code >= kStatusBase && code < kStatusBase + 4) SetStatus(code - kStatusBase);
            if (code == kReprint) Reprint();
        }
        window_.hide();
    }

  private:
    // The single codes stay below kStatusBase, so they can't be mistaken for a status.
    enum Code : int { kPrinterList = 1, kReprint = 2, kClose = 3, kStatusBase = 10 };

    // Rebuilds the whole list from the stored configurations and puts the selection back. A
    // printer without a configuration is shown with status 0, and a redirected one has its
    // target's code after the status, as in "Redirect 3".
    void FillPrinters() {
        const int selected = printers_.SelectedCode();
        printers_.Clear();
        for (int i = 0; i < targets_.Count(); ++i) {
            const int code = targets_.CodeFromIndex(i);
            const DeviceConfig* config = FindDeviceConfig(PrinterId(code));
            const int status = config ? config->GetInt("STATUS") : 0;
            String text = String::Format("%s\t%s", targets_.GetTextFromIndex(i), StatusName(status));
            if (config && status == static_cast<int>(PrinterStatus::Redirect))
                text.AppendFormat(" %d", config->GetInt("REDIREC"));
            printers_.AddItem(text.CStr(), code, 0);
        }
        const int stops[] = {0, 170};
        printers_.SetTabs(2, stops);
        // A result other than 0 means that the remembered code could not be selected, as on the
        // first filling, when there was no selection yet.
        if (printers_.SetSelected(selected) != 0) printers_.SelectFirst();
        window_.Invalidate();
    }

    // The changed copy goes to every terminal, this one included, whose driver takes it at once.
    void SetStatus(int status) {
        const int printer = printers_.SelectedCode();
        if (printer < 0) return;
        // Working on a copy keeps the stored configuration untouched if the redirection is turned
        // down below.
        std::optional<DeviceConfig> copy = CopyDeviceConfig(PrinterId(printer));
        if (!copy) return;
        if (status == static_cast<int>(PrinterStatus::Redirect)) {
            const int target = targets_.SelectedCode();
            // A redirection needs a target other than the printer itself. Otherwise the user is
            // warned and nothing is stored or sent.
            if (target < 0 || target == printer) {
                WarningBox(Translate("Choose another printer to redirect to."));
                return;
            }
            copy->SetInt("REDIREC", target);
        }
        // Other statuses leave REDIREC as it was; the list shows it just for redirected printers.
        copy->SetInt("STATUS", status);
        BroadcastDeviceConfig(*copy);
        // The list shows the change before this terminal's own copy of the message arrives.
        if (DeviceConfig* stored = FindDeviceConfig(PrinterId(printer))) *stored = *copy;
        FillPrinters();
    }

    void Reprint() {
        const int printer = printers_.SelectedCode();
        if (printer < 0) return;
        // The message has 8 bytes: the code in byte 0, zeros in 1 to 3 and the number of jobs in 4
        // to 7, lowest byte first. 10000 is 0x2710, so those four are 0x10, 0x27, 0, 0.
        std::array<uint8_t, 8> message{static_cast<uint8_t>(PrinterCode::Reprint)};
        for (int i = 0; i < 4; ++i) message[4 + i] = static_cast<uint8_t>(kReprintEveryKeptJob >> (8 * i));
        (void)SendDeviceMessage(PrinterId(printer), message);
    }

    Window window_;
    ListBox printers_;
    ListBox targets_;
    Button normal_;
    Button ignore_;
    Button hold_;
    Button redirect_;
    Button reprint_;
    Button close_;
};

// Sends the test page message to the selected printer or to each printer in the list, and stays
// open for further tests until it is closed.
class TestPageWindow {
  public:
    TestPageWindow()
        : window_(10, 5, 45, 40, Translate("Printing Test")),
          printers_(&window_, 1, 1, 30, 38, Translate("Printer"), 0),
          print_(&window_, 32, 1, 12, 7, Translate("Print"), kPrint, 0xFF, 0),
          every_(&window_, 32, 9, 12, 7, Translate("All\\Printers"), kEvery, 0xFF, 0),
          close_(&window_, 32, 32, 12, 7, Translate("Close"), kClose, 0xFF, 0) {
        AddPrintersToList(printers_, false, false);
        printers_.SelectFirst();
    }

    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (LeaveRequested(code) || code == kClose) break;
            // A negative code means that no printer is selected, for instance because the list is
            // empty; the press is then ignored.
            if (code == kPrint && printers_.SelectedCode() >= 0) SendTestPage(printers_.SelectedCode());
            if (code == kEvery)
                for (int i = 0; i < printers_.Count(); ++i) SendTestPage(printers_.CodeFromIndex(i));
        }
        window_.hide();
    }

  private:
    // Codes count per window: 1 is Print here but the printer list in the redirection window.
    enum Code : int { kPrint = 1, kEvery = 2, kClose = 3 };

    static void SendTestPage(int printer) {
        const uint8_t message[1] = {static_cast<uint8_t>(PrinterCode::TestPage)};
        (void)SendDeviceMessage(PrinterId(printer), message);
    }

    Window window_;
    ListBox printers_;
    Button print_;
    Button every_;
    Button close_;
};

}  // namespace

void PrinterRedirectionWindow() { RedirectionWindow().Run(); }
void PrintingTestWindow() { TestPageWindow().Run(); }
