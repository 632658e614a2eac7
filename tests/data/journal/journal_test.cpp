#include "data/journal/journal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string_view>

#include "../files/table_fixture.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/directory.h"
#include "foundation/files/fake_file_system.h"
#include "foundation/scheduler/scheduler.h"
#include "support/fake_clock.h"

namespace {

const char* kPath = "files/data/sample.000";
const char* kLog = "temp/transact.log";

// After a commit the log is kept, empty.
bool LogIsEmptied() { return TempFolder::Exists(kLog) && TempFolder::Read(kLog).empty(); }

struct Sent {
    int destination;
    String packet;
};

class RecordingTransport : public JournalTransport {
  public:
    RecordingTransport() { Journal::Instance().SetTransport(this); }
    ~RecordingTransport() override { Journal::Instance().SetTransport(nullptr); }
    void Send(int destination, const String& packet) override { sent.push_back({destination, packet}); }
    std::vector<Sent> sent;
};

String Entry(const TableDef& def, const Sample& sample, uint8_t flags = kRecordChanged) {
    String record = RecordOf(def, sample);
    return MakeRecordEntry(
        def.Name().View(), flags,
        {reinterpret_cast<const uint8_t*>(record.CStr()), static_cast<size_t>(def.RecordSize())});
}

std::string LineOf(const TableDef& def, const Sample& sample) {
    return std::string(LineFormat(def).Line(RecordOf(def, sample).CStr()).View());
}

void Commit(std::initializer_list<String> entries) {
    BeginTransaction();
    for (const String& entry : entries) AddJournalEntry(entry.View());
    EndTransaction();
}

String PacketOf(std::initializer_list<String> entries, bool with_end = true) {
    ChunkList list;
    for (const String& entry : entries) list.Add(entry.View());
    if (with_end) list.Add(MakeEndMarker().View());
    String packet;
    packet.AppendChar(kNetworkTransactionCode);
    packet.Append(list.Serialize());
    return packet;
}

std::vector<std::string> ChunksOf(const String& packet) {
    ChunkList list;
    EXPECT_TRUE(list.Deserialize(packet.View().substr(1)));
    std::vector<std::string> chunks;
    for (const String& chunk : list) chunks.emplace_back(chunk.View());
    return chunks;
}

using JournalTest = TableFolderTest;

}  // namespace

TEST_F(JournalTest, NestedTransactionsCommitOnceAtTheOutermostEnd) {
    RecordingTransport transport;
    MemoryTable table(SampleDef());
    EndTransaction();  // without a transaction: nothing
    BeginTransaction();
    BeginTransaction();
    AddJournalEntry(Entry(table.file.Def(), {1, "one"}).View());
    EndTransaction();
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_FALSE(Exists(kPath));
    EndTransaction();
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].destination, JournalTransport::kEveryTerminal);
    EXPECT_EQ(Read(kPath), LineOf(table.file.Def(), {1, "one"}));
    EXPECT_TRUE(LogIsEmptied());
    EXPECT_EQ(Journal::Instance().Depth(), 0);

    Commit({});
    EXPECT_EQ(transport.sent.size(), 1u);
}

TEST_F(JournalTest, TheAudienceFollowsWhatTheTransactionChanges) {
    RecordingTransport transport;
    MemoryTable table(SampleDef());
    String archive = MakeFileEntry(0, FileMode::ReadWrite, "temp\\archive.000", "doc");
    // The master writes an archive-only transaction itself and tells nobody.
    Commit({archive});
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_EQ(Read("temp/archive.000"), "doc");

    ThisTerminal.number = 2;
    Commit({MakeFileEntry(3, FileMode::ReadWrite, "temp\\archive.000", "more")});
    Commit({Entry(table.file.Def(), {1, "one"})});
    Commit({MakeFileEntry(0, FileMode::Write, "temp\\orvt0012.000", "table")});
    ASSERT_EQ(transport.sent.size(), 3u);
    EXPECT_EQ(transport.sent[0].destination, JournalTransport::kMaster);
    EXPECT_EQ(transport.sent[1].destination, JournalTransport::kEveryTerminal);
    EXPECT_EQ(transport.sent[2].destination, JournalTransport::kEveryTerminal);
    // A client never writes the shared files.
    EXPECT_EQ(Read("temp/archive.000"), "doc");
    EXPECT_FALSE(Exists(kPath));
    EXPECT_FALSE(Exists("temp/orvt0012.000"));
}

