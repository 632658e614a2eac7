#include "data/journal/journal.h"

#include <sys/statvfs.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/files/table_file.h"
#include "data/journal/journal_entry.h"
#include "foundation/core/byte_writer.h"
#include "foundation/core/error_types.h"
#include "foundation/core/memory.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_handle.h"
#include "foundation/files/file_settings.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"

namespace {

constexpr int kJournalShare = kShareRetry | kShareAsk;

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
// members in their order.
ChunkList Grouped(const ChunkList& pending) {
    std::map<std::string, int> group_of;
    std::vector<std::vector<int>> groups;
    for (int i = 0; i < pending.Count(); ++i) {
        JournalEntryView entry(Chunk(pending, i));
        std::string key(Chunk(pending, i).substr(0, 4));
        key.resize(4, '\0');
        key.append(entry.GroupName());
        auto [at, added] = group_of.emplace(std::move(key), static_cast<int>(groups.size()));
        if (added) groups.emplace_back();
        groups[at->second].push_back(i);
    }
    ChunkList grouped;
    for (const std::vector<int>& group : groups)
        for (int i : group) grouped.Add(Chunk(pending, i));
    return grouped;
}

String PacketOf(const ChunkList& list) {
    String packet;
    packet.AppendChar(kNetworkTransactionCode);
    packet.Append(list.Serialize());
    return packet;
}

// One file that the application of a list writes, kept open until every file is written.
struct OpenTarget {
    String path;
    std::unique_ptr<FileStream> stream;
    TableFile* table = nullptr;
    bool created = false;
};

bool IsTerminatedText(std::string_view bytes) { return bytes.find('\0') != std::string_view::npos; }

bool RecordTextsTerminated(const TableDef& def, std::string_view record) {
    for (const FieldDef& field : def.Fields()) {
        if (field.memory_type != MemoryType::Text || field.offset < 0) continue;
        if (!IsTerminatedText(record.substr(field.offset, field.size + 1))) return false;
    }
    return true;
}

// The bytes that the program may still write on the file system of the site's files, in whose
// folder it works; nullopt when the system cannot tell.
std::optional<int64_t> FreeDiskBytes() {
    struct statvfs space {};
    if (statvfs(".", &space) != 0) return std::nullopt;
    return static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize);
}

[[noreturn]] void StopForJournal(const char* what) {
    Log(LogCategory::Data, 1, "transaction journal: %s; the log is kept for replay", what);
    CriticalError(String::Format("Transaction journal: %s", what).CStr());
}

}  // namespace

Journal& Journal::Instance() {
    static Journal journal;
    return journal;
}

void Journal::Reset() {
    depth_ = 0;
    pending_.Clear();
    committing_ = false;
    recovered_ = false;
    waiting_.clear();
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
    ChunkList list;
    list.Add(entry);
    list.Add(MakeEndMarker().View());
    if (FilesReadOnly() || ApplyJournalToFiles(list)) return true;
    QueueError(ErrorType::File, Translate("A change could not be written to its file."));
    return false;
}

CommitOutcome Journal::Commit(bool refusable) {
    if (pending_.IsEmpty()) {
        pending_.Clear();
        return CommitOutcome::Committed;
    }
    ChunkList list = Grouped(pending_);
    pending_.Clear();
    list.Add(MakeEndMarker().View());
    const bool every_terminal = IsForEveryTerminal(list);
    const bool master = IsMasterTerminal();
    String packet;
    if (!master || every_terminal) packet = PacketOf(list);
    if (master && WriteToDisk(std::move(list), refusable) == CommitOutcome::Refused)
        return CommitOutcome::Refused;
    if (!packet.IsEmpty() && transport_)
        transport_->Send(every_terminal ? JournalTransport::kEveryTerminal : JournalTransport::kMaster,
                         packet);
    return CommitOutcome::Committed;
}

