#pragma once
// The transaction journal: every change of the shared files of the terminal network goes through it
// (record changes of file tables, whole open-table files, document archive appends). Changes
// gather inside a transaction; transactions nest and only the end of the outermost one acts.
//
// On the master terminal a finished transaction is appended to the crash log "temp\transact.log"
// and the log is synced: from then on it survives a power cut. It is then applied to the files.
// With each commit its own checkpoint (the default) every written file is synced at once and only
// then is the log emptied (and that synced). With deferred checkpoints the files are written without
// a sync each and stay listed; a checkpoint syncs them together once the log passes 4 MiB or 64 files
// wait, a second after a commit that erased records (their lines go when it compacts the files), or
// when CheckpointJournal is called, and only then empties the log, so a sale at any pace costs
// little more than its log syncs. The log holds every
// transaction since the last checkpoint, one after the other, each in the form of one list; an empty
// log holds nothing to replay. If any open, write or sync fails the log stays and the program stops
// through CriticalError; at the next start RecoverLostTransactions replays it. A transaction ended
// by EndRefusableTransaction is refused instead when the disk has no room for twice its log, or when
// its log cannot be written: nothing has reached the files then, the log is cut back to what it held
// before, and the caller undoes in memory what it changed. Replay is idempotent: whole records by
// key and bytes at an offset, the transactions in their order. A commit that arrives while another
// is running, or before the start-up replay, waits its turn. Other terminals receive the transaction
// as one NETWORK_TRANSACTION packet and apply it in memory; a client never writes the shared files.
//
// One process on a site owns the log: the start-up replay takes the lock of "temp\transact.lck" and
// holds it to the end. A tool started on the site of a running program finds it taken: it neither
// replays nor empties the log the program is still writing (a late replay would put older records
// over newer ones), and its own commits reach the files directly, each synced, without the log.
//
// The parameter "TRNSCT" switches the log and the syncs off, except for a transaction that changes
// a table kept always logged (money a device holds); under "ReadOnly" no file is written.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/containers/chunk_list.h"
#include "foundation/text/string.h"

inline constexpr const char* kTransactionLogPath = "temp\\transact.log";
inline constexpr const char* kTransactionLockPath = "temp\\transact.lck";
inline constexpr char kNetworkTransactionCode = 52;

// How the journal reaches the other terminals; the terminal network implements it.
class JournalTransport {
  public:
    static constexpr int kEveryTerminal = -1;  // every terminal but this one, the master included
    static constexpr int kMaster = 1;
    virtual ~JournalTransport() = default;
    virtual void Send(int destination, const String& packet) = 0;
};

enum class [[nodiscard]] CommitOutcome : uint8_t{
    Committed,  // written, or waiting behind a running commit or the start-up replay
    Refused,    // the log could not be written: no file changed and nothing was sent
};

class Journal {
  public:
    // The one journal of the program.
    static Journal& Instance();

    int Depth() const { return depth_; }
    bool IsCommitting() const { return committing_; }

    // Not owned; null sends nothing.
    void SetTransport(JournalTransport* transport) { transport_ = transport; }
    // Reloads open table number from the image of its file, for a received open-table entry.
    void SetOpenTableReloader(std::function<void(int number, std::string_view image)> reloader) {
        reloader_ = std::move(reloader);
    }
    // Reads the parameter "TRNSCT"; unset means off.
    void SetLogSwitchedOff(std::function<bool()> switched_off) {
        log_switched_off_ = std::move(switched_off);
    }
    bool LogSwitchedOff() const { return !forced_log_ && log_switched_off_ && log_switched_off_(); }
    // A transaction that changes a record of this table is logged and synced also when "TRNSCT" is
    // set, and is its own checkpoint.
    void KeepAlwaysLogged(std::string_view table);
    // How many transactions were refused since the start.
    uint64_t RefusedCommits() const { return refused_commits_; }
    // Deferred checkpoints (see above); off, every commit is its own checkpoint. Switching them off
    // checkpoints what waits.
    void SetDeferredCheckpoints(bool deferred);
    bool DefersCheckpoints() const { return deferred_; }
    // The program waits at the start-up replay for a tool that holds the log; a tool (the default)
    // leaves a log that another process holds alone.
    void SetWaitsForLogOwner(bool waits) { waits_for_owner_ = waits; }
    // True once the start-up replay found the log held by another running process.
    bool IsVisitor() const { return visitor_; }
    // Whether committed transactions wait for their checkpoint.
    bool HasUncheckpointed() const;
    // Forgets pending entries, waiting work, unsynced files and the replay state, and lets the lock
    // of the log go (for tests of a fresh program).
    void Reset();

    Journal();
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

  private:
    friend Journal& BeginTransaction();
    friend void EndTransaction();
    friend void EndTransactionWithNext();
    friend bool CommitCarriedEntries(void*);
    friend CommitOutcome EndRefusableTransaction();
    friend bool AddJournalEntry(std::string_view entry);
    friend bool AddJournalEntry(const String& entry);
    friend bool OnNetworkTransaction(std::string_view payload);
    friend void RecoverLostTransactions();
    friend void AnnounceJournalEntry(std::string_view entry);
    friend void CheckpointJournal();

    struct Unsynced;