TEST_F(JournalTest, EntriesAreGroupedByFileInTheOrderTheyCame) {
    RecordingTransport transport;
    MemoryTable x(SampleDef("files.data.x"));
    MemoryTable y(SampleDef("files.data.y"));
    String a = Entry(x.file.Def(), {1, "a"}), b = Entry(y.file.Def(), {2, "b"}),
           c = Entry(x.file.Def(), {3, "c"});
    Commit({a, b, c});
    ASSERT_EQ(transport.sent.size(), 1u);
    std::vector<std::string> chunks = ChunksOf(transport.sent[0].packet);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0], std::string(a.View()));
    EXPECT_EQ(chunks[1], std::string(c.View()));
    EXPECT_EQ(chunks[2], std::string(b.View()));
    EXPECT_EQ(chunks[3], std::string(MakeEndMarker().View()));

    // Short and long transactions group alike: three files in turns, each file's entries in order.
    MemoryTable z(SampleDef("files.data.z"));
    const MemoryTable* tables[] = {&y, &z, &x};
    for (int count : {7, 200}) {
        transport.sent.clear();
        std::vector<String> entries;
        std::vector<std::string> expected[3];
        BeginTransaction();
        for (int i = 0; i < count; ++i) {
            entries.push_back(Entry(tables[i % 3]->file.Def(), {i + 1, "e"}));
            expected[i % 3].emplace_back(entries.back().View());
            AddJournalEntry(entries.back().View());
        }
        EndTransaction();
        ASSERT_EQ(transport.sent.size(), 1u);
        std::vector<std::string> grouped;
        for (const std::vector<std::string>& group : expected)
            grouped.insert(grouped.end(), group.begin(), group.end());
        grouped.emplace_back(MakeEndMarker().View());
        EXPECT_EQ(ChunksOf(transport.sent[0].packet), grouped) << count << " entries";
    }
}

TEST_F(JournalTest, ReceivedPacketsChangeMemoryAndTheMastersFiles) {
    MemoryTable table(SampleDef());
    const TableDef& def = table.file.Def();
    std::vector<int> reloaded;
    Journal::Instance().SetOpenTableReloader(
        [&](int number, std::string_view) { reloaded.push_back(number); });
    OnNetworkTransaction(PacketOf({Entry(def, {1, "one"}), Entry(def, {2, "two"}),
                                   MakeFileEntry(0, FileMode::Write, "temp\\orvt0012.000", "image")})
                             .View());
    EXPECT_EQ(table.records.size(), 2u);
    EXPECT_EQ(table.changes, 1);
    EXPECT_EQ(reloaded, std::vector<int>{12});
    EXPECT_EQ(Read(kPath), LineOf(def, {1, "one"}) + LineOf(def, {2, "two"}));
    EXPECT_EQ(Read("temp/orvt0012.000"), "image");

    OnNetworkTransaction(PacketOf({Entry(def, {1, ""}, kRecordErased)}).View());
    EXPECT_EQ(table.records.count(1), 0u);
    EXPECT_EQ(table.records.count(2), 1u);
    EXPECT_EQ(TableFile::Find("files.data.sample")->LineCount(), 1);
    EXPECT_EQ(Read(kPath), LineOf(def, {2, "two"}));
    EXPECT_TRUE(LogIsEmptied());
}

TEST_F(JournalTest, BadPacketsAreDroppedWhole) {
    MemoryTable table(SampleDef());
    const TableDef& def = table.file.Def();
    String good = Entry(def, {1, "one"});
    String short_record = good;
    short_record.Resize(good.Length() - 4);
    String open_name = good;
    std::memset(open_name.Buffer() + 4, 'a', kJournalNameBytes);
    String open_text = good;
    std::memset(open_text.Buffer() + kRecordEntryHeader + def.FieldAt(1)->offset, 'a', 11);
    std::vector<String> bad{
        PacketOf({good}, false),
        PacketOf({good, short_record}),
        PacketOf({good, open_name}),
        PacketOf({good, open_text}),
        PacketOf({good, MakeFileEntry(0, FileMode::Write, "files\\data\\sample.000", "x")}),
        PacketOf({good, MakeFileEntry(0, FileMode::Write, "temp\\..\\orvanto.ini", "x")}),
        PacketOf({good, MakeFileEntry(0, FileMode::Write, "temp\\archive.000", "x")}),
        PacketOf({good, MakeFileEntry(8, FileMode::Write, "temp\\orvt0003.000", "x")}),
        PacketOf({good, MakeEndMarker()}),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(OnNetworkTransaction(bad[i].View())) << i;
        EXPECT_TRUE(table.records.empty()) << i;
        EXPECT_FALSE(Exists(kPath)) << i;
        EXPECT_FALSE(Exists("temp/archive.000")) << i;
    }
    EXPECT_FALSE(OnNetworkTransaction(std::string_view("\x34\x01", 2)));
    EXPECT_FALSE(OnNetworkTransaction(""));
    EXPECT_TRUE(table.records.empty());
    // Entries of tables this terminal does not know are skipped, the rest applied.
    EXPECT_TRUE(
        OnNetworkTransaction(PacketOf({Entry(*SampleDef("files.data.unknown"), {5, "x"}), good}).View()));
    EXPECT_EQ(table.records.size(), 1u);
}

