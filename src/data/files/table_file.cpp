/*
 * Loads a table's text file into records ordered by key and writes changes back, either as a whole
 * new file put in place by a rename or one line at a time. slots_ tells which lines of the file
 * are in use, index_ maps each key to its line, and records_ holds copies only when lines cannot
 * be read back from the file. A load or a full rewrite sets these together; WriteLineInPlace then
 * updates them record by record. Erased lines stay in the file as free slots until a new record
 * takes them or CompactFile closes the gaps.
 */
#include "data/files/table_file.h"

#include <fcntl.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "data/journal/journal.h"
#include "data/journal/journal_entry.h"
#include "foundation/core/error_types.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_handle.h"
#include "foundation/files/file_settings.h"
#include "foundation/files/file_stream.h"
#include "foundation/files/file_system.h"
#include "foundation/files/path.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

// A line whose length is off by more than this is garbage; within it, the line is kept and the
// table repaired.
constexpr int kLengthTolerance = 150;
// A bad line this close to the end of the file ends the load instead of being skipped.
constexpr int64_t kTailSlack = 16;
constexpr int kLinesPerSchedulerCheck = 128;
constexpr int kWriteChunk = 65536;
constexpr int kReadChunk = 1 << 20;
constexpr std::string_view kDataFolder = "files\\data\\";

// Every open file of a name, the latest last: the journal works with the latest one still open.
std::unordered_map<std::string, std::vector<TableFile*>>& Registry() {
    static std::unordered_map<std::string, std::vector<TableFile*>> registry;
    return registry;
}

std::function<std::unique_ptr<TableLoadProgress>(const String&)>& ProgressFactory() {
    static std::function<std::unique_ptr<TableLoadProgress>(const String&)> factory;
    return factory;
}

constexpr int64_t kProgressAfterMs = 1000;

String BackupPath(const String& path) { return path + "~"; }

void ReportSaveFailure(const String& path) {
    Log(LogCategory::Data, 1, "save of %s failed, previous file kept", path.CStr());
    QueueError(
        ErrorType::File,
        String::Format(Translate("Table file %s could not be saved; the previous file is kept."), path.CStr())
            .CStr());
}

// Writes the lines to "~", syncs, renames over path. replaced tells whether the rename happened.
bool WriteReplacing(const TableDef& def, const String& path, std::span<const void* const> records, int flags,
                    bool& replaced) {
    replaced = false;
    // Counts as success while replaced stays false, so Rewrite and CompactFile leave their line
    // state as it was.
    if (FilesReadOnly()) return true;
    // The log may still hold older records of this file: they reach it first, so that a replay
    // never puts them back over the new one.
    CheckpointJournal();
    // An empty table is kept as no file at all, and Load returns no records for a missing one.
    if (records.empty()) {
        if (FileExists(path.CStr()) && !DeleteFile(path.CStr())) return false;
        replaced = true;
        return SyncFolderOf(path);
    }
    String backup = BackupPath(path);
    int share = kShareRetry | kShareAsk | ((flags & kSaveCompressed) ? kShareCompressed : 0);
    FileStream out(backup.CStr(), FileMode::Write, share);
    if (!out.IsOpen()) return false;
    LineFormat format(def);
    String chunk;
    bool ok = true;
    for (size_t i = 0; i < records.size() && ok; ++i) {
        format.AppendLine(records[i], chunk);
        if (chunk.Length() >= kWriteChunk) {
            ok = out.Write(chunk.View());
            chunk.Clear();
        }
        if (i % kLinesPerSchedulerCheck == kLinesPerSchedulerCheck - 1) QuickScheduler();
    }
    if (ok && !chunk.IsEmpty()) ok = out.Write(chunk.View());
    ok = ok && out.Commit();
    // Close comes first in the condition so that it runs after a failed write too. The new lines
    // are synced and closed before the rename, so a failure up to here costs only the "~" file and
    // the old table stays whole.
    ok = out.Close() && ok;
    ok = ok && RenameFile(backup.CStr(), path.CStr());
    if (!ok) {
        DeleteFile(backup.CStr());
        return false;
    }
    // From here the new file is in place even if the folder sync fails: the caller can get false
    // with replaced true, and has to follow the new lines all the same.
    replaced = true;
    return SyncFolderOf(path);
}

