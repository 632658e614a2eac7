#include "documents/templates/invalid_layouts_dialog.h"

#include "data/params/parameters.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {
constexpr int kOkCode = 1;
constexpr int kCancelCode = 2;
constexpr int kEnterKey = 28;

class InvalidLayoutsDialog {
  public:
    InvalidLayoutsDialog(const std::vector<String>& lines, bool cancellable, bool startup)
        : window_(0, 0, 63, 36, Translate("Invalid layouts")),
          heading_(&window_, 1, 1, Translate("The following layouts are missing a valid signature."), 2, -1,
                   0, 0),
          list_(&window_, 1, 4, 61, 18, "", 0),
          defaults_(&window_, 1, 23, Translate("Default layouts will be used whenever possible."), 2, -1, 0,
                    0),
          agent_(&window_, 1, 25, Translate("Contact your agent to use these layouts."), 2, -1, 0, 0),
          do_not_show_(&window_, 1, 28, 40, Translate("Do not show this message again"), 3, 0),
          ok_(&window_, 52, 29, 10, 6, Translate("OK"), kOkCode, kOkButtonColour, kEnterKey),
          cancel_(&window_, 41, 29, 10, 6, Translate("Cancel"), kCancelCode, kCancelButtonColour, 0),
          startup_(startup) {
        for (size_t i = 0; i < lines.size(); ++i) list_.AddItem(lines[i].CStr(), static_cast<int>(i), 0);
        do_not_show_.SetEnableState(startup);
        cancel_.SetEnableState(cancellable);
        window_.Center(false);
    }

    bool Run() {
        int code;
        do code = Window::DoEvents(&window_, 0, 0, 0);
        while (code != kOkCode && code != kCancelCode);
        PendingToolbarCommand = kToolbarNone;
        window_.hide();
        if (startup_ && do_not_show_.GetState()) SetParamInt("INVSHW", 1);
        return code == kOkCode;
    }

  private:
    Window window_;
    Label heading_;
    ListBox list_;
    Label defaults_;
    Label agent_;
    CheckBox do_not_show_;
    Button ok_;
    Button cancel_;
    bool startup_;
};
}  // namespace

std::vector<String> InvalidLayoutLines(const TemplateList& list) {
    std::vector<String> lines;
    for (const DocTemplate& doc : list.Items()) {
        if (CheckTemplateSignature(doc)) continue;
        StringList messages;
        if (CheckTemplateFields(doc, &messages)) continue;
        lines.push_back(TemplateName(doc.key));
        for (const String& message : messages) lines.push_back(String("  ") + message);
    }
    return lines;
}

bool InvalidLayoutsWarning(const TemplateList& list, bool cancellable, bool startup) {
    if (startup && (GetParamTextInt("INVSHW", 0) != 0 || GetParamInt("INVSHW", 0) != 0)) return true;
    std::vector<String> lines = InvalidLayoutLines(list);
    if (lines.empty()) return true;
    return InvalidLayoutsDialog(lines, cancellable, startup).Run();
}
