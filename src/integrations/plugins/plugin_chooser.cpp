#include "integrations/plugins/plugin_chooser.h"

#include <memory>
#include <vector>

#include "foundation/log/log.h"
#include "foundation/translation/translate.h"
#include "integrations/plugins/plugin_commands.h"
#include "ui/components/button.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kColumns = 3;
constexpr int kRows = 5;
constexpr int kMaxShown = kColumns * kRows;
constexpr int kButtonWidth = 14;
constexpr int kButtonHeight = 5;
constexpr int kCancelCode = 1000;
constexpr int kEscapeKey = 1;

class PlugInChooser {
  public:
    explicit PlugInChooser(std::vector<InstalledPlugIn> plugins)
        : plugins_(std::move(plugins)),
          window_(8, 2, kColumns * (kButtonWidth + 1) + 1, RowsShown() * (kButtonHeight + 1) + 7,
                  Translate("Plug-ins")),
          cancel_(&window_, window_.width - 13, RowsShown() * (kButtonHeight + 1) + 1, 12, 5,
                  Translate("Cancel"), kCancelCode, kCancelButtonColour, kEscapeKey) {
        for (size_t i = 0; i < plugins_.size() && i < kMaxShown; ++i) {
            const int column = static_cast<int>(i) % kColumns;
            const int row = static_cast<int>(i) / kColumns;
            buttons_.push_back(std::make_unique<Button>(
                &window_, 1 + column * (kButtonWidth + 1), 1 + row * (kButtonHeight + 1), kButtonWidth,
                kButtonHeight, plugins_[i].caption.CStr(), static_cast<int>(i), plugins_[i].colour, 0));
        }
        if (plugins_.size() > kMaxShown)
            Log(LogCategory::Gui, 1, "%zu plug-ins installed; the first %d are shown", plugins_.size(),
                kMaxShown);
    }

    void Run() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kCancelCode || PendingToolbarCommand != kToolbarNone) break;
            if (code < 0 || code >= static_cast<int>(buttons_.size())) continue;
            const InstalledPlugIn& chosen = plugins_[static_cast<size_t>(code)];
            RunPlugIn(chosen, chosen.command);
            if (PendingToolbarCommand != kToolbarNone) break;
        }
        window_.hide();
    }

  private:
    int RowsShown() const {
        const int shown = plugins_.size() < kMaxShown ? static_cast<int>(plugins_.size()) : kMaxShown;
        return (shown + kColumns - 1) / kColumns;
    }

    std::vector<InstalledPlugIn> plugins_;
    Window window_;
    Button cancel_;
    std::vector<std::unique_ptr<Button>> buttons_;
};

}  // namespace

void RunPlugInsMode() {
    std::vector<InstalledPlugIn> plugins = InstalledPlugIns();
    Log(LogCategory::Flow, 2, "plug-ins mode: %zu plug-ins", plugins.size());
    if (plugins.empty()) {
        WarningBox(Translate("No plug-ins installed"));
        return;
    }
    if (plugins.size() == 1) {
        RunPlugIn(plugins.front(), plugins.front().command);
        return;
    }
    PlugInChooser chooser(std::move(plugins));
    chooser.Run();
}