TEST_F(JournalTest, TheParameterSwitchesTheLogOffAndReadOnlyWritesNothing) {
    struct LogWatch : FakeFileSystem {
        int Open(const char* path, int flags, int permissions) override {
            if (std::string(path).find("transact.log") != std::string::npos && (flags & O_TRUNC)) ++log_opens;
            return FakeFileSystem::Open(path, flags, permissions);
        }
        int log_opens = 0;
    } system;
    MemoryTable table(SampleDef());
    Commit({Entry(table.file.Def(), {1, "one"})});
    EXPECT_EQ(system.log_opens, 1);
    Journal::Instance().SetLogSwitchedOff([] { return true; });
    Commit({Entry(table.file.Def(), {2, "two"})});
    EXPECT_EQ(system.log_opens, 1);
    EXPECT_EQ(Read(kPath), LineOf(table.file.Def(), {1, "one"}) + LineOf(table.file.Def(), {2, "two"}));

    // A table kept always logged (money a device holds) is logged under the parameter too.
    Journal::Instance().KeepAlwaysLogged(table.file.Def().Name().View());
    Commit({Entry(table.file.Def(), {4, "four"})});
    EXPECT_EQ(system.log_opens, 2);
    Journal::Instance().SetDeferredCheckpoints(true);
    Commit({Entry(table.file.Def(), {5, "five"})});
    EXPECT_EQ(system.log_opens, 3) << "a forced commit is its own checkpoint";
    EXPECT_FALSE(Journal::Instance().HasUncheckpointed());
    Journal::Instance().SetDeferredCheckpoints(false);
    const std::string before = Read(kPath);

    SetFilesReadOnly(true);
    Commit({Entry(table.file.Def(), {3, "three"})});
    EXPECT_EQ(Read(kPath), before);
    EXPECT_EQ(BufferedMessageCount(), 0u);
}

TEST_F(JournalTest, CommitsWaitForTheReplayAndForARunningCommit) {
    MemoryTable table(SampleDef());
    const TableDef& def = table.file.Def();
    Journal::Instance().Reset();  // as at start-up, before the replay
    Commit({Entry(def, {1, "early"})});
    EXPECT_FALSE(Exists(kPath));
    RecoverLostTransactions();
    EXPECT_EQ(Read(kPath), LineOf(def, {1, "early"}));

    // A commit made while the log's open waits for a retry runs after the one that waits.
    struct NestingSystem : FakeFileSystem {
        std::function<void()> during_wait;
        void Wait(int milliseconds) override {
            FakeFileSystem::Wait(milliseconds);
            refusing = false;
            if (during_wait) std::exchange(during_wait, nullptr)();
        }
    } system;
    system.refuse = "transact.log";
    system.during_wait = [&] { Commit({Entry(def, {1, "nested"})}); };
    Commit({Entry(def, {1, "outer"})});
    EXPECT_EQ(Read(kPath), LineOf(def, {1, "nested"}));
    EXPECT_TRUE(LogIsEmptied());
}

TEST_F(JournalTest, AnEmptiedLogIsNothingToReplayAndIsWrittenAgain) {
    MemoryTable table(SampleDef());
    const TableDef& def = table.file.Def();
    Commit({Entry(def, {1, "one"})});
    ASSERT_TRUE(LogIsEmptied());
    Journal::Instance().Reset();
    RecoverLostTransactions();
    EXPECT_EQ(Read(kPath), LineOf(def, {1, "one"}));
    Commit({Entry(def, {2, "two"})});
    EXPECT_EQ(Read(kPath), LineOf(def, {1, "one"}) + LineOf(def, {2, "two"}));
    EXPECT_TRUE(LogIsEmptied());
}

