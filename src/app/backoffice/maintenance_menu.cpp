/*
 * Shows the Maintenance buttons and runs the screen behind the pressed one, looping until a
 * toolbar command is waiting and no button code came back. Most buttons just call a function that
 * opens another screen. The mode button is different: it is a toggle whose state is carried over
 * to the terminal's maintenance mode, with a log entry and a refresh of the toolbar. The pending
 * toolbar command that ends the loop is left in place for the caller.
 */
#include "app/backoffice/maintenance_menu.h"

#include "app/backoffice/hardware_list.h"
#include "app/backoffice/printer_windows.h"
#include "app/backoffice/touch_calibration.h"
#include "data/access/access_checks.h"
#include "foundation/log/log.h"
#include "foundation/translation/translate.h"
#include "net/hardware/network_tools.h"
#include "ui/about/about_screen.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// These values tie each button to its case in Open. They need to be unique but not consecutive; 6
// is not used.
enum MaintenanceCode : int {
    kMaintenanceMode = 1,
    kPrinterRedirection = 2,
    kPrintingTest = 3,
    kHardwareList = 4,
    kPingTest = 5,
    kAbout = 7,
    kCalibration = 8,
};

// One showing of the menu. It keeps the employee along with the window because the switch of the
// mode has to be logged under that number.
class MaintenanceMenuWindow {
  public:
    explicit MaintenanceMenuWindow(int employee)
        : employee_(employee),
          window_(5, 5, 57, 36, Translate("Maintenance")),
          terminal_label_(&window_, 2, 0, Translate("Terminal"), 2, -1, 0, 0),
          terminal_frame_(&window_, 1, 2, 27, 9, 1, 1),
          mode_(&window_, 2, 3, 12, 7, Translate("Maintenance\\Mode"), kMaintenanceMode, 0xFF, 0),
          about_(&window_, 15, 3, 12, 7, Translate("About"), kAbout, 0xFF, 0),
          printers_label_(&window_, 30, 0, Translate("Printers"), 2, -1, 0, 0),
          printers_frame_(&window_, 29, 2, 27, 9, 1, 1),
          redirection_(&window_, 30, 3, 12, 7, Translate("Printer\\Redirection"), kPrinterRedirection, 0xFF,
                       0),
          printing_test_(&window_, 43, 3, 12, 7, Translate("Printing\\Test"), kPrintingTest, 0xFF, 0),
          network_label_(&window_, 2, 12, Translate("Network"), 2, -1, 0, 0),
          network_frame_(&window_, 1, 14, 27, 9, 1, 1),
          hardware_(&window_, 2, 15, 12, 7, Translate("Hardware\\List"), kHardwareList, 0xFF, 0),
          ping_(&window_, 15, 15, 12, 7, Translate("Ping\\Test"), kPingTest, 0xFF, 0),
          screen_label_(&window_, 30, 12, Translate("Screen"), 2, -1, 0, 0),
          screen_frame_(&window_, 29, 14, 14, 9, 1, 1),
          calibration_(&window_, 30, 15, 12, 7, Translate("Touch\\Calibration"), kCalibration, 0xFF, 0) {
        // The button must start in the state the terminal is in now, since from here on its own
        // state says which mode is wanted. Started at 0 while the mode is on, the first press
        // would ask for "on" again instead of switching it off.
        mode_.SetType(kButtonToggle);
        mode_.SetState(InMaintenanceMode() ? 1 : 0);
    }

    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            // A press is served before a waiting command is looked at, because a button's code is
            // not kNoDialogCode. The command is not cleared, so that the main screen can act on
            // it.
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            Open(code);
        }
        window_.hide();
    }

  private:
    void Open(int code) {
        switch (code) {
            case kMaintenanceMode:
                // The wanted mode is what the toggle shows after the press: state 1 switches the
                // mode on, 0 switches it off.
                SwitchMaintenanceMode(mode_.GetState() != 0);
                return;
            case kPrinterRedirection:
                PrinterRedirectionWindow();
                return;
            case kPrintingTest:
                PrintingTestWindow();
                return;
            case kHardwareList:
                HardwareListWindow();
                return;
            case kPingTest:
                PingTestScreen();
                return;
            case kCalibration:
                CalibrateTouchScreen();
                return;
            case kAbout:
                ShowAbout();
                return;
            default:
                return;
        }
    }

    // Maintenance mode lasts beyond the menu, until it is switched off here or the parameters are
    // applied again; with "MNTTOT" it lets every operation pass, so who switched it is logged.
    void SwitchMaintenanceMode(bool on) {
        SetMaintenanceMode(on);
        Log(LogCategory::Control, 1, "maintenance mode %s by employee %d", on ? "on" : "off", employee_);
        // Comes after the mode is set, so that the toolbar is worked out from the new mode and not
        // from the old one.
        RefreshToolbarStates();
    }

    // Used for the log entry of the mode switch; the screens opened from here do not receive it.
    int employee_;
    // Declared before the components, which are given its address while they are being built and
    // must be destroyed before it.
    Window window_;
    Label terminal_label_;
    Bevel terminal_frame_;
    Button mode_;
    Button about_;
    Label printers_label_;
    Bevel printers_frame_;
    Button redirection_;
    Button printing_test_;
    Label network_label_;
    Bevel network_frame_;
    Button hardware_;
    Button ping_;
    Label screen_label_;
    Bevel screen_frame_;
    Button calibration_;
};

}  // namespace

// The call returns when the menu is left, and the window is destroyed with the temporary object.
void MaintenanceMenu(int employee) { MaintenanceMenuWindow(employee).Run(); }
