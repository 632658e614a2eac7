#include "ui/dialogs/backup/backup_windows.h"

#include "foundation/scheduler/scheduler.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "ui/components/bar.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/window.h"

namespace {

constexpr int kEnterKey = 28;
constexpr int kFileFont = 3;
constexpr int kTextFont = 2;
constexpr int kLabelColour = 255;
constexpr int kOkCode = 10;
constexpr int kPeriodListCode = 20;
constexpr int kPercent = 100;

// One restricted pass of the scheduler, so that the display shows what changed while the work goes
// on. Restricted, because idle work such as the periodic import must not change tables half-way
// through a backup or a restore.
void Repaint() { RunScheduler(0, true, Restriction::Restricted, "Backup progress"); }

// The window of a backup or restore: the file being copied and how many are done.
class CopyProgressWindow : public BackupProgress {
  public:
    explicit CopyProgressWindow(const char* title)
        : window_(0, 21, 63, 11, title),
          file_(&window_, 1, 1, "", kFileFont, kLabelColour, 0, 0),
          caption_(&window_, 1, 6, Translate("Number of copied files:"), kTextFont, kLabelColour, 0, 0),
          count_(&window_, 44, 6, "000000", kTextFont, kLabelColour, 0, 0) {
        window_.show(false);
        Repaint();
    }
    ~CopyProgressWindow() override { window_.hide(); }

    void ShowFile(const String& path) override {
        file_.SetCaption(path.CStr());
        Repaint();
    }
    void ShowCount(int copied) override {
        count_.SetCaption(String::Format("%06d", copied).CStr());
        Repaint();
    }

  private:
    Window window_;
    Label file_, caption_, count_;
};

// "Backup Warning": how long until the next reminder, chosen from five periods.
class BackupReminderDialog {
  public:
    explicit BackupReminderDialog(std::optional<DayNumber> last_backup)
        : window_(1, 10, 61, 21, Translate("Backup Warning")),
          advice_(&window_, 1, 1,
                  Translate("It is highly recommended that you make regular backups of the database."),
                  kTextFont, kLabelColour, 0, 0),
          last_(&window_, 1, 8, LastBackupText(last_backup).CStr(), kTextFont, kLabelColour, 0, 0),
          periods_(&window_, 1, 15, 41, 6, Translate("Notify me again when the last backup is more than:"),
                   kPeriodListCode),
          ok_(&window_, 50, 14, 10, 6, Translate("OK"), kOkCode, kOkButtonColour, kEnterKey) {
        advice_.SetBoundBox(59, 6, 0);
        const char* names[] = {Translate("1 day"), Translate("1 week"), Translate("1 month"),
                               Translate("6 months"), Translate("1 year")};
        for (int code = 0; code < 5; ++code) periods_.AddItem(names[code], code, 0);
        periods_.SelectFirst();
    }

    // Waits for OK; the chosen period's code.
    int Run() {
        while (Window::DoEvents(&window_, 0, 0, 0) != kOkCode) {
        }
        window_.hide();
        return periods_.SelectedCode();
    }

  private:
    static String LastBackupText(std::optional<DayNumber> day) {
        if (!day) return String();
        return String::Format(Translate("Last backup: %s"), FormatDate(*day).CStr());
    }

    Window window_;
    Label advice_, last_;
    ListBox periods_;
    Button ok_;
};

class RebuildProgressWindow : public ProgressDisplay {
  public:
    RebuildProgressWindow()
        : window_(10, 25, 45, 8, Translate("Progress")),
          bar_(&window_, 1, 1, 43, -1, Translate("Exporting..."), kPercent, 0) {
        window_.show(false);
        Repaint();
    }
    ~RebuildProgressWindow() override { window_.hide(); }

    void SetPercent(int percent) override {
        bar_.SetValue(percent);
        Repaint();
    }

  private:
    Window window_;
    Bar bar_;
};

}  // namespace

std::unique_ptr<BackupProgress> ToolkitBackupDialogs::OpenProgress(const char* title) {
    return std::make_unique<CopyProgressWindow>(title);
}

void ToolkitBackupDialogs::Warn(const char* text) { WarningBox(text); }

bool ToolkitBackupDialogs::Confirm(const char* text) { return ::Confirm(text, nullptr); }

int ToolkitBackupDialogs::AskReminderPeriod(std::optional<DayNumber> last_backup) {
    BackupReminderDialog dialog(last_backup);
    return dialog.Run();
}

std::unique_ptr<ProgressDisplay> OpenRebuildProgress() { return std::make_unique<RebuildProgressWindow>(); }