TEST_F(JournalTest, EveryFileIsWrittenAndStartedBeforeTheFirstSyncAndAllAreSyncedBeforeTheLogEmpties) {
    GTEST_FLAG_SET(death_test_style, "fast");
    auto def = SampleDef();
    auto other = SampleDef("files.data.other");
    const String image = MakeFileEntry(0, FileMode::Write, "temp\\orvt0005.000", "table five");
    EXPECT_EXIT(
        {
            // Dies at the last sync of the commit, as a crash would: exit 7 when by then every file
            // was written and its writing started before any sync, 9 otherwise.
            struct Watch : FakeFileSystem {
                int Open(const char* path, int flags, int permissions) override {
                    int fd = FakeFileSystem::Open(path, flags, permissions);
                    if (std::string_view(path).ends_with(".000")) targets.insert(fd);
                    return fd;
                }
                ssize_t Write(int fd, const void* bytes, size_t count) override {
                    if (targets.contains(fd)) {
                        in_order = in_order && !started.contains(fd) && synced.empty();
                        written.insert(fd);
                    }
                    return FakeFileSystem::Write(fd, bytes, count);
                }
                int StartWriteback(int fd) override {
                    in_order = in_order && written.contains(fd) && synced.empty();
                    started.insert(fd);
                    return FakeFileSystem::StartWriteback(fd);
                }
                int SyncData(int fd) override {
                    if (targets.contains(fd) && synced.insert(fd).second && synced.size() == 3)
                        _exit(in_order && written.size() == 3 && started == written && synced == written ? 7
                                                                                                         : 9);
                    return FakeFileSystem::SyncData(fd);
                }
                std::set<int> targets;
                std::set<int> written;
                std::set<int> started;
                std::set<int> synced;
                bool in_order = true;
            } system;
            MemoryTable x(def);
            MemoryTable y(other);
            Commit({Entry(*def, {1, "one"}), image, Entry(*other, {2, "two"})});
        },
        ::testing::ExitedWithCode(7), "");
    // The log still holds the transaction, and the replay brings every file to its end.
    ASSERT_FALSE(Read(kLog).empty());
    MemoryTable x(def);
    MemoryTable y(other);
    (void)x.file.LoadOrRecover();
    (void)y.file.LoadOrRecover();
    Journal::Instance().Reset();
    RecoverLostTransactions();
    EXPECT_FALSE(Exists(kLog));
    EXPECT_EQ(Read(kPath), LineOf(*def, {1, "one"}));
    EXPECT_EQ(Read("files/data/other.000"), LineOf(*other, {2, "two"}));
    EXPECT_EQ(Read("temp/orvt0005.000"), "table five");
    EXPECT_EQ(x.records.size(), 1u);
    EXPECT_EQ(y.records.size(), 1u);
}

TEST_F(JournalTest, AFailedSyncKeepsTheLogAndStopsAndTheReplayFinishesTheTransaction) {
    GTEST_FLAG_SET(death_test_style, "fast");
    auto def = SampleDef();
    auto other = SampleDef("files.data.other");
    EXPECT_EXIT(
        {
            struct FailingSync : FakeFileSystem {
                int Open(const char* path, int flags, int permissions) override {
                    int fd = FakeFileSystem::Open(path, flags, permissions);
                    if (std::string(path).find("other.000") != std::string::npos) failing_fd = fd;
                    return fd;
                }
                int SyncData(int fd) override {
                    return fd == failing_fd ? (errno = EIO, -1) : FakeFileSystem::SyncData(fd);
                }
                int failing_fd = -2;
            } system;
            MemoryTable x(def);
            MemoryTable y(other);
            Commit({Entry(*def, {1, "one"}), Entry(*other, {2, "two"})});
        },
        ::testing::ExitedWithCode(5), "");
    ASSERT_TRUE(Exists(kLog));
    const std::string log = Read(kLog);
    MemoryTable x(def);
    MemoryTable y(other);
    (void)x.file.LoadOrRecover();
    (void)y.file.LoadOrRecover();
    std::string first_pass;
    for (int pass = 0; pass < 2; ++pass) {
        Write(kLog, log);
        Journal::Instance().Reset();
        RecoverLostTransactions();
        EXPECT_FALSE(Exists(kLog));
        EXPECT_EQ(Read(kPath), LineOf(*def, {1, "one"}));
        EXPECT_EQ(Read("files/data/other.000"), LineOf(*other, {2, "two"}));
        EXPECT_EQ(x.records.size(), 1u);
        EXPECT_EQ(y.records.size(), 1u);
    }
    // Without its end marker the log changes nothing.
    ChunkList cut;
    ASSERT_TRUE(cut.Deserialize(std::string_view(log).substr(4)));
    cut.RemoveChunk(cut.Count() - 1);
    cut.Add(Entry(*def, {1, "changed"}).View());
    ASSERT_TRUE(cut.Save("temp\\transact.log", true));
    Journal::Instance().Reset();
    RecoverLostTransactions();
    EXPECT_FALSE(Exists(kLog));
    EXPECT_EQ(Read(kPath), LineOf(*def, {1, "one"}));
}

