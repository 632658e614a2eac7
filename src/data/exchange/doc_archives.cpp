/*
 * Keeps the per-day archive files complete and stores text copies of printed documents in two
 * tables. RebuildDocumentArchives walks a range of days, can ask DocArchiveExists which to skip,
 * and hands the rest to the connected writer. StoreDocArchiveLines works apart from that and
 * writes a header and its lines under one counter code. The writer and the progress factory are
 * shared by the whole program and must be set before a rebuild to have an effect.
 */
#include "data/exchange/doc_archives.h"

#include "data/catalogue/document_records.h"
#include "data/exchange/day_files.h"
#include "data/journal/journal.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/clocks.h"

namespace {

constexpr int kSmallestArchive = 31;

DayArchiveWriter day_archive_writer;
std::function<std::unique_ptr<ProgressDisplay>()> rebuild_progress;

}  // namespace

void SetDayArchiveWriter(DayArchiveWriter writer) { day_archive_writer = std::move(writer); }
void SetRebuildProgress(std::function<std::unique_ptr<ProgressDisplay>()> factory) {
    rebuild_progress = std::move(factory);
}

bool DocArchiveExists(DayNumber day) {
    const String path = DayExportPath("files\\export\\", "f", day);
    FileStream file(path.CStr(), FileMode::Read);
    if (!file.IsOpen()) {
        Log(LogCategory::Debug, 3, "Document archive not found for day %s", FormatDate(day).CStr());
        return false;
    }
    // A file of exactly 31 bytes still counts as missing; 32 is the smallest size accepted.
    if (file.Size() <= kSmallestArchive) {
        Log(LogCategory::Debug, 3, "Document archive %s has %d bytes, so it needs to be rebuild", path.CStr(),
            static_cast<int>(file.Size()));
        return false;
    }
    return true;
}

void RebuildDocumentArchives(DayNumber first, DayNumber last, bool only_missing, const String& folder,
                             bool silent) {
    if (!ThisTerminal.IsMaster()) return;
    Log(LogCategory::Debug, 1,
        "Rebuild document archives from:%s to:%s missing_only:%d silence_mode:%d output_folder:%s",
        FormatDate(first).CStr(), FormatDate(last).CStr(), only_missing ? 1 : 0, silent ? 1 : 0,
        folder.CStr());
    // Stays null when silent or when no factory is connected, so each use must test it.
    std::unique_ptr<ProgressDisplay> progress = !silent && rebuild_progress ? rebuild_progress() : nullptr;
    for (DayNumber day = first; day <= last; ++day) {
        // Days 10 to 14 show 25 percent at day 11. A single day shows 100, which also avoids a
        // division by zero.
        if (progress) progress->SetPercent(last > first ? (day - first) * 100 / (last - first) : 100);
        if (only_missing && DocArchiveExists(day)) continue;
        // Without a connected writer the days pass with nothing written.
        if (day_archive_writer) day_archive_writer(day, folder);
        RunScheduler(0, true, Restriction::Unrestricted, "PlugInRebuildDocumentArchive");
    }
}

bool StoreDocArchiveLines(const std::vector<String>& lines, const ArchivedText& document) {
    Table* headers = Table::Lookup(DocArchiveHeaderRecord::kTableName);
    Table* details = Table::Lookup(DocArchiveDetailRecord::kTableName);
    if (!headers || !details) return false;
    BeginTransaction();
    const std::optional<int32_t> code = headers->NextCounter();
    // The transaction is already open here, so it has to be ended before leaving.
    if (!code) {
        EndTransaction();
        return false;
    }
    const DayAndTime now = SplitUnixTime(LocalTimeSeconds());
    DocArchiveHeaderRecord header{};
    header.code = *code;
    header.rec_timestamp = static_cast<int32_t>(LocalTimeSeconds());
    header.doc_date = CurrentBusinessDay();
    SetFixedText(header.doc_time, String::Format("%02d:%02d", now.time.hours, now.time.minutes).View());
    header.process = document.process;
    header.doc_class = document.doc_class;
    header.doc_type = document.doc_type;
    header.doc_id = document.doc_id;
    header.doc_number = document.doc_number;
    // Without a number the field keeps the zeros from the header's initialisation.
    if (document.full_number) SetFixedText(header.full_doc_number, document.full_number->View());
    header.type = document.type;
    header.canceled = 0;
    header.employee_code = document.employee;
    for (size_t i = 0; i < lines.size(); ++i) {
        // A fresh zeroed record for each line keeps text of a longer line out of a shorter one.
        // The index counts from 0 and preserves the line order under the shared code.
        DocArchiveDetailRecord detail{};
        detail.code = *code;
        detail.index = static_cast<int32_t>(i);
        SetFixedText(detail.text, lines[i].View());
        (void)details->Put(&detail, true);
    }
    (void)headers->Put(&header, true);
    details->Save();
    headers->Save();
    EndTransaction();
    return true;
}