std::vector<const void*> Pointers(const std::vector<String>& records) {
    std::vector<const void*> pointers;
    pointers.reserve(records.size());
    for (const String& record : records) pointers.push_back(record.CStr());
    return pointers;
}

}  // namespace

// Makes a rename or deletion in the path's folder durable, since syncing a file does not cover its
// directory entry. Read-only and file-sharing terminals report true without doing anything.
bool SyncFolderOf(std::string_view path) {
    if (IsFileSharingClient() || FilesReadOnly()) return true;
    String folder = PathToUnix(PathDirectory(path));
    FileSystem& system = CurrentFileSystem();
    int fd = system.Open(folder.IsEmpty() ? "." : folder.CStr(), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return false;
    bool synced = system.Sync(fd) == 0;
    system.Close(fd);
    if (!synced)
        Log(LogCategory::File, 1, "folder sync failed for %.*s", static_cast<int>(path.size()), path.data());
    return synced;
}

bool SaveTableAs(const TableDef& def, const String& path, std::span<const void* const> records, int flags) {
    bool replaced;
    if (WriteReplacing(def, path, records, flags, replaced)) return true;
    ReportSaveFailure(path);
    return false;
}

std::optional<String> TableFile::PathOfTable(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string path(name);
    // Dots become separators before underscores become dots; the other way round, the new dots
    // would turn into separators too. "files.data.rates" gives "files\data\rates.000" and
    // "files.data.rates_csv" gives "files\data\rates.csv".
    std::replace(path.begin(), path.end(), '.', '\\');
    if (path.find('_') != std::string::npos)
        std::replace(path.begin(), path.end(), '_', '.');
    else
        path += ".000";
    if (path[0] == '\\' || path[0] == '/') return std::nullopt;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        // Underscores can form a parent folder: "a.__.b" has become "a\..\b" by now and is
        // refused. Only a whole component counts, so "a__b" passes as "a..b".
        if (path.compare(start, end - start, "..") == 0) return std::nullopt;
        start = end + 1;
    }
    return String(path);
}

TableFile::TableFile(std::shared_ptr<const TableDef> def)
    : def_(std::move(def)), format_(*def_), index_(*def_) {
    if (std::optional<String> path = PathOfTable(def_->Name().View())) {
        path_ = *path;
    } else {
        Log(LogCategory::Data, 1, "table name refused as a file name: %s", def_->Name().CStr());
    }
    registered_name_ = def_->Name();
    Registry()[std::string(registered_name_.View())].push_back(this);
}

TableFile::~TableFile() {
    auto found = Registry().find(std::string(registered_name_.View()));
    if (found == Registry().end()) return;
    std::erase(found->second, this);
    // Find takes back() of any list it finds, so an emptied list must leave the registry.
    if (found->second.empty()) Registry().erase(found);
}

TableFile* TableFile::Find(std::string_view table_name) {
    auto found = Registry().find(std::string(table_name));
    return found == Registry().end() ? nullptr : found->second.back();
}

void SetTableLoadProgress(
    std::function<std::unique_ptr<TableLoadProgress>(const String& table_name)> factory) {
    ProgressFactory() = std::move(factory);
}

// Elsewhere slots and index stay empty: Load gives records only, and TakeLines stops after the
// reset.
bool TableFile::KeepsLines() const { return ThisTerminal.IsMaster() && !IsFileSharingClient(); }

void TableFile::ResetLines(bool keep_records) {
    slots_.clear();
    index_.Clear();
    records_.clear();
    keeps_records_ = keep_records;
    holes_ = false;
    hole_search_ = 0;
}

TableFile::LoadResult TableFile::LoadOrRecover() {
    if (path_.IsEmpty()) return {};
    if (KeepsLines() && !FilesReadOnly()) {
        String backup = BackupPath(path_);
        // The rename is the last step of a save, so a "~" beside the table file belongs to a save
        // that did not finish and may be cut short: the table file wins and the leftover is
        // deleted. Only with no table file does the leftover take its place.
        if (FileExists(backup.CStr())) {
            if (!FileExists(path_.CStr())) {
                Log(LogCategory::Data, 1, "recovering %s from its backup", path_.CStr());
                if (RenameFile(backup.CStr(), path_.CStr())) SyncFolderOf(path_);
            } else {
                DeleteFile(backup.CStr());
                SyncFolderOf(path_);
            }
        }
    }
    return Load(path_);
}

