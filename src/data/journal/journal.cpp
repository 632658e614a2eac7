#include "data/journal/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/files/table_file.h"
#include "data/journal/journal_entry.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/core/error_types.h"
#include "foundation/core/memory.h"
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

constexpr int kJournalShare = kShareRetry | kShareAsk;
// A deferred checkpoint runs once the log or the list of files to sync grows past these bounds,
// whatever the pace of the commits: it syncs every file it covers, so the hundreds of sales that
// share one cost little more than their log syncs, a sale a minute apart as much as back to back.
// Between checkpoints the log, synced at each commit, is what a replay brings the files back from.
constexpr int64_t kCheckpointLogBytes = 4 << 20;
constexpr size_t kCheckpointFiles = 64;
// A checkpoint asked for while a commit runs, or after a commit that erased records (a table file
// keeps an erased record's line until the checkpoint compacts it), comes this long afterwards.
constexpr int64_t kCheckpointDelayMs = 1000;

std::string_view Chunk(const ChunkList& list, int index) { return list.Chunk(index)->View(); }

bool EndsWithMarker(const ChunkList& list) {
    return !list.IsEmpty() && JournalEntryView(Chunk(list, list.Count() - 1)).IsEndMarker();
}

bool IsMasterTerminal() { return ThisTerminal.IsMaster() && !IsFileSharingClient(); }

// Whether every terminal must see the transaction: it changes records or an open table.
bool IsForEveryTerminal(const ChunkList& list) {
    for (const String& chunk : list) {
        JournalEntryView entry(chunk.View());
        std::optional<uint32_t> kind = entry.Kind();
        if (kind == static_cast<uint32_t>(JournalKind::RecordChange)) return true;
        if (kind == static_cast<uint32_t>(JournalKind::FileWrite) && OpenTableFileNumber(entry.Path()))
            return true;
    }
    return false;
}

// The entries in groups of equal kind and name, each group where its first member came, the
// members in their order. The chunks move; none is copied.
constexpr int kLinearGroupingEntries = 64;

// The grouping key of an entry: its first four bytes (NUL-padded) and the name it groups by.
struct GroupKey {
    char kind[4] = {};
    std::string_view name;

    GroupKey() = default;
    explicit GroupKey(std::string_view chunk) : name(JournalEntryView(chunk).GroupName()) {
        chunk.copy(kind, std::min<size_t>(chunk.size(), sizeof kind));
    }
    bool operator==(const GroupKey& other) const {
        return std::memcmp(kind, other.kind, sizeof kind) == 0 && name == other.name;
    }
};

ChunkList Grouped(ChunkList pending) {
    const int count = pending.Count();
    std::vector<int> group_of(static_cast<size_t>(count));  // numbered in the order groups first come
    int groups = 0;
    if (count <= kLinearGroupingEntries) {
        // A commit holds a few entries of a few files: the groups are searched, most recent first.
        std::array<GroupKey, kLinearGroupingEntries> keys;
        for (int i = 0; i < count; ++i) {
            const GroupKey key(Chunk(pending, i));
            int group = groups - 1;
            while (group >= 0 && !(keys[group] == key)) --group;
            if (group < 0) {
                group = groups++;
                keys[group] = key;
            }
            group_of[i] = group;
        }
    } else {
        std::map<std::string, int> numbers;
        for (int i = 0; i < count; ++i) {
            JournalEntryView entry(Chunk(pending, i));
            std::string key(Chunk(pending, i).substr(0, 4));
            key.resize(4, '\0');
            key.append(entry.GroupName());
            auto [at, added] = numbers.emplace(std::move(key), groups);
            if (added) ++groups;
            group_of[i] = at->second;
        }
    }
    if (groups <= 1 || groups == count) return pending;
    // Each group's entries go, in their order, where the groups before it end.
    std::vector<int> next(static_cast<size_t>(groups) + 1, 0);
    for (int group : group_of) ++next[group + 1];
    for (int group = 0; group < groups; ++group) next[group + 1] += next[group];
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[next[group_of[i]]++] = i;
    pending.Reorder(order);
    return pending;
}

String PacketOf(const ChunkList& list) {
    String packet;
    packet.AppendChar(kNetworkTransactionCode);
    list.AppendSerialized(packet);
    return packet;
}

// One file that the application of a list writes, kept open until every file is written.
struct OpenTarget {
    String path;
    std::unique_ptr<FileStream> stream;
    TableFile* table = nullptr;
    bool created = false;
    bool written = false;  // by the list being applied; set by WriteEntries, cleared by its caller
};

bool IsTerminatedText(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }

bool RecordTextsTerminated(const TableDef& def, std::string_view record) {
    for (const FieldDef& field : def.Fields()) {
        if (field.memory_type != MemoryType::Text || field.offset < 0) continue;
        if (!IsTerminatedText(record.substr(field.offset, field.size + 1))) return false;
    }
    return true;
}