// A sale's transaction meets a full disk: when its log cannot be written it is refused, with no file
// changed, nothing sent and nothing left to replay; once the log is written a failure still stops.
TEST_F(JournalTest, ARefusableCommitIsRefusedWhenItsLogCannotBeWrittenAndStopsAfter) {
    GTEST_FLAG_SET(death_test_style, "fast");
    auto def = SampleDef();
    RecordingTransport transport;
    {
        MemoryTable table(def);
        Commit({Entry(*def, {1, "one"})});
        ASSERT_EQ(transport.sent.size(), 1u);
        for (long room : {0L, 40L}) {
            SCOPED_TRACE(room);
            FakeFileSystem system;
            system.disk_space = room;
            BeginTransaction();
            BeginTransaction();
            AddJournalEntry(Entry(*def, {2, "two"}).View());
            EXPECT_EQ(EndRefusableTransaction(), CommitOutcome::Committed) << "an inner end commits nothing";
            EXPECT_EQ(EndRefusableTransaction(), CommitOutcome::Refused);
            EXPECT_EQ(Read(kPath), LineOf(*def, {1, "one"}));
            EXPECT_EQ(transport.sent.size(), 1u);
            EXPECT_TRUE(LogIsEmptied());
            EXPECT_EQ(Journal::Instance().Depth(), 0);
        }
        EXPECT_EQ(Journal::Instance().RefusedCommits(), 2u);
        // With room again the same change goes through.
        BeginTransaction();
        AddJournalEntry(Entry(*def, {2, "two"}).View());
        EXPECT_EQ(EndRefusableTransaction(), CommitOutcome::Committed);
        EXPECT_EQ(Read(kPath), LineOf(*def, {1, "one"}) + LineOf(*def, {2, "two"}));
        EXPECT_EQ(transport.sent.size(), 2u);
    }

    // Room for the log alone: the transaction is on its way, and the old rule holds.
    ChunkList list;
    list.Add(Entry(*def, {3, "three"}).View());
    list.Add(MakeEndMarker().View());
    const long log_bytes = 4 + list.Serialize().Length();
    EXPECT_EXIT(
        {
            MemoryTable table(def);
            FakeFileSystem system;
            system.disk_space = log_bytes;
            BeginTransaction();
            AddJournalEntry(Entry(*def, {3, "three"}).View());
            (void)EndRefusableTransaction();
        },
        ::testing::ExitedWithCode(5), "");
    EXPECT_EQ(Read(kLog).size(), static_cast<size_t>(log_bytes)) << "the log is kept for the replay";
}

namespace {

// Remembers the path of every descriptor it opens and the paths synced, in order.
struct SyncWatch : FakeFileSystem {
    int Open(const char* path, int flags, int permissions) override {
        int fd = FakeFileSystem::Open(path, flags, permissions);
        if (fd >= 0) paths[fd] = path;
        return fd;
    }
    int Duplicate(int fd) override {
        int copy = FakeFileSystem::Duplicate(fd);
        if (copy >= 0) paths[copy] = paths[fd];
        return copy;
    }
    int SyncData(int fd) override {
        synced.push_back(paths[fd]);
        return FakeFileSystem::SyncData(fd);
    }
    int Truncate(int fd, off_t length) override {
        if (paths[fd].ends_with("transact.log") && length == 0) synced.push_back("log emptied");
        return FakeFileSystem::Truncate(fd, length);
    }
    std::map<int, std::string> paths;
    std::vector<std::string> synced;
};

// The lists that the log holds, one after the other.
std::vector<ChunkList> LoggedLists(const std::string& log) {
    std::vector<ChunkList> lists;
    std::string_view rest(log);
    while (rest.size() >= 8) {
        ChunkList list;
        if (!list.Deserialize(rest.substr(4))) break;
        rest.remove_prefix(4 + static_cast<size_t>(list.SerializedSize()));
        lists.push_back(std::move(list));
    }
    return lists;
}

}  // namespace

