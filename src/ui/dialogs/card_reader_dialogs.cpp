#include "ui/dialogs/card_reader_dialogs.h"

#include <vector>

#include "data/params/applied_parameters.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/card_data.h"
#include "ui/input/card_wedge.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kOkCode = 1;
constexpr int kCancelCode = 2;
constexpr int kEnterKey = 28;
constexpr int kEscapeKey = 1;
constexpr int kDefinitions = 100;
constexpr int kLabelFont = 4;
constexpr int kLabelColour = 255;

int FormatItemCode(int n) { return 16 * n + 15; }

class SelfConfiguration {
  public:
    SelfConfiguration()
        : window_(9, 13, 40, 16, Translate("Self-Configuration")),
          first_(&window_, 1, 1, Translate("Please, use all the devices"), kLabelFont, kLabelColour, 0, 0),
          second_(&window_, 1, 4, Translate("connected to this terminal"), kLabelFont, kLabelColour, 0, 0),
          readout_(&window_, 1, 9, 16, "", 0, false, 0, Translate("Readout"), 0, 511, false, 0),
          ok_(&window_, 29, 9, 10, 6, Translate("OK"), kOkCode, kOkButtonColour, kEnterKey),
          cancel_(&window_, 18, 9, 10, 6, Translate("Cancel"), kCancelCode, kCancelButtonColour, kEscapeKey) {
    }

    // True after OK; the recognition flags tell which definitions matched.
    bool Run() {
        std::vector<int>& enabled = CurrentParameters().card_formats;
        const std::vector<int> saved = enabled;
        enabled.clear();
        for (int n = 0; n < kDefinitions; ++n)
            if (CardWedgeAt(n) != nullptr) enabled.push_back(n);
        CardInputFiltering = false;
        ClearCardSources();

        int code;
        int reads = 0;
        do {
            code = Window::DoEvents(&window_, 0, 0, 0);
            if (CardDataPending()) {
                readout_.SetText(String::Format("%d: %s", ++reads, CardDataText().CStr()).CStr());
                ClearCardData();
            }
        } while (code != kOkCode && code != kCancelCode);

        PendingToolbarCommand = kToolbarNone;
        window_.hide();
        enabled = saved;
        CardInputFiltering = true;
        return code == kOkCode;
    }

  private:
    Window window_;
    Label first_, second_;
    Edit readout_;
    Button ok_, cancel_;
};

}  // namespace

void ShowCardFormatHelp(int n) {
    const CardWedge* wedge = n >= 0 && n < kDefinitions ? CardWedgeAt(n) : nullptr;
    if (wedge == nullptr) return;
    Window window(4, 13, 50, 18, wedge->name.CStr());
    ListBox lines(&window, 1, 1, 48, 16, "", 0);
    for (size_t i = 0; i < wedge->help.size(); ++i)
        lines.AddItem(wedge->help[i].CStr(), static_cast<int>(i), 0);
    PendingToolbarCommand = kToolbarNone;
    while (PendingToolbarCommand == kToolbarNone) (void)Window::DoEvents(&window, 1, 0, 0);
    PendingToolbarCommand = kToolbarNone;
    window.hide();
}

void SelfConfigureCardReaders(ListBox& formats) {
    SelfConfiguration dialog;
    if (!dialog.Run()) return;
    formats.SetAllMarks(false);
    for (int n = 0; n < kDefinitions; ++n) {
        if (!CardSourceSeen(n)) continue;
        int index = formats.IndexFromCode(FormatItemCode(n));
        if (index < 0) continue;
        formats.SetSelectedIndex(index);
        formats.SetMark(index, true);
    }
}
