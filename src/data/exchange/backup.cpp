#include "data/exchange/backup.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "data/catalogue/catalogue.h"
#include "data/catalogue/parameter_records.h"
#include "data/exchange/day_files.h"
#include "data/files/table_file.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_replacement.h"
#include "foundation/files/path.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

BackupDialogs* dialogs = nullptr;
void (*restore_shutdown)() = nullptr;

constexpr int kReminderDays[] = {1, 7, 31, 180, 366};

void Warn(const char* text) {
    Log(LogCategory::Flow, 1, "%s", text);
    if (dialogs) dialogs->Warn(text);
}

DayNumber Today() { return UnixToDay(LocalTimeSeconds()); }

// Every open table of the catalogue, each file once, with its file's path.
struct TableFileEntry {
    Table* table;
    String path;
};
std::vector<TableFileEntry> OpenTableFiles() {
    std::vector<TableFileEntry> entries;
    std::set<std::string> seen;
    auto add = [&](const char* name) {
        Table* table = Table::Lookup(name);
        if (!table || !table->IsFileTable() || table->File()->Path().IsEmpty()) return;
        if (!seen.insert(std::string(table->File()->Path().View())).second) return;
        entries.push_back({table, table->File()->Path()});
    };
    add(TerminalRecord::kTableName);
    add(kParamTableName);
    for (const CatalogueTable* declared : CatalogueOpenOrder()) add(declared->name);
    return entries;
}

struct Counter {
    BackupProgress* progress;
    int count = 0;
    void Add(const String& path) {
        ++count;
        if (!progress) return;
        progress->ShowFile(path);
        progress->ShowCount(count);
    }
};

// Copies every file of from_folder\files\export\ to to_folder\files\export\.
bool CopyExportFiles(const String& from_folder, const String& to_folder, Counter& counter) {
    MakePathDirectories(to_folder.View(), "files\\export\\x");
    for (const String& file : ListDirectory((from_folder + "files\\export\\*").CStr(), kListFiles)) {
        const String target = to_folder + "files\\export\\" + PathFileName(file.View());
        if (!CopyFile(file.CStr(), target.CStr())) return false;
        counter.Add(file);
    }
    return true;
}

std::unique_ptr<BackupProgress> OpenProgress(const char* title) {
    return dialogs ? dialogs->OpenProgress(title) : nullptr;
}

}  // namespace

void SetBackupDialogs(BackupDialogs* connected) { dialogs = connected; }
void SetRestoreShutdown(void (*shutdown)()) { restore_shutdown = shutdown; }

String BackupDirectory() {
    String location = ProgramSettings.GetText("backup_location");
    if (!location.IsEmpty() && !location.View().ends_with('\\') && !location.View().ends_with('/'))
        location += "\\";
    return String::Format("%sbackup_%d", location.CStr(), ProgramSettings.GetInt("InstallationNumber"));
}

BackupResult BackupDatabase() {
    std::unique_ptr<BackupProgress> progress = OpenProgress(Translate("Database Backup"));
    Counter counter{progress.get()};
    const String folder = BackupDirectory();
    const String base = folder + "\\";
    MakeDirectory(folder.CStr());
    Log(LogCategory::Flow, 4, "backup directory: %s", folder.CStr());
    Log(LogCategory::Flow, 4, "backup of DB tables");
    for (const TableFileEntry& entry : OpenTableFiles()) {
        MakePathDirectories(folder.View(), entry.path.View());
        std::vector<const void*> records;
        for (const RecordRef& record : entry.table->Records()) records.push_back(record.Bytes());
        if (!SaveTableAs(entry.table->Definition(), base + entry.path, records, kSaveRewrite | kSaveCommit)) {
            Warn(Translate("Database backup failed"));
            return BackupResult::Failed;
        }
        counter.Add(entry.path);
        RunScheduler(0, true, Restriction::Restricted, "BackupDatabase");
    }
    Log(LogCategory::Flow, 4, "backup of export files");
    if (!CopyExportFiles(String(), base, counter)) {
        Warn(Translate("Database backup failed"));
        return BackupResult::Failed;
    }
    Log(LogCategory::Flow, 4, "backup count: %d", counter.count);
    SetParamInt("LSTBCK", Today());
    return BackupResult::Done;
}

void RequestRestore() {
    if (!dialogs) return;
    if (!dialogs->Confirm(
            Translate("Would you like to restore the database? This is will replace all tables and "
                      "restart the application.")))
        return;
    if (dialogs->Confirm(Translate(
            "Do you wish to cancel the database restore? Restoring may lead to irreversible data loss.")))
        return;
    if (!SaveWholeFile(kRestoreMarker, "1")) return;
    if (restore_shutdown) restore_shutdown();
}

BackupResult RestoreDatabase() {
    if (!FileExists(kRestoreMarker)) return BackupResult::Done;
    const String folder = BackupDirectory();
    BackupResult result = BackupResult::Done;
    if (FileExists(folder.CStr())) {
        std::unique_ptr<BackupProgress> progress = OpenProgress(Translate("Database Restore"));
        Counter counter{progress.get()};
        const String base = folder + "\\";
        Log(LogCategory::Flow, 4, "backup directory: %s", folder.CStr());
        Log(LogCategory::Flow, 4, "restore of DB tables");
        for (const TableFileEntry& entry : OpenTableFiles()) {
            std::optional<std::vector<RecordRef>> records =
                ReadTableFileAt(entry.table->Definition(), (base + entry.path).CStr());
            if (!records) {
                result = BackupResult::Failed;
                break;
            }
            Table copy(entry.table->SharedDefinition());
            for (const RecordRef& record : *records) (void)copy.Put(record.Bytes(), false);
            entry.table->Clear();
            entry.table->SetRecords(std::vector<RecordRef>(copy.Records().begin(), copy.Records().end()),
                                    true);
            if (entry.table->Save(kSaveRewrite) != Table::SaveResult::Saved) {
                result = BackupResult::Failed;
                break;
            }
            entry.table->Notify();
            counter.Add(entry.path);
        }
        if (result == BackupResult::Done) {
            Log(LogCategory::Flow, 4, "restore of export files");
            if (!CopyExportFiles(base, String(), counter)) result = BackupResult::Failed;
        }
        Log(LogCategory::Flow, 4, "restore count: %d", counter.count);
        if (result == BackupResult::Failed) Warn(Translate("Database restore failed"));
    }
    // The marker goes only now, so that a restore cut short by a crash runs again at the next start.
    DeleteFile(kRestoreMarker);
    return result;
}

void BackupReminder() {
    if (ProgramSettings.GetInt("no_backup") || !dialogs) return;
    const int period = std::clamp(GetParamTextInt("BCKRMD", 0), 0, 4);
    const int last = GetParamTextInt("LSTBCK", 0);
    if (Today() < last + kReminderDays[period]) return;
    const std::optional<DayNumber> known = last > kDayOf1970 ? std::optional<DayNumber>(last) : std::nullopt;
    SetParamInt("BCKRMD", std::clamp(dialogs->AskReminderPeriod(known), 0, 4));
    if (dialogs->Confirm(Translate("Would you like to backup the database?"))) (void)BackupDatabase();
}