// With deferred checkpoints a commit syncs its log record alone; the files are written at once and
// synced by the checkpoint, which empties the log only after them. Lost before it, the files come
// back from the log, every transaction in its order.
TEST_F(JournalTest, DeferredCommitsSyncTheirLogAndTheCheckpointSyncsTheFilesBeforeTheLogGoes) {
    auto def = SampleDef();
    auto other = SampleDef("files.data.other");
    std::string log;
    {
        SyncWatch system;
        MemoryTable x(def);
        MemoryTable y(other);
        Journal::Instance().SetDeferredCheckpoints(true);
        Commit({Entry(*def, {1, "one"}), MakeFileEntry(0, FileMode::Write, "temp\\orvt0005.000", "first")});
        Commit({Entry(*def, {1, "uno"}), Entry(*other, {2, "two"})});
        Commit(
            {MakeFileEntry(0, FileMode::Write, "temp\\orvt0005.000", "second"), Entry(*def, {3, "three"})});
        EXPECT_EQ(system.synced, std::vector<std::string>(3, "temp/transact.log"));
        EXPECT_EQ(Read(kPath), LineOf(*def, {1, "uno"}) + LineOf(*def, {3, "three"}));
        EXPECT_EQ(Read("temp/orvt0005.000"), "second");
        EXPECT_TRUE(Journal::Instance().HasUncheckpointed());
        log = Read(kLog);
        EXPECT_EQ(LoggedLists(log).size(), 3u);

        system.synced.clear();
        CheckpointJournal();
        const std::set<std::string> files(system.synced.begin(), system.synced.end() - 2);
        EXPECT_EQ(files, (std::set<std::string>{"files/data/sample.000", "files/data/other.000",
                                                "temp/orvt0005.000"}));
        EXPECT_EQ(std::vector<std::string>(system.synced.end() - 2, system.synced.end()),
                  (std::vector<std::string>{"log emptied", "temp/transact.log"}));
        EXPECT_TRUE(LogIsEmptied());
        EXPECT_FALSE(Journal::Instance().HasUncheckpointed());
    }

    // A power cut before that checkpoint could have lost what the files were given: the replay
    // brings them back from the log.
    TempFolder::Write(kLog, log);
    for (const char* path : {kPath, "files/data/other.000", "temp/orvt0005.000"}) std::remove(path);
    Journal::Instance().Reset();
    MemoryTable x(def);
    MemoryTable y(other);
    RecoverLostTransactions();
    EXPECT_FALSE(Exists(kLog));
    EXPECT_EQ(Read(kPath), LineOf(*def, {1, "uno"}) + LineOf(*def, {3, "three"}));
    EXPECT_EQ(Read("files/data/other.000"), LineOf(*other, {2, "two"}));
    EXPECT_EQ(Read("temp/orvt0005.000"), "second");
    EXPECT_EQ(SampleOf(*def, x.records.at(1).View()).name, "uno");
    EXPECT_EQ(y.records.size(), 1u);

    // A record cut short at the end of the log replays nothing of itself and nothing after it.
    Journal::Instance().Reset();
    TempFolder::Write(kLog, log.substr(0, LoggedLists(log)[0].SerializedSize() + 4) + log.substr(0, 40));
    std::remove(kPath);
    RecoverLostTransactions();
    EXPECT_EQ(Read(kPath), LineOf(*def, {1, "one"}));
    EXPECT_FALSE(Exists(kLog));
}