TableFile::LoadResult TableFile::Load(const String& path) {
    Log(LogCategory::Data, 1, "Loading %s", def_->Name().CStr());
    ResetLines(false);
    compressed_ = false;
    LoadResult result;
    if (path.IsEmpty() || !FileExists(path.CStr())) return result;

    int64_t started = CurrentFileSystem().NowMillis();
    FileStream in(path.CStr(), FileMode::Read, kShareRetry | kShareAsk | kShareCompressed);
    if (!in.IsOpen()) {
        // Blocks Rewrite and WriteLineInPlace until a later load reads the file completely;
        // otherwise a table that looks empty could overwrite the data still on disk.
        load_failed_ = true;
        result.outcome = LoadOutcome::Failed;
        return result;
    }
    const int64_t file_size = in.Size();
    compressed_ = in.IsCompressed();
    String data;
    data.Resize(static_cast<int>(std::min<int64_t>(file_size, INT32_MAX - 1)));
    int filled = 0;
    while (filled < data.Length()) {
        int got = in.Read(data.Buffer() + filled, std::min(kReadChunk, data.Length() - filled));
        if (got <= 0) break;
        filled += got;
    }
    bool read_failed = in.HasFailed() || filled != data.Length();
    read_failed = !in.Close() || read_failed;
    if (read_failed) {
        Log(LogCategory::Data, 1, "error reading %s: the table is not written until it loads", path.CStr());
        load_failed_ = true;
        result.outcome = LoadOutcome::Failed;
        return result;
    }
    load_failed_ = false;

    // Line slots describe the table's own file only; another file is read as records alone.
    const bool keep_lines = KeepsLines() && path == path_;
    const int length = format_.LineLength();
    const int record_size = def_->RecordSize();
    // Keyed order makes the records come out sorted, and emplace leaves an existing entry alone,
    // so of lines with one key the first stays.
    std::map<String, int, KeyLess> found(KeyLess{def_.get()});
    int line_count = 0;  // lines kept, those of a repeated key included
    bool repair = false;
    // Whether every line stands at line number x (length + 2) and ends in CR LF, so that lines can
    // be read back from the file at the places of their slots.
    bool aligned = true;
    std::string_view text = data.View();
    size_t position = 0;
    int64_t ticks = CurrentTicks;
    const int64_t expected_lines = length > 0 ? file_size / (length + 2) : 0;
    std::unique_ptr<TableLoadProgress> progress =
        ProgressFactory() ? ProgressFactory()(def_->Name()) : nullptr;
    bool shown = false;
    for (int lines = 1; position < text.size(); ++lines) {
        if (lines % kLinesPerSchedulerCheck == 0) {
            if (progress) {
                if (!shown && lines < expected_lines / 2 &&
                    CurrentFileSystem().NowMillis() - started >= kProgressAfterMs) {
                    progress->Show();
                    shown = true;
                }
                progress->SetPercent(expected_lines > 0 ? static_cast<int>(lines * 100 / expected_lines)
                                                        : 100);
            }
            if (CurrentTicks != ticks) {
                ticks = CurrentTicks;
                QuickScheduler();
            }
        }
        // A line ends at its LF or after kMaxLineBytes, whichever comes first, so text without
        // line breaks still moves position forward.
        size_t limit = std::min(text.size(), position + LineFormat::kMaxLineBytes);
        size_t newline = text.find('\n', position);
        size_t end = newline == std::string_view::npos || newline >= limit ? limit : newline;
        std::string_view line = text.substr(position, end - position);
        // With a length of 98, the line at position 100 must have CR at 198 and LF at 199. One
        // line that fails this can move the later ones off their places, so aligned stays false
        // from then on.
        aligned = aligned && end == newline && end == position + length + 1 && text[end - 1] == '\r';
        position = end == newline ? end + 1 : end;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        const int size = static_cast<int>(line.size());
        if (size != length) {
            // With a length of 100, sizes 50 to 250 are kept; with 400, sizes 250 to 550. ReadLine
            // leaves missing fields empty and ignores what is past the length.
            bool tolerable = std::abs(size - length) <= kLengthTolerance && size * 2 >= length;
            if (!tolerable) {
                aligned = false;
                if (static_cast<int64_t>(text.size() - position) > kTailSlack) {
                    repair = true;
                    continue;
                }
                break;
            }
            repair = true;
        }
        String record;
        record.Resize(record_size);
        format_.ReadLine(line, record.Buffer());
        // The line number counts kept lines only. A repeated key's line is counted but belongs to
        // no record, so its slot stays free, which holes_ records.
        auto [at, added] = found.emplace(std::move(record), keep_lines ? line_count : -1);
        ++line_count;
        if (!added) holes_ = true;
    }
    progress.reset();
    result.outcome = LoadOutcome::Loaded;
    result.records.reserve(found.size());
    for (const auto& entry : found) result.records.push_back(entry.first);

    // Lines can be copied from the file only if it is plain and each stands at its computed place;
    // otherwise CompactFile needs the records in memory.
    keeps_records_ = compressed_ || !aligned;
    if (keep_lines) {
        slots_.assign(line_count, false);
        if (keeps_records_) records_.resize(line_count);
        for (const auto& [record, line] : found) {
            // The map is walked in key order without repeats, so the index is already ordered and
            // Order is not needed.
            index_.Append(record.View(), line);
            slots_[line] = true;
            if (keeps_records_) records_[line] = record;
        }
        bool rewrite = false;
        int64_t expected_size = int64_t{length + 2} * static_cast<int64_t>(result.records.size());
        if (!repair && slots_.size() != result.records.size()) {
            if (!CompactFile()) ReportSaveFailure(path_);
        } else if (!result.records.empty() && repair) {
            Log(LogCategory::Data, 2, "repairing table: some records had wrong size and/or duplicate keys");
            rewrite = true;
        } else if (!result.records.empty() && expected_size != file_size) {
            Log(LogCategory::Data, 2, "repairing table: total file size was wrong");
            rewrite = true;
        }
        // Compressed tables in this folder are turned back into plain ones; with compressed_
        // cleared first, Rewrite does not add the compression flag again.
        if (compressed_ && path.View().starts_with(kDataFolder)) {
            compressed_ = false;
            rewrite = true;
        }
        if (rewrite && path == path_) {
            // A failure is reported inside Rewrite and does not undo the load. On success
            // TakeLines numbers the lines anew in the key order of these records.
            std::vector<const void*> pointers = Pointers(result.records);
            (void)Rewrite(pointers, kSaveRewrite | (compressed_ ? kSaveCompressed : 0));
        }
    } else if (compressed_ && path.View().starts_with(kDataFolder)) {
        compressed_ = false;
    }
    Log(LogCategory::Data, 2, "load time %d ms", static_cast<int>(CurrentFileSystem().NowMillis() - started));
    return result;
}

