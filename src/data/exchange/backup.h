#pragma once
// Backup of the whole database into the backup folder, the restore from it at the next start, and
// the reminder to make backups. The backup folder is the setting "backup_location" (a '\' added when
// needed) followed by "backup_" and the installation number (the setting "InstallationNumber");
// inside it every table file keeps its path relative to the program folder and the export files lie
// under "files\export\". Each file in the backup is replaced only once its new copy is whole.
#include <memory>
#include <optional>

#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

inline constexpr const char* kRestoreMarker = "files\\orvtrestore.000";

// The windows these steps show; the toolkit connects them. Without them nothing is shown, warnings
// are only logged, questions are answered no and the reminder asks nothing.
class BackupProgress {
  public:
    virtual ~BackupProgress() = default;
    virtual void ShowFile(const String& path) = 0;
    virtual void ShowCount(int copied) = 0;
};
class BackupDialogs {
  public:
    virtual ~BackupDialogs() = default;
    // The "Database Backup" or "Database Restore" window, closed when the result is dropped.
    virtual std::unique_ptr<BackupProgress> OpenProgress(const char* title) = 0;
    virtual void Warn(const char* text) = 0;
    virtual bool Confirm(const char* text) = 0;
    // The "Backup Warning" dialog: the last backup's day (nullopt when none is known); answers the
    // chosen period index 0..4 once OK is pressed.
    virtual int AskReminderPeriod(std::optional<DayNumber> last_backup) = 0;
};
// Not owned; null disconnects.
void SetBackupDialogs(BackupDialogs* dialogs);
// Ends the program after a confirmed restore request; the application connects its shutdown.
void SetRestoreShutdown(void (*shutdown)());

String BackupDirectory();
enum class [[nodiscard]] BackupResult : uint8_t{Done, Failed};
// Copies every catalogue table and every export file into the backup folder and sets "LSTBCK" to
// today; a failed copy shows "Database backup failed" and stops, leaving "LSTBCK".
BackupResult BackupDatabase();
// Asks twice; when confirmed creates the restore marker and ends the program.
void RequestRestore();
// Master, at start-up: with the restore marker, loads every table from the backup folder, rewrites
// it and copies the export files back; the marker is deleted once the restore has ended.
BackupResult RestoreDatabase();
// Master, at start-up: the reminder when the last backup is older than the period "BCKRMD".
void BackupReminder();