// A checkpoint comes when the log has grown, not when the commits pause: sales a till's pace apart
// each sync their log record alone, and the checkpoint that the log's size brings syncs each file
// once for all of them.
TEST_F(JournalTest, CommitsATillsPaceApartShareTheCheckpointThatTheLogsSizeBrings) {
    auto def = SampleDef();
    SyncWatch system;
    FakeClock clock;
    MemoryTable x(def);
    Journal::Instance().SetDeferredCheckpoints(true);
    for (int n = 1; n <= 10; ++n) {
        Commit({Entry(*def, {n, "sale"})});
        RunScheduler(1500, false, Restriction::Unrestricted, "test");
    }
    RunScheduler(3600 * 1000, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(system.synced, std::vector<std::string>(10, "temp/transact.log"));
    EXPECT_TRUE(Journal::Instance().HasUncheckpointed());

    // A whole-file image over a longer one, in the file kept open, leaves nothing of the longer one.
    Commit({MakeFileEntry(0, FileMode::Write, "temp\\orvt0006.000", "a longer image")});
    Commit({MakeFileEntry(0, FileMode::Write, "temp\\orvt0006.000", "short")});
    EXPECT_EQ(Read("temp/orvt0006.000"), "short");
    Commit({MakeFileEntry(0, FileMode::Write, "temp\\orvt0005.000", std::string(4 << 20, 'x'))});
    EXPECT_FALSE(Journal::Instance().HasUncheckpointed());
    EXPECT_EQ(std::count(system.synced.begin(), system.synced.end(), "files/data/sample.000"), 1);
    EXPECT_EQ(std::count(system.synced.begin(), system.synced.end(), "temp/orvt0005.000"), 1);
    EXPECT_TRUE(LogIsEmptied());

    // An erased record keeps its line until the checkpoint compacts the file, so an erasure brings
    // one a second later.
    Commit({Entry(*def, {1, "sale"})});
    Commit({Entry(*def, {1, ""}, kRecordErased)});
    EXPECT_TRUE(Journal::Instance().HasUncheckpointed());
    RunScheduler(1100, false, Restriction::Unrestricted, "test");
    EXPECT_FALSE(Journal::Instance().HasUncheckpointed());
    EXPECT_EQ(Read(kPath).find(LineOf(*def, {1, "sale"})), std::string::npos);
}

// A refused sale leaves the log as it was, with the transactions before it still to replay; a whole
// rewrite, or a write outside a transaction, checkpoints first, so that a replay never puts older
// records back over it.
TEST_F(JournalTest, DeferredRefusalsKeepTheEarlierLogAndOtherWritesCheckpointFirst) {
    auto def = SampleDef();
    MemoryTable table(def);
    Journal::Instance().SetDeferredCheckpoints(true);
    Commit({Entry(*def, {1, "one"})});
    const std::string before = Read(kLog);
    ASSERT_FALSE(before.empty());
    for (long room : {0L, 30L}) {
        SCOPED_TRACE(room);
        FakeFileSystem system;
        system.disk_space = room;
        BeginTransaction();
        AddJournalEntry(Entry(*def, {2, "two"}).View());
        EXPECT_EQ(EndRefusableTransaction(), CommitOutcome::Refused);
        EXPECT_EQ(Read(kLog), before);
        EXPECT_EQ(Read(kPath), LineOf(*def, {1, "one"}));
    }
    BeginTransaction();
    AddJournalEntry(Entry(*def, {2, "two"}).View());
    EXPECT_EQ(EndRefusableTransaction(), CommitOutcome::Committed);
    EXPECT_EQ(LoggedLists(Read(kLog)).size(), 2u);

    const String newer = RecordOf(*def, {1, "newer"});
    const std::vector<const void*> records{newer.CStr()};
    ASSERT_TRUE(table.file.Rewrite(records, kSaveRewrite));
    EXPECT_TRUE(LogIsEmptied());
    Commit({Entry(*def, {3, "three"})});
    ASSERT_TRUE(AddJournalEntry(Entry(*def, {3, "outside"}).View()));
    EXPECT_TRUE(LogIsEmptied());
    Journal::Instance().Reset();
    RecoverLostTransactions();
    EXPECT_EQ(Read(kPath), LineOf(*def, {1, "newer"}) + LineOf(*def, {3, "outside"}));
}

// Entries ended with the next commit go into that commit's log record and packet, before its own
// entries; with no commit after them they commit on their own at the next idle moment.
TEST_F(JournalTest, EntriesEndedWithTheNextCommitShareItsLogRecordOrCommitOnIdle) {
    RecordingTransport transport;
    auto def = SampleDef();
    auto other = SampleDef("files.data.other");
    MemoryTable x(def);
    MemoryTable y(other);
    Journal::Instance().SetDeferredCheckpoints(true);
    BeginTransaction();
    AddJournalEntry(Entry(*other, {7, "counter"}).View());
    EndTransactionWithNext();
    EXPECT_FALSE(Exists("files/data/other.000"));
    EXPECT_TRUE(transport.sent.empty());
    Commit({Entry(*def, {1, "document"})});
    const std::vector<ChunkList> lists = LoggedLists(Read(kLog));
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].Count(), 3);
    EXPECT_EQ(lists[0].Chunk(0)->View(), Entry(*other, {7, "counter"}).View());
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(ChunksOf(transport.sent[0].packet).size(), 3u);
    EXPECT_EQ(Read("files/data/other.000"), LineOf(*other, {7, "counter"}));

    BeginTransaction();
    AddJournalEntry(Entry(*other, {7, "later"}).View());
    EndTransactionWithNext();
    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(Read("files/data/other.000"), LineOf(*other, {7, "later"}));
    EXPECT_EQ(LoggedLists(Read(kLog)).size(), 2u);
    EXPECT_EQ(transport.sent.size(), 2u);
}