void TableFile::TakeLines(std::span<const void* const> records) {
    // A file just written has each line at its place, so copies are needed only for a compressed
    // one. Record i stands on line i.
    ResetLines(compressed_);
    if (!KeepsLines()) return;
    const int record_size = def_->RecordSize();
    slots_.reserve(records.size());
    if (keeps_records_) records_.reserve(records.size());
    for (const void* record : records) {
        std::string_view bytes(static_cast<const char*>(record), record_size);
        index_.Append(bytes, static_cast<int>(slots_.size()));
        slots_.push_back(true);
        if (keeps_records_) records_.emplace_back(bytes);
    }
    // A key given twice keeps its first line, as a load would.
    for (int line : index_.Order()) {
        slots_[line] = false;
        if (keeps_records_) records_[line] = String();
        holes_ = true;
    }
}

bool TableFile::Rewrite(std::span<const void* const> records, int flags) {
    if (path_.IsEmpty()) return false;
    if (load_failed_) {
        Log(LogCategory::Data, 1, "table %s did not load and is not written", def_->Name().CStr());
        QueueError(
            ErrorType::Table,
            String::Format(Translate("Table %s could not be loaded and is not saved."), def_->Name().CStr())
                .CStr());
        return false;
    }
    if (compressed_) flags |= kSaveCompressed;
    bool replaced;
    bool ok = WriteReplacing(*def_, path_, records, flags, replaced);
    // Tested apart from ok: after a rename whose folder sync failed, the new lines are in the file
    // and the slots must match them.
    if (replaced) TakeLines(records);
    if (!ok) ReportSaveFailure(path_);
    return ok;
}

