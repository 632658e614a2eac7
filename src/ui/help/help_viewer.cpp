#include "ui/help/help_viewer.h"

#include "foundation/lifecycle/program_options.h"
#include "foundation/translation/translate.h"
#include "ui/help/help_editor.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"
#include "ui/input/user_event.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"

namespace {

// Keeps the idle log-out off while the viewer runs; the timer's length comes back afterwards.
class IdleLogoutPause {
  public:
    IdleLogoutPause() : length_(IdleLogoutTimer().length) { IdleLogoutTimer().length = 0; }
    ~IdleLogoutPause() { IdleLogoutTimer().length = length_; }
    IdleLogoutPause(const IdleLogoutPause&) = delete;
    IdleLogoutPause& operator=(const IdleLogoutPause&) = delete;

  private:
    int64_t length_;
};

}  // namespace

HelpViewer::HelpViewer()
    : window_(6, 6, 50, 46, Translate("Help")),
      text_(&window_, 1, 4, 48, 32, "", 0),
      title_(&window_, 1, 1, "TITLE", 4, 255, 0, 0),
      back_(&window_, 1, 37, 12, 8, Translate("Anterior"), kBack, ButtonGlyphWord(3), kKeyBackspace),
      links_frame_(&window_, 18, 37, 31, 8, 1, 1),
      links_(&window_, 19, 38, 19, 6, Translate("Ir Para"), kLinkList),
      go_to_(&window_, 39, 38, 9, 6, "", kGoTo, ButtonGlyphWord(9), kKeyF1),
      edit_(&window_, 40, 0, 10, 3, "", kEdit, ButtonGlyphWord(97), kKeyF1) {
    text_.SetReadOnly(true);
    if (!Options.translate_help) edit_.Hide();
}

void HelpViewer::ShowCurrent(const HelpStore& store) {
    HelpPage page = store.HelpPageGet(current_);
    text_.SetText(page.text.c_str());
    store.HelpListLinks(links_, page);
    title_.SetCaption(page.title.c_str());
    back_.SetEnableState(!history_.IsEmpty());
    go_to_.SetEnableState(links_.Count() > 0);
}

void HelpViewer::Open(int32_t code) {
    history_ = HelpHistory();
    current_ = code;
}

void HelpViewer::GoBack() {
    if (std::optional<int32_t> code = history_.Pop()) current_ = *code;
}

void HelpViewer::GoToSelectedLink() {
    if (links_.Count() == 0) return;
    history_.Push(current_);
    current_ = links_.SelectedCode();
}

void HelpViewer::Run(HelpStore& store, int32_t code) {
    IdleLogoutPause idle_logout_off;
    IdleLogoutTimer().fired = false;
    ForcedCardEvents() = 0;
    PendingToolbarCommand = kToolbarNone;

    Open(code);
    bool changed = true;
    while (PendingToolbarCommand == kToolbarNone) {
        if (changed) ShowCurrent(store);
        changed = true;
        switch (Window::DoEvents(&window_, 1, 0, 0)) {
            case kEdit:
                EditHelp(store, current_);
                break;
            case kBack:
                GoBack();
                break;
            case kGoTo:
                GoToSelectedLink();
                break;
            default:
                changed = false;
                break;
        }
    }
    window_.hide();
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
}

void ShowHelpPage(int32_t code) {
    HelpStore store;
    if (!store.LoadHelpFile(HelpFilePath().CStr())) return;
    HelpViewer viewer;
    viewer.Run(store, code);
}
