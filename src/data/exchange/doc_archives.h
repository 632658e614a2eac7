#pragma once
// The document archives of the export folder ("files\export\fyymmdd0.NNN", one per business day)
// and the text copies of documents that payment devices print, kept in docarchiveheader and
// docarchivedetail.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/files/file_prompts.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

// Whether the day's archive exists with more than 31 bytes (a shorter one must be rebuilt).
bool DocArchiveExists(DayNumber day);

// Writes the archive of one day's documents into the folder; the documents module connects it.
using DayArchiveWriter = std::function<void(DayNumber day, const String& folder)>;
void SetDayArchiveWriter(DayArchiveWriter writer);
// The "Progress" window of a rebuild, titled "Exporting..."; the toolkit connects it.
void SetRebuildProgress(std::function<std::unique_ptr<ProgressDisplay>()> factory);
// Master only: rebuilds the archives of the days first..last into folder (with only_missing, only
// those that DocArchiveExists does not find); silent shows no progress.
void RebuildDocumentArchives(DayNumber first, DayNumber last, bool only_missing, const String& folder,
                             bool silent);

// What is stored of one printed document besides its lines.
struct ArchivedText {
    int doc_class = 0;
    int doc_type = 0;
    int doc_id = 0;
    int doc_number = 0;
    int process = 0;
    std::optional<String> full_number;  // cut to 50 characters; nullopt leaves it empty
    int type = 0;
    int employee = 0;
};
// Stores the lines (each cut to 127 characters) as one header and its details in one transaction;
// false when the master's counter gives no header code.
[[nodiscard]] bool StoreDocArchiveLines(const std::vector<String>& lines, const ArchivedText& document);