// A reading of the free space that shows this much room is used again for this long: a sale asks
// several times within milliseconds, and no till's sales fill that much in a second. Below it every
// question asks the system.
constexpr int64_t kReusedReadingBytes = 256LL << 20;
constexpr int64_t kReusedReadingMs = 1000;

// The bytes that the program may still write on the file system of the site's files, in whose
// folder it works; nullopt when the system cannot tell.
std::optional<int64_t> FreeDiskBytes() {
    static int64_t read_bytes = -1;
    static int64_t read_at = 0;
    const int64_t now = MonotonicMillis();
    if (read_bytes >= kReusedReadingBytes && now - read_at >= 0 && now - read_at < kReusedReadingMs)
        return read_bytes;
    struct statvfs space {};
    if (statvfs(".", &space) != 0) {
        read_bytes = -1;
        return std::nullopt;
    }
    read_bytes = static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize);
    read_at = now;
    return read_bytes;
}

[[noreturn]] void StopForJournal(const char* what) {
    Log(LogCategory::Data, 1, "transaction journal: %s; the log is kept for replay", what);
    CriticalError(String::Format("Transaction journal: %s", what).CStr());
}

}  // namespace

namespace {

// The file an entry writes: its table (for a record change), its path and the mode to open it in;
// false for the end marker, a kind this program does not know, or a table without a file. The path
// stays valid while the table and the entry do. Entries of one table come together (grouping), so
// a table is looked up once for a run of them.
class EntryFiles {
  public:
    bool Find(const String& chunk, TableFile*& table, std::string_view& path, FileMode& mode) {
        JournalEntryView entry(chunk.View());
        std::optional<uint32_t> kind = entry.Kind();
        table = nullptr;
        mode = FileMode::ReadWrite;
        if (kind == static_cast<uint32_t>(JournalKind::RecordChange)) {
            const std::string_view name = entry.TableName();
            if (!looked_up_ || name != name_) {
                name_ = name;
                table_ = TableFile::Find(name);
                looked_up_ = true;
            }
            table = table_;
            if (!table || table->Path().IsEmpty()) return false;
            path = table->Path().View();
            return true;
        }
        if (kind == static_cast<uint32_t>(JournalKind::FileWrite) && chunk.Length() >= kFileEntryHeader) {
            path = entry.Path();
            mode = FileModeFromInt(static_cast<int>(entry.ModeNumber()));
            return true;
        }
        return false;
    }

