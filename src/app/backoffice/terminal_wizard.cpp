#include "app/backoffice/terminal_wizard.h"

#include <cstring>
#include <filesystem>
#include <optional>

#include "app/backoffice/touch_calibration.h"
#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

constexpr const char* kSettingsFile = "orvanto.ini";
constexpr int kNameLength = 20;

enum WizardCode : int {
    kFinish = 1,
    kCancel = 2,
    kCalibrate = 10,
    kShowAgain = 11,
};

String TerminalName() {
    const Table* terminals = Table::Lookup(TerminalRecord::kTableName);
    if (!terminals) return String();
    const auto record = terminals->GetByCode<TerminalRecord>(ThisTerminal.number);
    if (!record) return String();
    String name(std::string_view(record->mpos_nome, strnlen(record->mpos_nome, sizeof record->mpos_nome)));
    name.Trim();
    return name;
}

void StoreTerminalName(const String& name) {
    Table* terminals = Table::Lookup(TerminalRecord::kTableName);
    if (!terminals) return;
    auto record = terminals->GetByCode<TerminalRecord>(ThisTerminal.number);
    if (!record) return;
    SetFixedText(record->mpos_nome, name.View());
    (void)terminals->Put(&*record, true);
    // A failed save has been reported by the file layer.
    (void)terminals->Save();
}

// Keeps the wizard away from the next starts of this terminal, in the file and in this run.
void SwitchOffWizard() {
    const std::optional<String> text = String::LoadFile(kSettingsFile, false);
    std::error_code error;
    // A file that is there but cannot be read is never replaced by the one line.
    if (!text && std::filesystem::exists(kSettingsFile, error)) {
        QueueError(ErrorType::Database, Translate("The settings file could not be written."));
        return;
    }
    const String changed =
        WithTerminalWizardOff(text ? text->View() : std::string_view(), ThisTerminal.number);
    // The file holds secrets (the packet phrase, logins, service keys): the rewritten file keeps
    // the permissions it had, a new one is for its owner alone.
    const std::filesystem::file_status status = std::filesystem::status(kSettingsFile, error);
    const std::filesystem::perms permissions =
        !error && std::filesystem::exists(status)
            ? status.permissions()
            : std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    if (!changed.SaveToFile(kSettingsFile)) {
        QueueError(ErrorType::Database, Translate("The settings file could not be written."));
        return;
    }
    std::filesystem::permissions(kSettingsFile, permissions, error);
    ProgramSettings.SetInt(0, "RunWizard");
    Log(LogCategory::Flow, 2, "terminal wizard switched off");
}

class TerminalWizard {
  public:
    TerminalWizard()
        : window_(12, 8, 46, 32, Translate("Terminal Wizard")),
          terminal_(&window_, 2, 1, TranslateFormat("Terminal %d", ThisTerminal.number).CStr(), 2, -1, 0, 0),
          name_(&window_, 2, 5, 30, "", static_cast<int>(EditType::Text), true, 0, Translate("Terminal name"),
                0, kNameLength, false, 0),
          calibrate_(&window_, 2, 12, 20, 6, Translate("Touch Calibration"), kCalibrate, -1, 0),
          show_again_(&window_, 2, 20, 42, Translate("Show this wizard at the next start"), kShowAgain, 0),
          finish_(&window_, 2, 25, 12, 6, Translate("Finish"), kFinish, kOkButtonColour, 511),
          cancel_(&window_, 15, 25, 12, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 767) {
        name_.SetText(TerminalName().CStr());
    }

    // Finish keeps the name and, unless asked to come again, switches the wizard off; Cancel or a
    // toolbar command changes nothing, so the wizard comes again at the next start.
    void Run() {
        int code;
        for (;;) {
            code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kFinish || code == kCancel || code == kNoDialogCode) break;
            if (code == kCalibrate) CalibrateTouchScreen();
        }
        window_.hide();
        if (code != kFinish) return;
        String name = name_.GetText();
        name.Trim();
        if (!name.IsEmpty() && name != TerminalName()) StoreTerminalName(name);
        if (!show_again_.GetState()) SwitchOffWizard();
    }

  private:
    Window window_;
    Label terminal_;
    Edit name_;
    Button calibrate_;
    CheckBox show_again_;
    Button finish_;
    Button cancel_;
};

}  // namespace

bool TerminalWizardWanted(const IniFile& settings) {
    return !settings.Has("RunWizard") || settings.GetInt("RunWizard") != 0;
}

String WithTerminalWizardOff(std::string_view settings, int terminal) {
    const String line = String::Format("%d.RunWizard=0\r\n", terminal);
    size_t at = 0;
    while (at < settings.size()) {
        if (settings[at] == '[') break;
        const size_t end = settings.find('\n', at);
        if (end == std::string_view::npos) {
            at = settings.size();
            break;
        }
        at = end + 1;
    }
    String text(settings.substr(0, at));
    // A last line without its end would otherwise run into the new one.
    if (!text.IsEmpty() && text.View().back() != '\n') text.Append(std::string_view("\r\n"));
    text.Append(line.View());
    text.Append(settings.substr(at));
    return text;
}

void RunFirstRunWizard() {
    if (!TerminalWizardWanted(ProgramSettings)) return;
    TerminalWizard().Run();
}