// A tool started on the site of a running program finds the log's lock taken: it neither replays the
// log nor empties it, since the older records in it would go over newer ones that the program wrote
// since, and its own commits reach the files synced, without the log. The program itself waits for a
// tool that holds the lock, and replays once it has it.
TEST_F(JournalTest, AProcessLeavesTheLogThatARunningProgramHoldsAlone) {
    auto def = SampleDef();
    MemoryTable table(def);
    Journal::Instance().SetDeferredCheckpoints(true);
    Commit({Entry(*def, {1, "old"})});
    const std::string log = Read(kLog);
    Journal::Instance().Reset();
    Write(kPath, LineOf(*def, {1, "new"}));

    int program = open("temp/transact.lck", O_RDWR);
    ASSERT_GE(program, 0);
    ASSERT_EQ(flock(program, LOCK_EX | LOCK_NB), 0);
    RecoverLostTransactions();
    EXPECT_TRUE(Journal::Instance().IsVisitor());
    EXPECT_EQ(Read(kLog), log);
    EXPECT_EQ(Read(kPath), LineOf(*def, {1, "new"}));
    Journal::Instance().SetDeferredCheckpoints(true);
    EXPECT_FALSE(Journal::Instance().DefersCheckpoints());
    {
        SyncWatch system;
        Commit({Entry(*def, {2, "two"})});
        EXPECT_EQ(system.synced, std::vector<std::string>{"files/data/sample.000"});
    }
    EXPECT_EQ(Read(kLog), log);
    EXPECT_EQ(Read(kPath), LineOf(*def, {1, "new"}) + LineOf(*def, {2, "two"}));

    // The program's start waits until the tool is done with the lock.
    struct ToolEnds : FakeFileSystem {
        int* held = nullptr;
        void Wait(int milliseconds) override {
            FakeFileSystem::Wait(milliseconds);
            if (waits.size() == 3) {
                close(*held);
                *held = -1;
            }
        }
    } system;
    system.held = &program;
    Journal::Instance().Reset();
    Journal::Instance().SetWaitsForLogOwner(true);
    RecoverLostTransactions();
    EXPECT_EQ(system.waits.size(), 3u);
    EXPECT_EQ(program, -1);
    EXPECT_FALSE(Journal::Instance().IsVisitor());
    EXPECT_FALSE(Exists(kLog));
    EXPECT_EQ(Read(kPath), LineOf(*def, {1, "old"}) + LineOf(*def, {2, "two"}));
}

// Deferred commits keep the files they write open until the checkpoint; a file renamed or removed
// in between is not written through its old stream: the next commit opens its path afresh.
TEST_F(JournalTest, KeptFilesFollowTheirNamesThroughRenamesAndRemovals) {
    Journal::Instance().SetDeferredCheckpoints(true);
    const auto image = [](const char* text) {
        return MakeFileEntry(0, FileMode::Write, "temp\\orvt0005.000", text);
    };
    Commit({image("first")});
    ASSERT_TRUE(RenameFile("temp\\orvt0005.000", "temp\\orvt0006.000"));
    Commit({image("second")});
    EXPECT_EQ(Read("temp/orvt0006.000"), "first");
    EXPECT_EQ(Read("temp/orvt0005.000"), "second");
    ASSERT_TRUE(DeleteFile("temp\\orvt0005.000"));
    Commit({image("third")});
    EXPECT_EQ(Read("temp/orvt0005.000"), "third");
    // Removed behind the program's back: the stream's file is gone from every folder.
    std::remove("temp/orvt0005.000");
    Commit({image("fourth")});
    EXPECT_EQ(Read("temp/orvt0005.000"), "fourth");
    {
        // The file that is there and the log; what went away is not synced again.
        SyncWatch system;
        CheckpointJournal();
        EXPECT_EQ(system.synced.size(), 2u);
    }
    Commit({image("fifth")});
    EXPECT_EQ(Read("temp/orvt0005.000"), "fifth");
}

// The entries' bytes are what the log, the other terminals and a replay read: their layout is fixed.
TEST(JournalEntryBytes, RecordAndFileEntriesHaveTheirStatedLayout) {
    const auto name_field = [](std::string_view name) {
        std::string field(name.substr(0, kJournalNameBytes - 1));
        field.resize(kJournalNameBytes, '\0');
        return field;
    };
    const std::string long_name(80, 'n');
    const std::string record("\x01\x02\x00rec", 6);
    for (const std::string_view name : {std::string_view("files.data.sample"), std::string_view(long_name)}) {
        String expected;
        ByteWriter writer(expected);
        writer.U32(static_cast<uint32_t>(JournalKind::RecordChange));
        writer.Bytes(name_field(name));
        writer.U16(1);
        writer.U8(kRecordErased);
        writer.U8(0);
        writer.Bytes(record);
        const String entry = MakeRecordEntry(
            name, kRecordErased, {reinterpret_cast<const uint8_t*>(record.data()), record.size()});
        EXPECT_EQ(std::string(entry.View()), std::string(expected.View())) << name;

        expected.Clear();
        writer.U32(static_cast<uint32_t>(JournalKind::FileWrite));
        writer.U32(1234);
        writer.U32(static_cast<uint32_t>(FileMode::ReadWrite));
        writer.Bytes(name_field(name));
        writer.Bytes("data");
        EXPECT_EQ(std::string(MakeFileEntry(1234, FileMode::ReadWrite, name, "data").View()),
                  std::string(expected.View()))
            << name;
    }
    EXPECT_EQ(MakeFileEntry(0, FileMode::Write, "temp\\orvt0001.000", "").Length(), kFileEntryHeader);
}