void TableFile::SaveThroughJournal(std::span<const void* const> changed,
                                   std::span<const void* const> erased) {
    const int record_size = def_->RecordSize();
    auto bytes = [record_size](const void* record) {
        return std::span<const uint8_t>(static_cast<const uint8_t*>(record), record_size);
    };
    // Both lists go into one transaction. Erasures come first: applied in this order, a key found
    // in both ends with its changed record.
    BeginTransaction();
    for (const void* record : erased)
        AddJournalEntry(MakeRecordEntry(def_->Name().View(), kRecordErased, bytes(record)));
    for (const void* record : changed)
        AddJournalEntry(MakeRecordEntry(def_->Name().View(), kRecordChanged, bytes(record)));
    EndTransaction();
    Notify();
}

// Neither Rewrite nor SaveThroughJournal checks widths, so the question belongs before them; a
// value without room would be written as '*' and read back as 0.
bool TableFile::AcceptsRecord(const void* record) const {
    std::optional<int> field = format_.FieldThatDoesNotFit(record);
    if (!field) return true;
    QueueError(ErrorType::Table, String::Format(Translate("Value of field %s does not fit in table %s."),
                                                def_->FieldName(*field).CStr(), def_->Name().CStr())
                                     .CStr());
    return false;
}

int TableFile::FreeLine() {
    if (holes_) {
        for (int line = hole_search_; line < static_cast<int>(slots_.size()); ++line)
            if (!slots_[line]) {
                hole_search_ = line + 1;
                return line;
            }
        holes_ = false;
    }
    slots_.push_back(false);
    if (keeps_records_) records_.emplace_back();
    return static_cast<int>(slots_.size()) - 1;
}

// Applies one record image, header and record, to the slots, index and file. False means the table
// did not load or the write failed; an image of the wrong size or an erasure of an unknown key
// counts as done.
bool TableFile::WriteLineInPlace(FileStream& file, std::string_view image) {
    if (load_failed_) {
        Log(LogCategory::Data, 1, "table %s did not load and is not written", def_->Name().CStr());
        return false;
    }
    if (def_->KeyCount() == 0) return true;
    const int record_size = def_->RecordSize();
    if (static_cast<int>(image.size()) != kRecordImageHeader + record_size) {
        Log(LogCategory::Data, 1, "journal record of %s has the wrong size", def_->Name().CStr());
        return true;
    }
    const std::string_view record = image.substr(kRecordImageHeader);
    bool erased = (static_cast<uint8_t>(image[2]) & kRecordErased) != 0;
    if (erased) {
        std::optional<int> line = index_.Erase(record);
        if (!line) return true;
        // The file is not touched: the old line stays there until FreeLine hands it out again or
        // CompactFile drops it. hole_search_ moves back to keep free lines from standing before
        // it.
        slots_[*line] = false;
        if (keeps_records_) records_[*line] = String();
        holes_ = true;
        hole_search_ = std::min(hole_search_, *line);
        return true;
    }
    // A known key keeps its line and is overwritten there; a new key takes a free one. LineOf has
    // just missed in that case, so Insert cannot refuse the key.
    std::optional<int> found = index_.LineOf(record);
    const int line = found ? *found : FreeLine();
    if (!found) {
        (void)index_.Insert(record, line);
        slots_[line] = true;
    }
    if (keeps_records_) records_[line] = String(record);
    // A compressed file cannot be written in place: CompactFile rewrites it whole.
    if (compressed_) {
        rewrite_pending_ = true;
        return true;
    }
    String text = format_.Line(record.data());
    return file.Seek(int64_t{line} * (format_.LineLength() + 2)) && file.Write(text.View());
}

std::vector<int> TableFile::CompactedOrder() const {
    // Each free line takes the last line still in use, until no line in use is left after it.
    std::vector<int> order;
    int tail = static_cast<int>(slots_.size());
    for (int line = 0; line < tail; ++line) {
        if (slots_[line]) {
            order.push_back(line);
            continue;
        }
        do --tail;
        while (tail > line && !slots_[tail]);
        if (tail <= line) break;
        order.push_back(tail);
    }
    return order;
}

bool TableFile::CopyLines(FileStream& from, FileStream& to, int first, int count) const {
    const int64_t stride = format_.LineLength() + 2;
    if (!from.Seek(first * stride)) return false;
    String chunk;
    for (int64_t left = count * stride; left > 0;) {
        const int size = static_cast<int>(std::min<int64_t>(left, kReadChunk));
        chunk.Resize(size);
        if (from.Read(chunk.Buffer(), size) != size || !to.Write(chunk.View())) return false;
        left -= size;
    }
    return true;
}

