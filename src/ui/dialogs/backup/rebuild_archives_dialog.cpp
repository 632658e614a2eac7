#include "ui/dialogs/backup/rebuild_archives_dialog.h"

#include <optional>
#include <vector>

#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/exchange/doc_archives.h"
#include "data/params/parameters.h"
#include "foundation/files/directory.h"
#include "foundation/files/path.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/window.h"

namespace {

constexpr int kExportCode = 0;
constexpr int kCancelCode = 1;
constexpr int kOnlyMissingCode = 5;
constexpr int kFromCode = 2;
constexpr int kToCode = 3;
constexpr int kOutputCode = 4;
constexpr int kPathCode = 6;
constexpr int kBaseDirectory = -1;
constexpr int kOtherPath = -2;
constexpr int kEscapeKey = 1;
constexpr int kPathChars = 115;

// The days that have a day file in the export folder, in date order, as "yyyy/mm/dd  DDD" with the
// day number as code. Without the right to consult other days the list stays empty; with it an
// empty list is reported.
void FillArchivedDays(ListBox& list) {
    list.Clear();
    if (!EmployeeMayDo(CurrentEmployee(), static_cast<int>(Operation::ConsultOtherDays))) return;
    const String pattern = String::Format("files\\export\\x*.%03d", GetStoreZone());
    for (const String& file : ListDirectory(pattern.CStr(), kListAll)) {
        const String name = PathFileName(file.View());
        if (name.Length() < 7) continue;
        const DayNumber day = ParseDateYYMMDD(name.View().substr(1, 6));
        if (day <= 0 || list.IndexFromCode(day) >= 0) continue;
        const PackedDate date = DayToDate(day);
        const String text = String::Format("%d/%02d/%02d  %s", date.Year(), date.Month(), date.Day(),
                                           WeekDayName(WeekDay(day), false));
        list.AddInOrder(text.CStr(), day, 0);
    }
    if (list.Count() == 0) (void)ErrorBox(ErrorType::Database, Translate("Cashier files don't exist."));
    list.SelectLast();
}

class RebuildArchives {
  public:
    RebuildArchives()
        : window_(7, 10, 49, 34, Translate("Rebuild document archives")),
          from_(&window_, 1, 1, 16, 21, Translate("From"), kFromCode),
          to_(&window_, 18, 1, 16, 21, Translate("To"), kToCode),
          export_(&window_, 35, 1, 13, 6, Translate("Export"), kExportCode, kOkButtonColour, 0),
          cancel_(&window_, 35, 8, 13, 6, Translate("Cancel"), kCancelCode, kCancelButtonColour, kEscapeKey),
          only_missing_(&window_, 1, 23, 47, Translate("Rebuild only for days that do not have archive"),
                        kOnlyMissingCode, 0),
          output_(&window_, 1, 27, 23, 6, Translate("Output path"), kOutputCode),
          path_(&window_, 25, 27, 23, "", 0, true, kPathCode, Translate("Path"), 0, kPathChars, false, 0) {
        only_missing_.SetState(1);
        output_.AddItem(Translate("Base directory"), kBaseDirectory, 0);
        for (const String& folder : ListDirectory("\\tmp\\pen*", kListDirectories)) {
            if (folder.Find("pen_tmp") < 0) continue;
            drives_.push_back(folder);
            output_.AddItem(folder.CStr(), static_cast<int>(drives_.size()) - 1, 0);
        }
        output_.AddItem(Translate("Other"), kOtherPath, 0);
        output_.SelectFirst();
    }

    void Run() {
        FillArchivedDays(from_);
        if (from_.Count() == 0) return;
        FillArchivedDays(to_);
        Follow();
        for (;;) {
            const int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kCancelCode) break;
            if (code == kExportCode) Export();
            Follow();
        }
        window_.hide();
    }

  private:
    // The "To" day stays at or after the "From" day, and a path is typed only for "Other".
    void Follow() {
        if (to_.SelectedCode() < from_.SelectedCode()) to_.SetSelected(from_.SelectedCode());
        path_.SetEnableState(output_.SelectedCode() == kOtherPath);
    }

    void Export() {
        Follow();
        const std::optional<String> folder = OutputFolder();
        if (!folder) {
            WarningBox(Translate("Invalid path"));
            (void)window_.SetFocusTo(&path_);
            return;
        }
        RebuildDocumentArchives(from_.SelectedCode(), to_.SelectedCode(), only_missing_.GetState() != 0,
                                *folder, false);
        WarningBox(Translate("Rebuilding completed"));
    }

    // nullopt when the typed path is not an existing folder.
    std::optional<String> OutputFolder() const {
        const int choice = output_.SelectedCode();
        if (choice == kBaseDirectory) return String("files\\export");
        if (choice != kOtherPath) return drives_[static_cast<size_t>(choice)];
        String typed = path_.GetText().Replace("/", "\\");
        if (typed.View().ends_with('\\')) typed = typed.Mid(0, typed.Length() - 1);
        if (typed.IsEmpty() || ListDirectory(typed.CStr(), kListDirectories).empty()) return std::nullopt;
        return typed;
    }

    Window window_;
    ListBox from_, to_;
    Button export_, cancel_;
    CheckBox only_missing_;
    ListBox output_;
    Edit path_;
    std::vector<String> drives_;
};

}  // namespace

void RebuildArchivesDialog() {
    if (!ThisTerminal.IsMaster()) {
        WarningBox(Translate("This plugin can only run on the server"));
        return;
    }
    RebuildArchives dialog;
    dialog.Run();
}
