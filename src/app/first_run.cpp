/*
 * Shows two modal dialogs in turn, each built on the stack, run by its own event loop and gone
 * when its function returns. The language comes first because the choice is stored in "MAINLG",
 * which then selects the agreement's file and the language of its buttons. Either dialog is
 * skipped when it has nothing to ask.
 */
#include "app/first_run.h"

#include "app/shutdown.h"
#include "data/params/parameters.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/files/directory.h"
#include "foundation/hooks/language_file.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/list_box.h"
#include "ui/components/memo.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/lists/choice_lists.h"
#include "ui/window/window.h"

namespace {

constexpr int kOkCode = 1;
constexpr int kCancelCode = 2;
// Shares the value 2 with the Cancel code. The two do not clash, because each dialog compares only
// the codes of its own window.
constexpr int kAcceptCode = 2;
constexpr int kRefuseCode = 3;
constexpr int kOkHotkey = 511;
constexpr int kCancelHotkey = 767;

class LanguageDialog {
  public:
    LanguageDialog()
        : window_(10, 10, 35, 20, ""),
          list_(&window_, 1, 1, 22, 18, "", 0),
          ok_(&window_, 24, 1, 10, 6, Translate("OK"), kOkCode, kOkButtonColour, kOkHotkey),
          cancel_(&window_, 24, 8, 10, 6, Translate("Cancel"), kCancelCode, kCancelButtonColour,
                  kCancelHotkey) {
        static constexpr int kStops[] = {0, 50};
        list_.SetTabs(2, kStops);
        FillLanguageList(list_);
    }

    // OK stores the chosen language as the site's and switches to it; Cancel changes nothing.
    void Run() {
        int code;
        // Any other code, such as one from the list, keeps the dialog open.
        do code = Window::DoEvents(&window_, 0, 0, 0);
        while (code != kOkCode && code != kCancelCode);
        window_.hide();
        if (code != kOkCode) return;
        String language = SelectedLanguageCode(list_);
        SetParamText("MAINLG", language.View());
        SetLanguage(language.View(), true);
    }

  private:
    // Declared first because the controls below receive its address in their constructors; members
    // are built in this order and destroyed in reverse.
    Window window_;
    ListBox list_;
    Button ok_;
    Button cancel_;
};

class AgreementDialog {
  public:
    explicit AgreementDialog(const String& text)
        : window_(1, 1, 56, 48, Translate("License Agreement")),
          memo_(&window_, 1, 1, 54, 35, "", 0),
          accept_(&window_, 1, 36, 27, Translate("I accept"), kAcceptCode, 0),
          refuse_(&window_, 28, 36, 27, Translate("I don't accept"), kRefuseCode, 0),
          ok_(&window_, 45, 41, 10, 6, Translate("OK"), kOkCode, kOkButtonColour, kOkHotkey) {
        // The agreement file is read as UTF-8 and converted to the program's own code page for
        // display.
        memo_.SetText(Utf8ToProgram(text.View()).CStr());
        ok_.Disable();
        window_.Center(true);
    }

    // Whether the user accepted; the two boxes exclude each other and OK waits for one of them.
    bool Run() {
        for (;;) {
            int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kAcceptCode) Choose(accept_, refuse_);
            if (code == kRefuseCode) Choose(refuse_, accept_);
            // OK counts only when a box is ticked, even though the button also starts disabled.
            if (code == kOkCode && (accept_.GetState() || refuse_.GetState())) break;
        }
        window_.hide();
        return accept_.GetState() != 0;
    }

  private:
    // Sets both states outright instead of toggling, so choosing a ticked box again leaves it
    // ticked, and once a choice is made one box is always set.
    void Choose(CheckBox& chosen, CheckBox& other) {
        chosen.SetState(1);
        other.SetState(0);
        ok_.Enable();
    }

    Window window_;
    Memo memo_;
    CheckBox accept_;
    CheckBox refuse_;
    Button ok_;
};

void AskInterfaceLanguage() {
    // Cancel leaves the parameter empty, so the question comes again the next time these dialogs
    // run.
    if (!GetParamText("MAINLG", "").IsEmpty()) return;
    LanguageDialog().Run();
}

void AskAgreement() {
    // Read again here, after the language dialog may have changed it; it is still empty after a
    // Cancel.
    String language = GetParamText("MAINLG", "");
    String name = FindLanguageFile(language, "config\\eula_%s.txt", "config\\eula.txt");
    // Without an agreement file, or with one that cannot be loaded, nothing is asked and the
    // start-up goes on.
    if (!FileExists(name.CStr())) return;
    std::optional<String> text = String::LoadFile(name.CStr(), false);
    if (!text) return;
    if (!AgreementDialog(*text).Run()) Shutdown(nullptr, false);
}

}  // namespace

void RunFirstRunDialogs() {
    AskInterfaceLanguage();
    AskAgreement();
}
