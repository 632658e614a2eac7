#pragma once
// The windows of the backup, the restore, the backup reminder and the rebuild of document archives:
// the toolkit's side of the seams that the data layer's exchange code declares. The start-up
// connects them once the screen is up.
#include <memory>
#include <optional>

#include "data/exchange/backup.h"
#include "foundation/files/file_prompts.h"
#include "foundation/time/calendar.h"

// The backup and restore steps' windows: their progress window, the warning and question boxes and
// the "Backup Warning" dialog.
class ToolkitBackupDialogs : public BackupDialogs {
  public:
    std::unique_ptr<BackupProgress> OpenProgress(const char* title) override;
    void Warn(const char* text) override;
    bool Confirm(const char* text) override;
    int AskReminderPeriod(std::optional<DayNumber> last_backup) override;
};

// The "Progress" window of a rebuild of document archives, with its "Exporting..." bar in percent;
// shown until the result is dropped.
std::unique_ptr<ProgressDisplay> OpenRebuildProgress();