CommitOutcome Journal::WriteToDisk(ChunkList list, bool refusable) {
    // One log at a time: a commit made inside another (from a wait of its open retry or error box)
    // or before the start-up replay waits until the running one has ended.
    if (committing_ || !recovered_) {
        Log(LogCategory::Data, recovered_ ? 2 : 1, "transaction of %d entries waits for the %s", list.Count(),
            recovered_ ? "running commit" : "start-up replay");
        waiting_.push_back(std::move(list));
        return CommitOutcome::Committed;
    }
    committing_ = true;
    const CommitOutcome outcome = WriteOne(list, refusable);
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

CommitOutcome Journal::WriteOne(const ChunkList& list, bool refusable) {
    if (FilesReadOnly()) return CommitOutcome::Committed;
    const bool logged = !LogSwitchedOff();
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
    bool ok = true;
    for (const String& chunk : list) {
        JournalEntryView entry(chunk.View());
        std::optional<uint32_t> kind = entry.Kind();
        TableFile* table = nullptr;
        String path;
        FileMode mode = FileMode::ReadWrite;
        if (kind == static_cast<uint32_t>(JournalKind::RecordChange)) {
            table = TableFile::Find(entry.TableName());
            if (!table || table->Path().IsEmpty()) continue;
            path = table->Path();
        } else if (kind == static_cast<uint32_t>(JournalKind::FileWrite) &&
                   chunk.Length() >= kFileEntryHeader) {
            path = String(entry.Path());
            mode = FileModeFromInt(static_cast<int>(entry.ModeNumber()));
        } else {
            continue;  // the end marker, or a kind this program does not know
        }
        // Grouping puts the entries of one file together, so the last target is nearly always it.
        OpenTarget* target = nullptr;
        for (auto it = targets.rbegin(); it != targets.rend(); ++it)
            if (it->path == path) {
                target = &*it;
                break;
            }
        if (!target) {
            OpenTarget opened;
            opened.path = path;
            opened.table = table;
            opened.created = !FileExists(path.CStr());
            opened.stream = std::make_unique<FileStream>();
            if (!opened.stream->Open(path.CStr(), mode, kJournalShare)) {
                ok = false;
                break;
            }
            targets.push_back(std::move(opened));
            target = &targets.back();
        } else if (!table && mode == FileMode::Write) {
            // A second whole-file image of the same file replaces the first one entirely.
            if (!target->stream->Truncate(0)) {
                ok = false;
                break;
            }
        }
        if (table) {
            if (!table->WriteLineInPlace(*target->stream, entry.RecordImage())) {
                ok = false;
                break;
            }
        } else {
            std::string_view data = entry.Data();
            if (!target->stream->Seek(entry.Offset()) || !target->stream->Write(data)) {
                ok = false;
                break;
            }
        }
    }
    // Every file is handed to the system, and its writing started, before the first sync waits: the
    // disk works on all of them at once, and each sync then mostly waits for what is under way.
    for (OpenTarget& target : targets)
        ok = (syncs ? target.stream->StartWriteback() : target.stream->Flush()) && ok;
    if (ok && syncs)
        for (OpenTarget& target : targets) ok = ok && target.stream->Commit();
    for (OpenTarget& target : targets)
        if (ok && target.table) ok = target.table->CompactFile();
    for (OpenTarget& target : targets) ok = target.stream->Close() && ok;
    if (ok && syncs)
        for (OpenTarget& target : targets)
            if (target.created) ok = SyncFolderOf(target.path) && ok;
    return ok;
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

void RecoverLostTransactions() {
    Journal& journal = Journal::Instance();
    ChunkList list;
    (void)list.Load(kTransactionLogPath);
    if (!list.IsEmpty() && !FilesReadOnly()) {
        if (EndsWithMarker(list)) {
            Log(LogCategory::Data, 1, "replaying %d journal entries", list.Count() - 1);
            ApplyJournalToMemory(list);
            if (!ApplyJournalToFiles(list)) StopForJournal("a file could not be written during replay");
        }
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

bool HasRoomForSale() {
    if (FilesReadOnly()) return true;
    const std::optional<int64_t> free_bytes = FreeDiskBytes();
    if (!free_bytes || *free_bytes >= kSaleRoomBytes) return true;
    Log(LogCategory::Data, 1, "%lld bytes free on the disk: the sale is refused",
        static_cast<long long>(*free_bytes));
    return false;
}
