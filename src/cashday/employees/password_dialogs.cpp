#include "cashday/employees/password_dialogs.h"

#include "cashday/employees/login_password.h"
#include "data/catalogue/employee_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/window.h"

namespace {

enum DialogCode : int {
    kOk = 1,
    kCancel = 2,
    kField = 5,
    kChange = 12,
};
constexpr int kPasswordDigits = 7;
constexpr int kNoOldPassword = -1;

class PasswordEntry {
  public:
    PasswordEntry(const char* title, bool can_change)
        : window_(16, 12, 32, 16, title),
          field_(&window_, 1, 2, 30, "", static_cast<int>(EditType::WholeNumber), true, kField, "", 0,
                 kPasswordDigits, true, 0),
          change_(&window_, 1, 7, 14, 6, Translate("Change password"), kChange, -1, 0),
          ok_(&window_, 17, 7, 14, 6, Translate("OK"), kOk, kOkButtonColour, 0) {
        if (!can_change) change_.Hide();
    }
    // Typed (Value holds it), left, or the change of password asked for.
    enum class Outcome { Typed, Left, Change };
    Outcome Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kOk || code == kField) break;
            if (code == kChange) {
                window_.hide();
                return Outcome::Change;
            }
            if (code < 0) {
                window_.hide();
                return Outcome::Left;
            }
        }
        window_.hide();
        return Outcome::Typed;
    }
    int Value() const { return field_.GetInt(); }

  private:
    Window window_;
    Edit field_;
    Button change_;
    Button ok_;
};

class ChangePasswordDialog {
  public:
    ChangePasswordDialog(int employee, std::string_view login_text, bool ask_old)
        : employee_(employee),
          login_text_(login_text),
          ask_old_(ask_old),
          window_(12, 8, 40, 26, Translate("Change password")),
          old_(&window_, 18, 1, 20, "", static_cast<int>(EditType::WholeNumber), ask_old, kField,
               Translate("Old"), 0, kPasswordDigits, true, 16),
          new_(&window_, 18, 5, 20, "", static_cast<int>(EditType::WholeNumber), true, kField,
               Translate("New"), 0, kPasswordDigits, true, 16),
          repeat_(&window_, 18, 9, 20, "", static_cast<int>(EditType::WholeNumber), true, kField,
                  Translate("New (repeat)"), 0, kPasswordDigits, true, 16),
          message_(&window_, 1, 13, "", 0, -1, 0, 0),
          ok_(&window_, 1, 18, 18, 6, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 20, 18, 18, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {}

    bool Run() {
        for (;;) {
            ShowTypingState();
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kCancel || code < 0) break;
            if (code != kOk) continue;
            const std::optional<int> old_password =
                ask_old_ ? std::optional<int>(old_.GetInt()) : std::nullopt;
            if (const auto problem = PasswordChangeProblem(employee_, old_password, new_.GetInt(),
                                                           repeat_.GetInt(), login_text_)) {
                message_.SetCaption(problem->CStr());
                continue;
            }
            window_.hide();
            if (!StoreNewPassword(employee_, new_.GetInt())) return false;
            WarningBox(Translate("Password successfuly updated."));
            return true;
        }
        window_.hide();
        return false;
    }

  private:
    // The length and null rules while the new password is typed; OK waits for them.
    void ShowTypingState() {
        const int minimum = GetParamInt("MINPSW", 0);
        const int typed = new_.GetInt();
        const int digits = static_cast<int>(new_.GetText().Length());
        String text;
        if (digits < minimum) {
            text = TranslateFormat("Password must be at least %d digits long", minimum);
        } else if (typed == 0 && GetParamInt("SECPAS", 0) != 0) {
            text = Translate("Password cannot be null");
        }
        message_.SetCaption(text.CStr());
        ok_.SetEnableState(text.Length() == 0);
    }

    int employee_;
    String login_text_;
    bool ask_old_;
    Window window_;
    Edit old_;
    Edit new_;
    Edit repeat_;
    Label message_;
    Button ok_;
    Button cancel_;
};

}  // namespace

int AskPassword(std::string_view login_text, int employee) {
    for (;;) {
        PasswordEntry entry(Translate("Password"), employee > 0);
        switch (entry.Run()) {
            case PasswordEntry::Outcome::Typed:
                return entry.Value();
            case PasswordEntry::Outcome::Left:
                return -1;
            case PasswordEntry::Outcome::Change:
                (void)ChangePassword(employee, login_text);
                break;
        }
    }
}

bool ChangePassword(int employee, std::string_view login_text) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    const auto person = employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
    const int stored = person ? person->passwfo : 0;
    const bool skip_old = (stored == 0 && GetParamInt("SECPAS", 0) != 0) || stored == kNoOldPassword;
    return ChangePasswordDialog(employee, login_text, !skip_old).Run();
}

void ConnectPasswordDialogs() {
    SetLoginPrompts(
        {[](int employee) { return AskPassword(String::Format("%d", employee).View(), employee); },
         [](int employee) { return ChangePassword(employee, String::Format("%d", employee).View()); }});
}