  private:
    bool looked_up_ = false;
    std::string_view name_;  // in an entry of the list being walked
    TableFile* table_ = nullptr;
};

// Whether the list erases a record of a table file: its line keeps the record until the checkpoint
// compacts the file.
bool ErasesRecords(const ChunkList& list) {
    for (const String& chunk : list) {
        JournalEntryView entry(chunk.View());
        if (entry.Kind() != static_cast<uint32_t>(JournalKind::RecordChange)) continue;
        const std::string_view image = entry.RecordImage();
        if (image.size() > 2 && (static_cast<uint8_t>(image[2]) & kRecordErased) != 0) return true;
    }
    return false;
}

// The paths of the files that the list writes, each once; valid while the list and its tables are.
std::vector<std::string_view> FilesWritten(const ChunkList& list) {
    std::vector<std::string_view> paths;
    EntryFiles files;
    TableFile* table = nullptr;
    std::string_view path;
    FileMode mode = FileMode::ReadWrite;
    for (const String& chunk : list) {
        if (!files.Find(chunk, table, path, mode)) continue;
        // Grouping puts the entries of one file together: most are the file of the one before.
        if (!paths.empty() && paths.back() == path) continue;
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
    return paths;
}

// Writes the entries of list to their files, opening each file once into targets (a file already
// there is written again through its stream). False when an open or write failed.
bool WriteEntries(const ChunkList& list, std::vector<OpenTarget>& targets) {
    EntryFiles files;
    size_t last = targets.size();  // the target of the entry before, if any
    for (const String& chunk : list) {
        JournalEntryView entry(chunk.View());
        TableFile* table = nullptr;
        std::string_view path;
        FileMode mode = FileMode::ReadWrite;
        if (!files.Find(chunk, table, path, mode)) continue;
        // Grouping puts the entries of one file together, so the target of the entry before is
        // nearly always it; files kept from earlier commits come before those this list opens.
        OpenTarget* target = last < targets.size() && targets[last].path == path ? &targets[last] : nullptr;
        bool replaces = false;
        for (auto it = targets.rbegin(); !target && it != targets.rend(); ++it)
            if (it->path == path) target = &*it;
        if (!target) {
            OpenTarget opened;
            opened.path = String(path);
            opened.table = table;
            opened.created = !FileExists(opened.path.CStr());
            opened.stream = std::make_unique<FileStream>();
            if (!opened.stream->Open(opened.path.CStr(), mode, kJournalShare)) return false;
            targets.push_back(std::move(opened));
            target = &targets.back();
        } else if (!table && mode == FileMode::Write) {
            // A further whole-file image of an open file replaces what it holds entirely. One that
            // starts the file is written over it and the rest cut off: emptying the file first would
            // free its blocks only for the image to take new ones.
            if (entry.Offset() == 0)
                replaces = true;
            else if (!target->stream->Truncate(0))
                return false;
        }
        last = static_cast<size_t>(target - targets.data());
        target->written = true;
        if (table) {
            if (!table->WriteLineInPlace(*target->stream, entry.RecordImage())) return false;
        } else {
            std::string_view data = entry.Data();
            if (!target->stream->Seek(entry.Offset()) || !target->stream->Write(data)) return false;
            const int64_t end = static_cast<int64_t>(data.size());
            if (replaces && target->stream->Size() > end && !target->stream->Truncate(end)) return false;
        }
    }
    return true;
}

// Hands every target to the system and, with syncs, makes it durable: each file's writing is
// started before the first sync waits, so that the disk works on all of them at once and each sync
// then mostly waits for what is under way. Table files with free lines are compacted, the files
// closed, and the folders of new ones synced. ok is what came before; the result is false when that
// or any step failed.
bool FinishTargets(std::vector<OpenTarget>& targets, bool syncs, bool ok) {
    for (OpenTarget& target : targets)
        ok = (syncs ? target.stream->StartWriteback() : target.stream->Flush()) && ok;
    if (ok && syncs)
        for (OpenTarget& target : targets) ok = ok && target.stream->Commit();
    for (OpenTarget& target : targets)
        if (ok && target.table) ok = target.table->CompactFile();
    for (OpenTarget& target : targets) ok = target.stream->Close() && ok;
    // A folder that gained several files is synced once for all of them.
    std::vector<std::string_view> folders;
    if (ok && syncs)
        for (OpenTarget& target : targets) {
            if (!target.created) continue;
            const std::string_view path = target.path.View();
            const std::string_view folder = path.substr(0, path.find_last_of("\\/") + 1);
            if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
            folders.push_back(folder);
            ok = SyncFolderOf(target.path) && ok;
        }
    return ok;
}

}  // namespace

// What deferred commits left for the checkpoint: the files they wrote, and the log, kept open.
struct Journal::Unsynced {
    struct File {
        String path;
        std::string table;  // the name of the table whose file it is; empty for a file write
        bool created = false;
    };
    std::vector<File> files;
    // The files that deferred commits wrote, kept open for the next ones and for the checkpoint.
    std::vector<OpenTarget> kept;
    uint64_t name_changes = 0;  // WatchedNameChanges when the kept files were last checked
    FileStream log;
    int64_t log_bytes = 0;  // what the log holds; 0 once a checkpoint has emptied it
    bool scheduled = false;

