#include "devices/configuration/antenna_configuration_dialog.h"

#include <array>

#include "devices/configuration/antenna_settings.h"
#include "foundation/regex/range_set.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

constexpr int kHelpPage = 5001;
constexpr int kTerminalsLength = 20;
constexpr int kTimeLength = 8;

enum AntennaCode : int {
    kOk = 1,
    kCancel = 2,
    kHelp = 3,
};

constexpr std::array<const char*, kAntennaSignalBits.size()> kSignalCaptions = {
    "Display Light", "Persons", "Payement Method", "Print", "Waste", "Anulation edits table",
};

class AntennaWindow {
  public:
    AntennaWindow()
        : window_(8, 3, 50, 50, Translate("Antenna Configuration")),
          terminals_(&window_, 1, 1, 24, "", static_cast<int>(EditType::Text), true, 0,
                     Translate("Configure Radio Terminals"), 0, kTerminalsLength, false, 0),
          signals_{CheckBox(&window_, 1, 7, 40, Translate(kSignalCaptions[0]), 0, 0),
                   CheckBox(&window_, 1, 10, 40, Translate(kSignalCaptions[1]), 0, 0),
                   CheckBox(&window_, 1, 13, 40, Translate(kSignalCaptions[2]), 0, 0),
                   CheckBox(&window_, 1, 16, 40, Translate(kSignalCaptions[3]), 0, 0),
                   CheckBox(&window_, 1, 19, 40, Translate(kSignalCaptions[4]), 0, 0),
                   CheckBox(&window_, 1, 22, 40, Translate(kSignalCaptions[5]), 0, 0)},
          since_(&window_, 1, 26, 14, "", static_cast<int>(EditType::Time), true, 0, Translate("Since"), 0,
                 kTimeLength, false, 0),
          until_(&window_, 17, 26, 14, "", static_cast<int>(EditType::Time), true, 0, Translate("Until"), 0,
                 kTimeLength, false, 0),
          ask_employees_(&window_, 1, 32, 48, Translate("Ask number of empl. instead of num. of people"), 0,
                         0),
          auto_update_(&window_, 1, 35, 48, Translate("Update remote control automaticaly"), 0, 0),
          send_card_(&window_, 1, 38, 48, Translate("Send \"card\" instead of \"table\""), 0, 0),
          ok_(&window_, 1, 42, 12, 6, Translate("OK"), kOk, kOkButtonColour, 511),
          cancel_(&window_, 14, 42, 12, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 767),
          help_(&window_, 27, 42, 12, 6, Translate("Help"), kHelp, 0xFF, 0) {
        Show(ReadAntennaSettings());
    }

    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kCancel || code == kNoDialogCode) break;
            if (code == kHelp) ShowHelpPage(kHelpPage);
            if (code == kOk && Store()) break;
        }
        window_.hide();
    }

  private:
    void Show(const AntennaSettings& settings) {
        terminals_.SetText(settings.terminals.c_str());
        for (size_t i = 0; i < signals_.size(); ++i)
            signals_[i].SetState((settings.signals & kAntennaSignalBits[i]) != 0 ? 1 : 0);
        since_.SetText(FormatHms(settings.lamp_on).CStr());
        until_.SetText(FormatHms(settings.lamp_off).CStr());
        ask_employees_.SetState(settings.ask_employees ? 1 : 0);
        auto_update_.SetState(settings.auto_update ? 1 : 0);
        send_card_.SetState(settings.send_card ? 1 : 0);
    }

    // False, with the error shown, when the terminal set does not parse.
    bool Store() {
        AntennaSettings settings;
        String terminals = terminals_.GetText();
        terminals.Trim();
        RangeSet set;
        if (!set.Parse(terminals.CStr())) {
            ErrorBox(ErrorType::Syntax, Translate("Invalid terminal set."));
            return false;
        }
        settings.terminals = std::string(terminals.View());
        settings.signals = 0;
        for (size_t i = 0; i < signals_.size(); ++i)
            if (signals_[i].GetState()) settings.signals |= kAntennaSignalBits[i];
        settings.lamp_on = ParseHms(since_.GetText().View());
        settings.lamp_off = ParseHms(until_.GetText().View());
        settings.ask_employees = ask_employees_.GetState() != 0;
        settings.auto_update = auto_update_.GetState() != 0;
        settings.send_card = send_card_.GetState() != 0;
        StoreAntennaSettings(settings);
        return true;
    }

    Window window_;
    Edit terminals_;
    std::array<CheckBox, kAntennaSignalBits.size()> signals_;
    Edit since_;
    Edit until_;
    CheckBox ask_employees_;
    CheckBox auto_update_;
    CheckBox send_card_;
    Button ok_;
    Button cancel_;
    Button help_;
};

}  // namespace

void AntennaConfigurationDialog() { AntennaWindow().Run(); }