    CommitOutcome Commit(bool refusable);
    // Logs, applies and syncs list on this terminal's files, then runs any work that waited. Only a
    // refusable list written at once may be refused. image is the list's memory image when the
    // caller has made it already, else empty.
    CommitOutcome WriteToDisk(ChunkList list, bool refusable = false, std::string_view image = {});
    CommitOutcome WriteOne(const ChunkList& list, bool refusable, std::string_view image = {});
    // Empties the log of a refused list; stops when it cannot, since a whole log would be replayed.
    CommitOutcome RefuseLog();
    // With deferred checkpoints: appends list to the log and syncs it, then writes the files
    // without syncing them and lists them for the checkpoint.
    CommitOutcome WriteDeferred(const ChunkList& list, bool refusable, std::string_view image);
    // A visitor's commit: the files written and synced, the log left alone.
    CommitOutcome WriteAsVisitor(const ChunkList& list, bool refusable);
    // Cuts the log back to the bytes it held before a refused append; stops when it cannot.
    CommitOutcome RefuseAppend(int64_t length);
    void ScheduleCheckpoint();
    void Checkpoint();
    // Takes the lock of the log for the rest of the process; false when another process holds it.
    bool TakeLogLock();
    void ReleaseLogLock();

    int depth_ = 0;
    ChunkList pending_;
    ChunkList carried_;  // ended with EndTransactionWithNext, waiting for the next commit
    bool committing_ = false;
    bool recovered_ = false;
    uint64_t refused_commits_ = 0;
    std::vector<ChunkList> waiting_;
    JournalTransport* transport_ = nullptr;
    std::function<void(int, std::string_view)> reloader_;
    std::function<bool()> log_switched_off_;
    bool deferred_ = false;
    bool checkpointing_ = false;
    bool waits_for_owner_ = false;
    bool visitor_ = false;
    bool forced_log_ = false;  // while a transaction of an always-logged table is written
    std::vector<std::string> always_logged_;
    int lock_fd_ = -1;
    std::unique_ptr<Unsynced> unsynced_;

    friend void ApplyJournalToMemory(const ChunkList& list);
};

// Opens (or nests) a transaction.
Journal& BeginTransaction();
// Ends one level; the outermost end commits. Without an open transaction it does nothing.
void EndTransaction();
// As EndTransaction, but the outermost end commits nothing yet: its entries go with the next commit
// of this terminal, in the same log write and packet, or in one of their own at the next idle moment.
// For a change that only what follows gives a meaning to, such as the counter number that this
// terminal takes for the document it is writing: a crash before that commit loses both.
void EndTransactionWithNext();
// As EndTransaction, for a change that can be refused (a sale): on the master, when the disk has no
// room for twice the log of the outermost end or that log cannot be written, Refused, with the files
// untouched, the log emptied and nothing sent to the other terminals. The caller then puts back what it
// changed in memory (TableRollback). Once the log is written, and for a commit that waits for another or for
// the start-up replay, the stopping rule stands. An inner end, or one on another terminal, is Committed.
CommitOutcome EndRefusableTransaction();
// Inside a transaction adds a copy of the entry. Outside one writes it to its file at once, with no
// log, packet or memory update; false (reported) when that write failed.
bool AddJournalEntry(std::string_view entry);
// As above, sharing the entry's bytes inside a transaction instead of copying them.
bool AddJournalEntry(const String& entry);

// Sends the entry to every other terminal as a transaction of its own without writing it here: for
// a state that this terminal's files hold already (a table whose refused sale went back onto it).
void AnnounceJournalEntry(std::string_view entry);

// Writes a committed list to this terminal's files and syncs them; false when an open, write or
// sync failed (what was written stays). A list without its end marker changes nothing.
[[nodiscard]] bool ApplyJournalToFiles(const ChunkList& list);
// Applies a committed list to the tables and open tables in memory; entries of unknown tables or
// kinds are skipped.
void ApplyJournalToMemory(const ChunkList& list);
// True when a received list may be applied: it ends with the end marker; record entries have a
// terminated table name, the size of their table's record and terminated texts; file entries name
// only "temp\orvt<number>.000" (mode 2, offset 0) or "temp\archive.000" (mode 0).
bool IsAcceptableTransaction(const ChunkList& list);
// The handler of message 52: payload is the message's bytes, its first byte 52. A bad packet is
// dropped whole (false).
bool OnNetworkTransaction(std::string_view payload);
// Start-up replay of the crash log on the master terminal: every whole transaction in it, in order; a
// replay that cannot write stops the program through CriticalError, with the log kept.
void RecoverLostTransactions();
// Syncs every file that commits wrote since the last checkpoint (compacting table files with free
// lines), then empties the log and syncs it. Runs once deferred commits pass the bounds above, and must run
// before a file that the journal writes is written another way (a whole rewrite, a write outside a
// transaction) and at shutdown, so that a replay never puts older records over newer ones. Does
// nothing inside a commit or a checkpoint (it then comes a second later), or with nothing waiting. A
// failed sync stops the program through CriticalError, with the log kept for the replay.
void CheckpointJournal();

// The free space a sale needs before it is booked. A sale is refused below it, so that the commits
// that cannot be refused (orders, the work around a sale) keep some room on a disk that sales fill.
inline constexpr int64_t kSaleRoomBytes = 1LL << 20;
// What the till shows, and a hand-held is told, of a sale refused for want of room.
inline constexpr const char* kNoRoomForSaleText =
    "There is no room left on the disk: the sale was not registered.";
// True when the file system of the site's files has kSaleRoomBytes free, when nothing is written
// ("ReadOnly"), or when the system cannot tell.
bool HasRoomForSale();

// The free space an order needs before it is taken: less than a sale's, so that on a disk that fills
// the sales stop first, then the orders, and the commits that cannot be refused keep what is left.
inline constexpr int64_t kOrderRoomBytes = 128LL << 10;
// What the till shows, and a hand-held is told, of an order refused for want of room.
inline constexpr const char* kNoRoomForOrderText =
    "There is no room left on the disk: the order was not registered.";
// As HasRoomForSale, for kOrderRoomBytes.
bool HasRoomForOrder();