bool TableFile::WriteCompacted(const std::vector<int>& order, bool& replaced) const {
    const int flags = compressed_ ? kSaveCompressed : 0;
    // Copies in memory go through WriteReplacing, the way for compressed or misaligned files;
    // plain files have their lines copied from disk without formatting them again.
    if (keeps_records_) {
        std::vector<const void*> pointers;
        pointers.reserve(order.size());
        for (int line : order) pointers.push_back(records_[line].CStr());
        return WriteReplacing(*def_, path_, pointers, flags, replaced);
    }
    replaced = false;
    if (FilesReadOnly()) return true;
    if (order.empty()) return WriteReplacing(*def_, path_, {}, flags, replaced);
    FileStream in(path_.CStr(), FileMode::Read, kShareRetry | kShareAsk);
    const String backup = BackupPath(path_);
    FileStream out(backup.CStr(), FileMode::Write, kShareRetry | kShareAsk);
    bool ok = in.IsOpen() && out.IsOpen();
    // Lines that keep their place are copied in runs; a line that moves is copied alone.
    for (size_t i = 0; ok && i < order.size();) {
        size_t run = 1;
        while (i + run < order.size() && order[i + run] == order[i] + static_cast<int>(run)) ++run;
        ok = CopyLines(in, out, order[i], static_cast<int>(run));
        i += run;
        QuickScheduler();
    }
    ok = ok && out.Commit();
    ok = out.Close() && ok;
    ok = in.Close() && ok;
    ok = ok && RenameFile(backup.CStr(), path_.CStr());
    if (!ok) {
        DeleteFile(backup.CStr());
        return false;
    }
    replaced = true;
    return SyncFolderOf(path_);
}

bool TableFile::CompactFile() {
    if (!holes_ && !rewrite_pending_) return true;
    const std::vector<int> order = CompactedOrder();
    bool replaced;
    const bool ok = WriteCompacted(order, replaced);
    // Read-only mode or a failed write: the file has its old lines, so slots, index and holes_
    // stay and a later call tries again.
    if (!replaced) return ok;
    // The file now holds the compacted lines: the index and the slots follow it.
    std::vector<int> new_lines(slots_.size(), -1);
    std::vector<String> records;
    if (keeps_records_) records.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // An order of 0, 4, 2 gives new_lines 0, -1, 2, -1, 1. Renumber reads only the entries of
        // lines in use, so no -1 reaches the index.
        new_lines[order[i]] = static_cast<int>(i);
        if (keeps_records_) records.push_back(std::move(records_[order[i]]));
    }
    index_.Renumber(new_lines);
    slots_.assign(order.size(), true);
    records_ = std::move(records);
    holes_ = false;
    hole_search_ = 0;
    rewrite_pending_ = false;
    return ok;
}

void TableFile::AddListener(Listener listener) {
    // A second registration is ignored without a call. A new listener is called at once, so it
    // need not wait for the next change.
    if (!listener || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
    listeners_.push_back(listener);
    listener();
}

void TableFile::RemoveListener(Listener listener) { std::erase(listeners_, listener); }

void TableFile::Notify() {
    if (change_counter_) change_counter_();
    // Works on a copy because a listener may add or remove listeners while it runs, which would
    // upset a loop over listeners_ itself.
    std::vector<Listener> listeners = listeners_;
    for (Listener listener : listeners) listener();
}

bool TableFile::ApplyReceived(std::string_view image) const {
    if (!receiver_ || static_cast<int>(image.size()) != kRecordImageHeader + def_->RecordSize()) return false;
    receiver_(image);
    return true;
}

void TableFile::SetTableCode(int digit, char letter) {
    // Clearing first leaves no old second character behind a lone letter. Digit 3 with 'B' gives
    // "3B", 12 gives "9B" and 0 gives just "B".
    std::fill(std::begin(table_code_), std::end(table_code_), '\0');
    if (digit >= 1) {
        table_code_[0] = static_cast<char>('0' + std::min(digit, 9));
        table_code_[1] = letter;
    } else {
        table_code_[0] = letter;
    }
}