    void Add(const OpenTarget& target) {
        for (File& file : files)
            if (file.path == target.path) {
                file.created = file.created || target.created;
                return;
            }
        files.push_back({target.path, target.table ? std::string(target.table->Def().Name().View()) : "",
                         target.created});
    }
};

namespace {

bool RunCheckpoint(void*) {
    CheckpointJournal();
    return true;
}

}  // namespace

bool CommitCarriedEntries(void*);

Journal::Journal() : unsynced_(std::make_unique<Unsynced>()) {}
Journal::~Journal() { ReleaseLogLock(); }

bool Journal::TakeLogLock() {
    ReleaseLogLock();
    if (FilesReadOnly()) return true;
    const String path = PathToUnix(kTransactionLockPath);
    lock_fd_ = ::open(path.CStr(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_fd_ < 0) {
        // Without the lock file no other process can be holding it either.
        Log(LogCategory::Data, 2, "transaction journal: no lock file %s (errno %d)", path.CStr(), errno);
        return true;
    }
    bool told = false;
    while (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            Log(LogCategory::Data, 2, "transaction journal: the log cannot be locked (errno %d)", errno);
            return true;
        }
        if (!waits_for_owner_) {
            ReleaseLogLock();
            return false;
        }
        if (!told) Log(LogCategory::Data, 1, "transaction journal: another process holds the log; waiting");
        told = true;
        CurrentFileSystem().Wait(100);
    }
    return true;
}

void Journal::ReleaseLogLock() {
    if (lock_fd_ >= 0) ::close(lock_fd_);  // closing the last descriptor lets the lock go
    lock_fd_ = -1;
}

Journal& Journal::Instance() {
    static Journal journal;
    return journal;
}

void Journal::Reset() {
    depth_ = 0;
    pending_.Clear();
    carried_.Clear();
    UnregisterProcess(&CommitCarriedEntries, nullptr);
    committing_ = false;
    checkpointing_ = false;
    recovered_ = false;
    waiting_.clear();
    deferred_ = false;
    visitor_ = false;
    waits_for_owner_ = false;
    always_logged_.clear();
    ReleaseLogLock();
    (void)unsynced_->log.Close();
    for (const OpenTarget& target : unsynced_->kept) UnwatchFileName(target.path.CStr());
    unsynced_ = std::make_unique<Unsynced>();
    UnregisterProcess(&RunCheckpoint, nullptr);
}

void Journal::SetDeferredCheckpoints(bool deferred) {
    if (deferred_ && !deferred) CheckpointJournal();
    // A visitor writes no log, so there is nothing its files could wait for.
    deferred_ = deferred && !visitor_;
}

bool Journal::HasUncheckpointed() const { return !unsynced_->files.empty() || unsynced_->log_bytes > 0; }

void Journal::ScheduleCheckpoint() {
    if (unsynced_->scheduled) return;
    unsynced_->scheduled = true;
    RegisterProcess("Journal checkpoint", &RunCheckpoint, nullptr, kProcessOrdinary);
    SetProcessDelay(&RunCheckpoint, nullptr, kCheckpointDelayMs);
}

void CheckpointJournal() {
    Journal& journal = Journal::Instance();
    if (journal.committing_ || journal.checkpointing_) {
        // Inside a commit: the checkpoint comes a little later.
        if (journal.HasUncheckpointed()) {
            journal.ScheduleCheckpoint();
            SetProcessDelay(&RunCheckpoint, nullptr, kCheckpointDelayMs);
        }
        return;
    }
    if (journal.HasUncheckpointed()) journal.Checkpoint();
    UnregisterProcess(&RunCheckpoint, nullptr);
    journal.unsynced_->scheduled = false;
}

void Journal::Checkpoint() {
    checkpointing_ = true;
    Unsynced& unsynced = *unsynced_;
    const bool syncs = !LogSwitchedOff();
    std::vector<OpenTarget> targets;
    bool ok = true;
    for (OpenTarget& target : unsynced.kept) {
        UnwatchFileName(target.path.CStr());
        // A file removed since it was written holds nothing to keep.
        if (IsRemovedHandle(target.stream->Handle()))
            ok = target.stream->Close() && ok;
        else
            targets.push_back(std::move(target));
    }
    unsynced.kept.clear();
    for (const Unsynced::File& file : unsynced.files) {
        if (std::any_of(targets.begin(), targets.end(),
                        [&](const OpenTarget& target) { return target.path == file.path; }))
            continue;
        // A file removed since it was written holds nothing to keep.
        if (!FileExists(file.path.CStr())) continue;
        OpenTarget target;
        target.path = file.path;
        target.created = file.created;
        target.table = file.table.empty() ? nullptr : TableFile::Find(file.table);
        if (target.table && target.table->Path() != file.path) target.table = nullptr;
        target.stream = std::make_unique<FileStream>();
        if (!target.stream->Open(file.path.CStr(), FileMode::ReadWrite, kJournalShare)) {
            ok = false;
            break;
        }
        targets.push_back(std::move(target));
    }
    if (!FinishTargets(targets, syncs, ok)) StopForJournal("a file could not be synced");
    unsynced.files.clear();
    // Only once every file it covers is on the disk may the log go.
    if (unsynced.log_bytes > 0 || unsynced.log.IsOpen()) {
        bool emptied = unsynced.log.IsOpen() ||
                       unsynced.log.Open(kTransactionLogPath, FileMode::ReadWrite, kJournalShare);
        emptied = emptied && (unsynced.log.Size() == 0 || unsynced.log.Truncate(0));
        if (emptied && syncs) emptied = unsynced.log.Commit();
        if (!emptied) StopForJournal("the log could not be emptied");
        unsynced.log_bytes = 0;
    }
    // Each run of commits between two checkpoints opens it once; nothing holds it at exit.
    if (!unsynced.log.Close()) StopForJournal("the log could not be emptied");
    checkpointing_ = false;
}

Journal& BeginTransaction() {
    Journal& journal = Journal::Instance();
    ++journal.depth_;
    return journal;
}

void EndTransaction() {
    Journal& journal = Journal::Instance();
    if (journal.depth_ <= 0) return;
    if (--journal.depth_ == 0) (void)journal.Commit(false);
}

bool CommitCarriedEntries(void*) {
    Journal& journal = Journal::Instance();
    if (journal.depth_ > 0 || journal.committing_) {
        SetProcessDelay(&CommitCarriedEntries, nullptr, 0);  // after the transaction that is open
        return false;
    }
    UnregisterProcess(&CommitCarriedEntries, nullptr);
    if (journal.carried_.IsEmpty()) return false;
    (void)journal.Commit(false);
    return true;
}

void EndTransactionWithNext() {
    Journal& journal = Journal::Instance();
    if (journal.depth_ <= 0 || --journal.depth_ > 0) return;
    journal.carried_.TakeAll(journal.pending_);
    if (journal.carried_.IsEmpty()) return;
    RegisterProcess("Journal carried entries", &CommitCarriedEntries, nullptr, kProcessOrdinary);
    SetProcessDelay(&CommitCarriedEntries, nullptr, 0);
}

CommitOutcome EndRefusableTransaction() {
    Journal& journal = Journal::Instance();
    if (journal.depth_ <= 0 || --journal.depth_ > 0) return CommitOutcome::Committed;
    return journal.Commit(true);
}

bool AddJournalEntry(std::string_view entry) {
    Journal& journal = Journal::Instance();
    if (journal.depth_ > 0) {
        journal.pending_.Add(entry);
        return true;
    }
    // Written without the log: a replay must not bring older records of the file back over it.
    CheckpointJournal();
    ChunkList list;
    list.Add(entry);
    list.Add(MakeEndMarker().View());
    if (FilesReadOnly() || ApplyJournalToFiles(list)) return true;
    QueueError(ErrorType::File, Translate("A change could not be written to its file."));
    return false;
}

bool AddJournalEntry(const String& entry) {
    Journal& journal = Journal::Instance();
    if (journal.depth_ <= 0) return AddJournalEntry(entry.View());
    journal.pending_.AddShared(entry);
    return true;
}

CommitOutcome Journal::Commit(bool refusable) {
    if (pending_.IsEmpty() && carried_.IsEmpty()) {
        pending_.Clear();
        return CommitOutcome::Committed;
    }
    // What earlier transactions left to go with this one comes first, in the same log write.
    if (!carried_.IsEmpty()) {
        carried_.TakeAll(pending_);
        pending_.TakeAll(carried_);
    }
    ChunkList list = Grouped(std::move(pending_));
    pending_.Clear();
    list.Add(MakeEndMarker().View());
    const bool every_terminal = IsForEveryTerminal(list);
    const bool master = IsMasterTerminal();
    String packet;
    if (!master || every_terminal) packet = PacketOf(list);
    // The packet holds the list's memory image after its code: the log is written from it.
    const std::string_view image = packet.IsEmpty() ? std::string_view() : packet.View().substr(1);
    if (master && WriteToDisk(std::move(list), refusable, image) == CommitOutcome::Refused)
        return CommitOutcome::Refused;
    if (!packet.IsEmpty() && transport_)
        transport_->Send(every_terminal ? JournalTransport::kEveryTerminal : JournalTransport::kMaster,
                         packet);
    return CommitOutcome::Committed;
}

CommitOutcome Journal::WriteToDisk(ChunkList list, bool refusable, std::string_view image) {
    // One log at a time: a commit made inside another (from a wait of its open retry or error box)
    // or before the start-up replay waits until the running one has ended.
    if (committing_ || !recovered_) {
        Log(LogCategory::Data, recovered_ ? 2 : 1, "transaction of %d entries waits for the %s", list.Count(),
            recovered_ ? "running commit" : "start-up replay");
        waiting_.push_back(std::move(list));
        return CommitOutcome::Committed;
    }
    committing_ = true;
    const CommitOutcome outcome = WriteOne(list, refusable, image);
    while (!waiting_.empty()) {
        ChunkList next = std::move(waiting_.front());
        waiting_.erase(waiting_.begin());
        (void)WriteOne(next, false);
    }
    committing_ = false;
    return outcome;
}

CommitOutcome Journal::RefuseLog() {
    ++refused_commits_;
    Log(LogCategory::Data, 1,
        "transaction journal: the log could not be written; the transaction is refused");
    // A log cut short ends without its marker and replays nothing; a whole one must go.
    if (FileExists(kTransactionLogPath)) {
        FileStream log(kTransactionLogPath, FileMode::ReadWrite, kJournalShare);
        bool emptied = log.IsOpen() && (log.Size() == 0 || log.Truncate(0));
        emptied = emptied && log.Commit();
        emptied = log.Close() && emptied;
        if (!emptied) StopForJournal("the log of a refused transaction could not be emptied");
    }
    return CommitOutcome::Refused;
}

void Journal::KeepAlwaysLogged(std::string_view table) {
    if (std::find(always_logged_.begin(), always_logged_.end(), table) == always_logged_.end())
        always_logged_.emplace_back(table);
}

CommitOutcome Journal::WriteOne(const ChunkList& list, bool refusable, std::string_view image) {
    if (FilesReadOnly()) return CommitOutcome::Committed;
    if (visitor_) return WriteAsVisitor(list, refusable);
    const bool forced = std::any_of(list.begin(), list.end(), [&](const String& chunk) {
        const JournalEntryView entry(chunk.View());
        return entry.Kind() == static_cast<uint32_t>(JournalKind::RecordChange) &&
               std::find(always_logged_.begin(), always_logged_.end(), entry.TableName()) !=
                   always_logged_.end();
    });
    struct ForcedLog {
        bool& flag;
        const bool was;
        ForcedLog(bool& f, bool on) : flag(f), was(f) { flag = flag || on; }
        ~ForcedLog() { flag = was; }
    } forced_log(forced_log_, forced);
    const bool logged = !LogSwitchedOff();
    // A forced transaction is its own checkpoint: nothing of it waits unsynced.
    if (deferred_ && logged && !forced) return WriteDeferred(list, refusable, image);
    // This commit empties the log: what waits in it must reach the files first.
    if (HasUncheckpointed()) Checkpoint();
    // The log stays between transactions, emptied: creating and deleting it for every one would
    // cost a new file and two syncs of its folder. An empty log holds nothing to replay.
    // A transaction that can be refused is refused, rather than stopped half-way, on a disk without
    // room for its log and for as many bytes again in its files.
    if (refusable &&
        FreeDiskBytes().value_or(INT64_MAX) < 2 * static_cast<int64_t>(list.Serialize().Length()))
        return RefuseLog();
    if (logged) {
        const bool created = !FileExists(kTransactionLogPath);
        if (!list.Save(kTransactionLogPath, true)) {
            if (refusable) return RefuseLog();
            StopForJournal("the log could not be written");
        }
        if (created && !SyncFolderOf(kTransactionLogPath)) {
            if (refusable) return RefuseLog();
            StopForJournal("the log's folder could not be synced");
        }
    }
    if (!ApplyJournalToFiles(list)) StopForJournal("a file could not be written");
    if (logged || FileExists(kTransactionLogPath)) {
        FileStream log(kTransactionLogPath, FileMode::ReadWrite, kJournalShare);
        bool emptied = log.IsOpen() && (log.Size() == 0 || log.Truncate(0));
        if (emptied && logged) emptied = log.Commit();
        emptied = log.Close() && emptied;
        if (!emptied) StopForJournal("the log could not be emptied");
    }
    return CommitOutcome::Committed;
}

CommitOutcome Journal::WriteAsVisitor(const ChunkList& list, bool refusable) {
    // The log is the running program's: nothing of this process goes into it, refused or not.
    if (refusable &&
        FreeDiskBytes().value_or(INT64_MAX) < 2 * static_cast<int64_t>(list.Serialize().Length())) {
        ++refused_commits_;
        Log(LogCategory::Data, 1, "transaction journal: no room on the disk; the transaction is refused");
        return CommitOutcome::Refused;
    }
    const bool synced = ApplyJournalToFiles(list);
    if (!synced) StopForJournal("a file could not be written");
    return CommitOutcome::Committed;
}

CommitOutcome Journal::WriteDeferred(const ChunkList& list, bool refusable, std::string_view image) {
    Unsynced& unsynced = *unsynced_;
    // The log's record: the magic of the file form, then the list's memory image.
    String own_image;
    if (image.empty()) {
        own_image = list.Serialize();
        image = own_image.View();
    }
    String magic;
    ByteWriter(magic).U32(ChunkList::kMagic);
    const int64_t record_bytes = magic.Length() + static_cast<int64_t>(image.size());
    if (refusable && FreeDiskBytes().value_or(INT64_MAX) < 2 * record_bytes)
        return RefuseAppend(unsynced.log_bytes);
    if (!unsynced.log.IsOpen()) {
        const bool created = !FileExists(kTransactionLogPath);
        if (!unsynced.log.Open(kTransactionLogPath, FileMode::ReadWrite, kJournalShare)) {
            if (refusable) return RefuseAppend(unsynced.log_bytes);
            StopForJournal("the log could not be written");
        }
        unsynced.log_bytes = unsynced.log.Size();
        if (created && !SyncFolderOf(kTransactionLogPath)) {
            if (refusable) return RefuseAppend(unsynced.log_bytes);
            StopForJournal("the log's folder could not be synced");
        }
    }
    // The durable point: once the log's sync returns, a replay brings the files to this transaction.
    const int64_t before = unsynced.log_bytes;
    if (!unsynced.log.Seek(before) || !unsynced.log.Write(magic.View()) || !unsynced.log.Write(image) ||
        !unsynced.log.Commit()) {
        if (refusable) return RefuseAppend(before);
        StopForJournal("the log could not be written");
    }
    unsynced.log_bytes = before + record_bytes;

    // The files stay open from one commit to the next. One that was removed since is let go, and
    // one that was renamed or replaced is synced as it is and let go; their paths open afresh.
    // A file that this list does not write may wait for the checkpoint, which looks at it again.
    std::vector<OpenTarget>& targets = unsynced.kept;
    const bool renamed = WatchedNameChanges() != unsynced.name_changes;
    const std::vector<std::string_view> written =
        renamed ? std::vector<std::string_view>() : FilesWritten(list);
    bool ok = true;
    for (auto it = targets.begin(); it != targets.end();) {
        const bool looked_at =
            renamed || std::find(written.begin(), written.end(), it->path) != written.end();
        const OpenFileState state = renamed ? OpenFileStateAt(it->stream->Handle(), it->path.CStr())
                                    : looked_at && IsRemovedHandle(it->stream->Handle())
                                        ? OpenFileState::Removed
                                        : OpenFileState::AtPath;
        if (state == OpenFileState::AtPath) {
            ++it;
            continue;
        }
        if (state == OpenFileState::Elsewhere && !LogSwitchedOff()) ok = it->stream->Commit() && ok;
        ok = it->stream->Close() && ok;
        UnwatchFileName(it->path.CStr());
        it = targets.erase(it);
    }
    const size_t watched = targets.size();
    ok = ok && WriteEntries(list, targets);
    for (size_t i = watched; i < targets.size(); ++i) WatchFileName(targets[i].path.CStr());
    unsynced.name_changes = WatchedNameChanges();
    // The files wait for the checkpoint without their buffers: a commit writes a few lines to each.
    // Those that this list did not write hold none and are listed already.
    for (OpenTarget& target : targets) {
        if (!target.written) continue;
        target.written = false;
        ok = target.stream->ReleaseBuffer() && ok;
        unsynced.Add(target);
    }
    if (!ok) StopForJournal("a file could not be written");
    if (unsynced.log_bytes >= kCheckpointLogBytes || unsynced.files.size() >= kCheckpointFiles)
        Checkpoint();
    else if (ErasesRecords(list))
        ScheduleCheckpoint();  // so that the file shows the erasure soon, not hundreds of sales later
    return CommitOutcome::Committed;
}

CommitOutcome Journal::RefuseAppend(int64_t length) {
    ++refused_commits_;
    Log(LogCategory::Data, 1,
        "transaction journal: the log could not be written; the transaction is refused");
    Unsynced& unsynced = *unsynced_;
    // What a failed append left behind goes; the transactions before it stay for their checkpoint.
    (void)unsynced.log.Close();
    if (FileExists(kTransactionLogPath)) {
        FileStream log(kTransactionLogPath, FileMode::ReadWrite, kJournalShare);
        bool cut = log.IsOpen() && (log.Size() == length || (log.Truncate(length) && log.Commit()));
        cut = log.Close() && cut;
        if (!cut) StopForJournal("the log of a refused transaction could not be cut back");
    }
    unsynced.log_bytes = length;
    return CommitOutcome::Refused;
}

void AnnounceJournalEntry(std::string_view entry) {
    Journal& journal = Journal::Instance();
    if (!journal.transport_) return;
    ChunkList list;
    list.Add(entry);
    list.Add(MakeEndMarker().View());
    journal.transport_->Send(JournalTransport::kEveryTerminal, PacketOf(list));
}

bool ApplyJournalToFiles(const ChunkList& list) {
    if (!EndsWithMarker(list) || FilesReadOnly()) return true;
    const bool syncs = !Journal::Instance().LogSwitchedOff();
    std::vector<OpenTarget> targets;
    const bool written = WriteEntries(list, targets);
    return FinishTargets(targets, syncs, written);
}

void ApplyJournalToMemory(const ChunkList& list) {
    if (!EndsWithMarker(list)) return;
    Journal& journal = Journal::Instance();
    std::string current_name;
    TableFile* current = nullptr;
    for (const String& chunk : list) {
        JournalEntryView entry(chunk.View());
        std::optional<uint32_t> kind = entry.Kind();
        if (kind == static_cast<uint32_t>(JournalKind::RecordChange)) {
            if (entry.TableName() != current_name) {
                if (current) current->Notify();
                current_name = std::string(entry.TableName());
                current = TableFile::Find(current_name);
            }
            if (current) (void)current->ApplyReceived(entry.RecordImage());
        } else if (kind == static_cast<uint32_t>(JournalKind::FileWrite) &&
                   chunk.Length() >= kFileEntryHeader) {
            std::optional<int> number = OpenTableFileNumber(entry.Path());
            if (number && journal.reloader_) journal.reloader_(*number, entry.Data());
        }
    }
    if (current) current->Notify();
}

bool IsAcceptableTransaction(const ChunkList& list) {
    if (!EndsWithMarker(list)) return false;
    for (int i = 0; i + 1 < list.Count(); ++i) {
        JournalEntryView entry(Chunk(list, i));
        std::optional<uint32_t> kind = entry.Kind();
        if (!kind) return false;
        if (*kind == static_cast<uint32_t>(JournalKind::RecordChange)) {
            if (!entry.HasTerminatedName()) return false;
            const TableFile* table = TableFile::Find(entry.TableName());
            if (!table) continue;  // skipped when applied
            if (static_cast<int>(entry.RecordBytes().size()) != table->Def().RecordSize()) return false;
            if (!RecordTextsTerminated(table->Def(), entry.RecordBytes())) return false;
        } else if (*kind == static_cast<uint32_t>(JournalKind::FileWrite)) {
            if (!entry.HasTerminatedName()) return false;
            std::string_view path = entry.Path();
            auto mode = static_cast<FileMode>(entry.ModeNumber());
            std::optional<int> number = OpenTableFileNumber(path);
            bool open_table = number && *number >= 0 &&
                              path == String::Format("temp\\orvt%04d.000", *number).View() &&
                              mode == FileMode::Write && entry.Offset() == 0;
            bool archive = path == "temp\\archive.000" &&
                           entry.ModeNumber() == static_cast<uint32_t>(FileMode::ReadWrite);
            if (!open_table && !archive) return false;
        } else if (*kind == static_cast<uint32_t>(JournalKind::EndMarker)) {
            return false;  // only the last entry may end the list
        }
    }
    return true;
}

bool OnNetworkTransaction(std::string_view payload) {
    ChunkList list;
    if (payload.empty() || payload[0] != kNetworkTransactionCode || !list.Deserialize(payload.substr(1)) ||
        !IsAcceptableTransaction(list)) {
        Log(LogCategory::Data, 1, "journal packet of %d bytes dropped", static_cast<int>(payload.size()));
        return false;
    }
    ApplyJournalToMemory(list);
    if (IsMasterTerminal()) (void)Journal::Instance().WriteToDisk(std::move(list));
    return true;
}

namespace {

// The transactions of the log in their order, each in the file form of one list; reading stops at
// the first one cut short or not of that form. Only those with their end marker are to be replayed.
std::vector<ChunkList> LogTransactions(std::string_view bytes) {
    std::vector<ChunkList> lists;
    while (!bytes.empty()) {
        ByteReader reader(bytes);
        if (reader.U32() != ChunkList::kMagic || reader.Failed()) break;
        ChunkList list;
        if (!list.Deserialize(bytes.substr(4))) break;
        bytes.remove_prefix(4 + static_cast<size_t>(list.SerializedSize()));
        lists.push_back(std::move(list));
    }
    return lists;
}

}  // namespace

void RecoverLostTransactions() {
    Journal& journal = Journal::Instance();
    journal.visitor_ = !journal.TakeLogLock();
    if (journal.visitor_)
        Log(LogCategory::Data, 1,
            "transaction journal: a running program holds the log; it is left to that program, and "
            "what this process commits is written to the files directly");
    const std::optional<String> bytes =
        journal.visitor_ ? std::nullopt : String::LoadFile(kTransactionLogPath);
    if (bytes && !bytes->IsEmpty() && !FilesReadOnly()) {
        const std::vector<ChunkList> lists = LogTransactions(bytes->View());
        // Every transaction reaches memory and the files in its order; the files are synced once, at
        // the end, before the log goes.
        std::vector<OpenTarget> targets;
        bool ok = true;
        int entries = 0;
        for (const ChunkList& list : lists) {
            if (!EndsWithMarker(list)) continue;
            entries += list.Count() - 1;
            ApplyJournalToMemory(list);
            ok = ok && WriteEntries(list, targets);
        }
        if (entries > 0) Log(LogCategory::Data, 1, "replaying %d journal entries", entries);
        if (!FinishTargets(targets, !journal.LogSwitchedOff(), ok))
            StopForJournal("a file could not be written during replay");
        if (!DeleteFile(kTransactionLogPath)) StopForJournal("the log could not be deleted");
        if (!SyncFolderOf(kTransactionLogPath)) StopForJournal("the log's folder could not be synced");
    }
    journal.recovered_ = true;
    if (!journal.waiting_.empty()) {
        ChunkList next = std::move(journal.waiting_.front());
        journal.waiting_.erase(journal.waiting_.begin());
        (void)journal.WriteToDisk(std::move(next));
    }
}

namespace {

bool HasRoom(int64_t reserve, const char* what) {
    if (FilesReadOnly()) return true;
    const std::optional<int64_t> free_bytes = FreeDiskBytes();
    if (!free_bytes || *free_bytes >= reserve) return true;
    Log(LogCategory::Data, 1, "%lld bytes free on the disk: the %s is refused",
        static_cast<long long>(*free_bytes), what);
    return false;
}

}  // namespace

bool HasRoomForSale() { return HasRoom(kSaleRoomBytes, "sale"); }

bool HasRoomForOrder() { return HasRoom(kOrderRoomBytes, "order"); }
