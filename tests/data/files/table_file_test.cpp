/*
 * Checks how a table kept as fixed-width text lines is loaded, rewritten, changed in place and
 * compacted. Samples become records through RecordOf, and LineOf turns the same samples into the
 * text the file should hold, so most tests compare whole files byte for byte. A table first learns
 * its lines from LoadOrRecover or Rewrite; after that WriteLineInPlace changes single lines
 * through an open stream, which is closed before CompactFile removes the holes. The tests also
 * share state outside the table: the files in the test folder, the terminal number, the buffered
 * messages and the progress factory.
 */
#include "data/files/table_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <map>

#include "foundation/files/fake_file_system.h"
#include "foundation/files/file_stream.h"
#include "table_fixture.h"

namespace {

// The file that belongs to the table name files.data.sample. Its backup is the same path with a
// tilde added.
const char* kPath = "files/data/sample.000";

// The text includes the closing CR LF, so a sample's line takes 39 + 2 = 41 bytes and lines can
// simply be joined into a file. It is copied into a std::string because the format, the record and
// the line are all temporaries.
std::string LineOf(const TableDef& def, const Sample& sample) {
    return std::string(LineFormat(def).Line(RecordOf(def, sample).CStr()).View());
}

// The pointers lead into the given strings, so they hold only while the vector is neither changed
// nor destroyed. Callers build them anew for each Rewrite.
std::vector<const void*> Pointers(const std::vector<String>& records) {
    std::vector<const void*> pointers;
    for (const String& record : records) pointers.push_back(record.CStr());
    return pointers;
}

// The codes come in the order of the records, so comparing them also checks the order in which a
// load returns its records.
std::vector<int> Codes(const TableDef& def, const std::vector<String>& records) {
    std::vector<int> codes;
    for (const String& record : records) codes.push_back(SampleOf(def, record.View()).code);
    return codes;
}

using TableFileTest = TableFolderTest;

}  // namespace

// Underscores in the last part become dots, and a last part without any gets the extension .000. A
// last part of two underscores would thus become "..", the parent folder. Two underscores in an
// earlier part, a leading dot or slash and an empty name are refused as well.
TEST(TableFilePath, MapsNamesAndRefusesThoseThatLeaveTheFolder) {
    const std::pair<const char*, const char*> names[] = {
        {"files.data.orvtmart", "files\\data\\orvtmart.000"},
        {"files.iva_dat", "files\\iva.dat"},
        {"files.data.a_b_c", "files\\data\\a.b.c"},
    };
    for (const auto& [name, path] : names) EXPECT_EQ(TableFile::PathOfTable(name), String(path)) << name;
    for (const char* refused :
         {"files.__.etc_passwd", "__.x", "files.data.__", ".etc.passwd", "/etc/passwd_x", ""})
        EXPECT_FALSE(TableFile::PathOfTable(refused)) << refused;
}

TEST_F(TableFileTest, RepeatedKeysKeepTheFirstLineAndTheMasterCompacts) {
    auto def = SampleDef();
    std::string file = LineOf(*def, {1, "first"}) + LineOf(*def, {1, "again"}) + LineOf(*def, {2, "second"});
    // The file is written again on each pass, because the pass as terminal 1 changes it. Both
    // passes must return the same records; they differ only in what is left on disk.
    for (int terminal : {2, 1}) {
        ThisTerminal.number = terminal;
        Write(kPath, file);
        TableFile table(def);
        TableFile::LoadResult loaded = table.LoadOrRecover();
        ASSERT_EQ(loaded.outcome, TableFile::LoadOutcome::Loaded);
        EXPECT_EQ(Codes(*def, loaded.records), (std::vector<int>{1, 2}));
        EXPECT_EQ(SampleOf(*def, loaded.records[0].View()).name, "first");
        // Only the master repairs a file; another terminal reads it as it is.
        std::string expected =
            terminal == 1 ? LineOf(*def, {1, "first"}) + LineOf(*def, {2, "second"}) : file;
        EXPECT_EQ(Read(kPath), expected) << terminal;
        EXPECT_FALSE(Exists("files/data/sample.000~"));
    }
}

TEST_F(TableFileTest, LinesOfTheWrongLengthAreSkippedOrKeptAndTheTableRewritten) {
    auto def = SampleDef();
    std::string good = LineOf(*def, {1, "one"});
    // 26 characters are the code (6), the name (10) and the price (10). The line ends before the
    // day, and the fields after the cut read as zero, so the record is still usable.
    std::string shorter = LineOf(*def, {2, "two"}).substr(0, 26) + "\r\n";
    // Longer than a whole line of 39 characters, whatever the record size, so this one is dropped,
    // while the shorter line is kept.
    std::string garbage = std::string(def->RecordSize() + 200, 'x') + "\r\n";
    Write(kPath, good + garbage + shorter + LineOf(*def, {3, "three"}));
    TableFile table(def);
    TableFile::LoadResult loaded = table.LoadOrRecover();
    EXPECT_EQ(Codes(*def, loaded.records), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(SampleOf(*def, loaded.records[1].View()).price, 0.0);
    // The short line comes back at full width with its missing fields written out, and the garbage
    // is gone.
    EXPECT_EQ(Read(kPath), good + LineOf(*def, {2, "two"}) + LineOf(*def, {3, "three"}));
}

TEST_F(TableFileTest, RewritesGoThroughABackupAndAFailureKeepsTheOldFile) {
    auto def = SampleDef();
    TableFile table(def);
    std::vector<String> records{RecordOf(*def, {1, "a"}), RecordOf(*def, {2, "b"})};
    ASSERT_TRUE(table.Rewrite(Pointers(records), kSaveRewrite));
    const std::string saved = Read(kPath);
    EXPECT_EQ(saved, LineOf(*def, {1, "a"}) + LineOf(*def, {2, "b"}));

    FakeFileSystem system;
    // With 0 bytes nothing can be written; with 10 the space runs out inside the first line of 41
    // bytes. Either way the old file must stay byte for byte, no backup may be left behind and a
    // message must be given.
    for (long space : {0L, 10L}) {
        system.disk_space = space;
        records.push_back(RecordOf(*def, {3, "c"}));
        EXPECT_FALSE(table.Rewrite(Pointers(records), kSaveRewrite));
        EXPECT_EQ(Read(kPath), saved);
        EXPECT_FALSE(Exists("files/data/sample.000~"));
        EXPECT_GT(BufferedMessageCount(), 0u);
        // Emptied so that the next pass counts only its own messages.
        ClearBufferedMessages();
    }
    system.disk_space = -1;
    // A table without records has no file at all: the rewrite succeeds by removing it, not by
    // leaving an empty one.
    ASSERT_TRUE(table.Rewrite({}, kSaveRewrite));
    EXPECT_FALSE(Exists(kPath));
}

TEST_F(TableFileTest, ABackupIsAdoptedOnlyWhenTheFileIsMissing) {
    auto def = SampleDef();
    const std::string backup = LineOf(*def, {7, "backup"});
    // Only the backup exists here. The load must take its records, put its text under the real
    // name and leave no backup.
    Write("files/data/sample.000~", backup);
    {
        TableFile table(def);
        EXPECT_EQ(Codes(*def, table.LoadOrRecover().records), (std::vector<int>{7}));
        EXPECT_EQ(Read(kPath), backup);
        EXPECT_FALSE(Exists("files/data/sample.000~"));
    }
    // Beside a good file a backup is stale: it is deleted and never comes back once the table empties.
    Write("files/data/sample.000~", LineOf(*def, {8, "stale"}));
    TableFile table(def);
    EXPECT_EQ(Codes(*def, table.LoadOrRecover().records), (std::vector<int>{7}));
    EXPECT_FALSE(Exists("files/data/sample.000~"));
    // With the file gone, a backup still lying there would be adopted by the next load and bring
    // record 8 back. This is why the load beside a good file has to delete it.
    ASSERT_TRUE(table.Rewrite({}, kSaveRewrite));
    EXPECT_TRUE(table.LoadOrRecover().records.empty());
}

TEST_F(TableFileTest, ATableWhoseFileCannotBeReadIsNeverWritten) {
    auto def = SampleDef();
    mkdir(kPath, 0755);  // exists, opens, but cannot be read
    TableFile table(def);
    EXPECT_EQ(table.LoadOrRecover().outcome, TableFile::LoadOutcome::Failed);
    // The failure is remembered by the table. Both ways of writing must refuse from now on, since
    // what they wrote would replace data that was never read.
    EXPECT_TRUE(table.LoadFailed());
    String record = RecordOf(*def, {1, "x"});
    const void* records[] = {record.CStr()};
    EXPECT_FALSE(table.Rewrite(records, kSaveRewrite));
    // The stream is on another file that could be written, so its size of 0 shows that the table
    // itself refused and not the file system.
    FileStream stream("files/data/other.000", FileMode::ReadWrite);
    // The length 4 is needed because the literal holds zero bytes; without it the string would end
    // at the first of them.
    const std::string image = std::string("\1\0\1\0", 4) + std::string(record.View());
    EXPECT_FALSE(table.WriteLineInPlace(stream, image));
    EXPECT_EQ(stream.Size(), 0);
}

TEST_F(TableFileTest, ACompressedFileUnderTheDataFolderIsRewrittenPlain) {
    auto def = SampleDef();
    std::string lines = LineOf(*def, {1, "a"}) + LineOf(*def, {2, "b"});
    gzFile gz = gzopen(kPath, "wb");
    gzwrite(gz, lines.data(), static_cast<unsigned>(lines.size()));
    gzclose(gz);
    TableFile table(def);
    EXPECT_EQ(Codes(*def, table.LoadOrRecover().records), (std::vector<int>{1, 2}));
    // The load has already replaced the file by plain text, so the table no longer counts as
    // compressed and lines can be compared directly.
    EXPECT_FALSE(table.IsCompressed());
    EXPECT_EQ(Read(kPath), lines);
}

TEST_F(TableFileTest, InPlaceWritesGiveEachKeyOneLineAndCompactionRenames) {
    auto def = SampleDef();
    TableFile table(def);
    std::vector<String> records{RecordOf(*def, {1, "a"}), RecordOf(*def, {2, "b"}), RecordOf(*def, {3, "c"})};
    ASSERT_TRUE(table.Rewrite(Pointers(records), kSaveRewrite));
    // WriteLineInPlace takes the record image found inside a journal entry, so an entry is built
    // and its image cut out. The result is copied into a String because the view points into the
    // local entry.
    auto image = [&](const Sample& sample, uint8_t flags) {
        String entry = MakeRecordEntry(
            "files.data.sample", flags,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(RecordOf(*def, sample).CStr()),
                                     def->RecordSize()));
        return String(JournalEntryView(entry.View()).RecordImage());
    };
    {
        FileStream stream(kPath, FileMode::ReadWrite);
        // A new key saved twice takes one line; an erased line is reused by the next new key.
        ASSERT_TRUE(table.WriteLineInPlace(stream, image({4, "new"}, kRecordChanged).View()));
        ASSERT_TRUE(table.WriteLineInPlace(stream, image({4, "newer"}, kRecordChanged).View()));
        ASSERT_TRUE(table.WriteLineInPlace(stream, image({1, ""}, kRecordErased).View()));
        ASSERT_TRUE(table.WriteLineInPlace(stream, image({5, "five"}, kRecordChanged).View()));
        ASSERT_TRUE(table.WriteLineInPlace(stream, image({2, ""}, kRecordErased).View()));
        ASSERT_TRUE(stream.Close());
    }
    EXPECT_EQ(table.LineCount(), 4);
    EXPECT_EQ(Read(kPath), LineOf(*def, {5, "five"}) + LineOf(*def, {2, "b"}) + LineOf(*def, {3, "c"}) +
                               LineOf(*def, {4, "newer"}));
    ASSERT_TRUE(table.CompactFile());
    EXPECT_EQ(table.LineCount(), 3);
    EXPECT_EQ(Read(kPath), LineOf(*def, {5, "five"}) + LineOf(*def, {4, "newer"}) + LineOf(*def, {3, "c"}));
    TableFile reread(SampleDef("files.data.sample"));
    // A load returns the records ordered by key, although the file holds them as 5, 4, 3.
    EXPECT_EQ(Codes(*def, reread.LoadOrRecover().records), (std::vector<int>{3, 4, 5}));
}

namespace {

// The record image of a journal entry for the sample table.
String ImageOf(const TableDef& def, const Sample& sample, uint8_t flags) {
    String entry = MakeRecordEntry(
        def.Name().View(), flags,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(RecordOf(def, sample).CStr()),
                                 def.RecordSize()));
    return String(JournalEntryView(entry.View()).RecordImage());
}

std::string Decompressed(const char* path) {
    gzFile gz = gzopen(path, "rb");
    std::string text;
    char buffer[4096];
    // gzread gives 0 at the end and a negative number on an error; both end the loop.
    for (int got; (got = gzread(gz, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    gzclose(gz);
    return text;
}

// The lines that a table of these records (code to name) should hold, in key order.
std::string LinesOf(const TableDef& def, const std::map<int, std::string>& model) {
    std::string lines;
    for (const auto& [code, name] : model) lines += LineOf(def, {code, name});
    return lines;
}

// Cuts the text into pieces of the given length, CR LF included, and sorts them. Two files with
// the same lines in a different order then compare equal; an incomplete piece at the end is left
// out.
std::string SortedLines(const std::string& text, size_t length) {
    std::vector<std::string> lines;
    for (size_t at = 0; at + length <= text.size(); at += length) lines.push_back(text.substr(at, length));
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string& line : lines) sorted += line;
    return sorted;
}

}  // namespace

// Compaction of a plain file copies its lines back from the file; a compressed one is rewritten
// from the records held for it. Both must give the same lines, round after round of in-place
// writes that rewrite one line many times, erase lines at the start and the end and add keys.
TEST_F(TableFileTest, CompactionAfterManyInPlaceWritesGivesEachKeyOneLineAsARewriteFromRecords) {
    struct Kind {
        const char* name;
        const char* path;
        bool compressed;
    };
    // A compressed file under files/data would be rewritten plain by the load. The second table
    // lies outside that folder and stays compressed, which the assertion on IsCompressed confirms
    // for both.
    const Kind kinds[] = {{"files.data.sample", kPath, false},
                          {"files.sample_dat", "files/sample.dat", true}};
    std::vector<std::string> rounds[2];
    for (int k = 0; k < 2; ++k) {
        const Kind& kind = kinds[k];
        auto def = SampleDef(kind.name);
        std::map<int, std::string> model;
        for (int code = 1; code <= 6; ++code) model[code] = "r" + std::to_string(code);
        const std::string start = LinesOf(*def, model);
        if (kind.compressed) {
            gzFile gz = gzopen(kind.path, "wb");
            gzwrite(gz, start.data(), static_cast<unsigned>(start.size()));
            gzclose(gz);
        } else {
            Write(kind.path, start);
        }
        TableFile table(def);
        ASSERT_EQ(table.LoadOrRecover().records.size(), 6u);
        ASSERT_EQ(table.IsCompressed(), kind.compressed);
        for (int round = 0; round < 6; ++round) {
            {
                FileStream stream(kind.path, FileMode::ReadWrite);
                // The model is changed along with the file, so it always tells what the table
                // should hold. ASSERT_TRUE inside the lambda leaves only the lambda, not the test.
                auto put = [&](int code, const std::string& name) {
                    model[code] = name;
                    ASSERT_TRUE(table.WriteLineInPlace(stream, ImageOf(*def, {code, name}, kRecordChanged)));
                };
                auto erase = [&](int code) {
                    model.erase(code);
                    ASSERT_TRUE(table.WriteLineInPlace(stream, ImageOf(*def, {code, ""}, kRecordErased)));
                };
                // Every key once, those that the last compaction moved included.
                for (const auto& entry : std::map<int, std::string>(model))
                    put(entry.first, "t" + std::to_string(round) + "." + std::to_string(entry.first));
                // Key 3 is erased at the end of some rounds, the first among them. In the round
                // after that, the first of these writes adds it as a new key and the other eleven
                // rewrite its line.
                for (int i = 0; i < 12; ++i) put(3, "v" + std::to_string(round) + "." + std::to_string(i));
                // New keys go to the end; the holes left before them take the last lines.
                put(100 + round, "n" + std::to_string(round));
                put(200 + round, "m" + std::to_string(round));
                erase(model.begin()->first);
                // The start of the model is looked up again after the erase above, so this takes
                // the third of the earlier keys. In round 0 keys 1 and 3 go and key 2 stays.
                erase(std::next(model.begin())->first);
                // This key already has a line and is written there, so it does not use up the
                // holes just made; they are left for the compaction.
                put(100 + round, "again" + std::to_string(round));
                // The highest key is 200 + round, the last one added, so in odd rounds the hole is
                // the last line of the file. Compaction must drop that line and not move it into
                // an earlier hole.
                if (round % 2) erase(std::prev(model.end())->first);
                ASSERT_TRUE(stream.Close());
            }
            ASSERT_TRUE(table.CompactFile()) << kind.name << " round " << round;
            EXPECT_EQ(table.LineCount(), static_cast<int>(model.size()));
            const std::string file = kind.compressed ? Decompressed(kind.path) : Read(kind.path);
            // LineLength does not count the CR LF, but the lines in the file are that much longer.
            const size_t length = static_cast<size_t>(table.LineLength() + 2);
            EXPECT_EQ(SortedLines(file, length), SortedLines(LinesOf(*def, model), length))
                << kind.name << " round " << round;
            // Kept unsorted, because the comparison at the end is about the order of the lines as
            // well.
            rounds[k].push_back(file);
            TableFile reread(SampleDef(kind.name));
            EXPECT_EQ(Codes(*def, reread.LoadOrRecover().records).size(), model.size());
        }
    }
    // The same writes leave the lines in the same order whichever way the file is compacted.
    EXPECT_EQ(rounds[0], rounds[1]);
}

// A compaction that fails leaves the lines where the file still has them, so that the next write
// of a line that would have moved still lands on its own line.
TEST_F(TableFileTest, AFailedCompactionKeepsEveryLineWhereTheFileHasIt) {
    auto def = SampleDef();
    Write(kPath, LineOf(*def, {1, "a"}) + LineOf(*def, {2, "b"}) + LineOf(*def, {3, "c"}));
    TableFile table(def);
    ASSERT_EQ(table.LoadOrRecover().records.size(), 3u);
    {
        FileStream stream(kPath, FileMode::ReadWrite);
        ASSERT_TRUE(table.WriteLineInPlace(stream, ImageOf(*def, {1, ""}, kRecordErased)));
        ASSERT_TRUE(stream.Close());
    }
    {
        // The fake is not handed to the table: it stands in for the file system while it lives.
        // The block ends before the next write so that this write finds disk space again.
        FakeFileSystem system;
        system.disk_space = 0;
        EXPECT_FALSE(table.CompactFile());
    }
    ClearBufferedMessages();
    EXPECT_EQ(Read(kPath), LineOf(*def, {1, "a"}) + LineOf(*def, {2, "b"}) + LineOf(*def, {3, "c"}));
    // The line of the erased key 1 is still in the file, so it must still be counted.
    EXPECT_EQ(table.LineCount(), 3);
    {
        FileStream stream(kPath, FileMode::ReadWrite);
        ASSERT_TRUE(table.WriteLineInPlace(stream, ImageOf(*def, {3, "changed"}, kRecordChanged)));
        ASSERT_TRUE(stream.Close());
    }
    ASSERT_TRUE(table.CompactFile());
    EXPECT_EQ(Read(kPath), LineOf(*def, {3, "changed"}) + LineOf(*def, {2, "b"}));
}

// A table out of key order is written as it stands; each key keeps its first line, so that a later
// write of the key lands there and compaction drops the second.
TEST_F(TableFileTest, ARewriteOutOfKeyOrderGivesEachKeyItsFirstLine) {
    auto def = SampleDef();
    TableFile table(def);
    std::vector<String> records{RecordOf(*def, {3, "c"}), RecordOf(*def, {1, "a"}), RecordOf(*def, {2, "b"}),
                                RecordOf(*def, {1, "twice"})};
    ASSERT_TRUE(table.Rewrite(Pointers(records), kSaveRewrite));
    // The repeated key is written too, so there are four lines for three keys.
    EXPECT_EQ(table.LineCount(), 4);
    {
        FileStream stream(kPath, FileMode::ReadWrite);
        ASSERT_TRUE(table.WriteLineInPlace(stream, ImageOf(*def, {1, "new"}, kRecordChanged)));
        ASSERT_TRUE(table.WriteLineInPlace(stream, ImageOf(*def, {2, "newer"}, kRecordChanged)));
        ASSERT_TRUE(stream.Close());
    }
    ASSERT_TRUE(table.CompactFile());
    EXPECT_EQ(Read(kPath), LineOf(*def, {3, "c"}) + LineOf(*def, {1, "new"}) + LineOf(*def, {2, "newer"}));
}

// Lines that do not stand at their places (here ended by LF alone) cannot be copied back: the
// repeated key's compaction writes the records as whole CR LF lines.
TEST_F(TableFileTest, AFileWhoseLinesAreNotAtTheirPlacesIsCompactedFromItsRecords) {
    auto def = SampleDef();
    // Without the CR a line takes 40 bytes instead of 41, so the second starts at byte 40, where a
    // file of whole lines has it at 41. The shift grows with each line.
    auto lf = [&](const Sample& sample) {
        std::string line = LineOf(*def, sample);
        return line.substr(0, line.size() - 2) + "\n";
    };
    Write(kPath, lf({1, "first"}) + lf({1, "again"}) + lf({2, "second"}));
    TableFile table(def);
    EXPECT_EQ(Codes(*def, table.LoadOrRecover().records), (std::vector<int>{1, 2}));
    EXPECT_EQ(Read(kPath), LineOf(*def, {1, "first"}) + LineOf(*def, {2, "second"}));
    {
        FileStream stream(kPath, FileMode::ReadWrite);
        ASSERT_TRUE(table.WriteLineInPlace(stream, ImageOf(*def, {1, ""}, kRecordErased)));
        ASSERT_TRUE(stream.Close());
    }
    ASSERT_TRUE(table.CompactFile());
    EXPECT_EQ(Read(kPath), LineOf(*def, {2, "second"}));
}

TEST_F(TableFileTest, NumbersWithoutRoomAreRefusedWithAMessage) {
    auto def = SampleDef();
    TableFile table(def);
    // 999999 is the largest code that fits six places. The next number needs seven and is refused,
    // with exactly one message.
    EXPECT_TRUE(table.AcceptsRecord(RecordOf(*def, {999999, "", 0, 0, false, 0}).CStr()));
    EXPECT_EQ(BufferedMessageCount(), 0u);
    EXPECT_FALSE(table.AcceptsRecord(RecordOf(*def, {1000000, "", 0, 0, false, 0}).CStr()));
    EXPECT_EQ(BufferedMessageCount(), 1u);
}

namespace {
int listener_calls = 0;
void CountCall() { ++listener_calls; }
}  // namespace

TEST_F(TableFileTest, ListenersAreKeptOnceAndCalledOnEveryNotice) {
    MemoryTable table(SampleDef());
    listener_calls = 0;
    table.file.AddListener(CountCall);
    table.file.AddListener(CountCall);
    // Two adds and no Notify have given one call: a listener is run when it is added, but adding
    // it again does not repeat that.
    EXPECT_EQ(listener_calls, 1);
    table.file.Notify();
    // A listener kept twice would bring the count to 3 here.
    EXPECT_EQ(listener_calls, 2);
    EXPECT_EQ(table.changes, 1);
    table.file.RemoveListener(CountCall);
    table.file.Notify();
    EXPECT_EQ(listener_calls, 2);
}

TEST(TableCode, DigitAndLetter) {
    TableFile table(SampleDef("files.data.coded"));
    table.SetTableCode(3, 'V');
    EXPECT_STREQ(table.TableCode(), "3V");
    // The number is held to one digit, so 12 becomes 9, and 0 leaves the digit out altogether.
    table.SetTableCode(12, 'V');
    EXPECT_STREQ(table.TableCode(), "9V");
    table.SetTableCode(0, 'P');
    EXPECT_STREQ(table.TableCode(), "P");
}

TEST_F(TableFileTest, ALongLoadShowsItsProgressOnceAndTheLatestFileOfANameIsFound) {
    auto def = SampleDef();
    std::string lines;
    for (int code = 1; code <= 1000; ++code) lines += LineOf(*def, {code, "x", 0, 0, false, 0});
    Write(kPath, lines);
    // The loader owns and destroys the progress object, so it writes through references to
    // counters of the test that outlive it.
    struct Progress : TableLoadProgress {
        Progress(int& shows, int& percent) : shows(shows), percent(percent) {}
        void Show() override { ++shows; }
        void SetPercent(int value) override { percent = value; }
        int& shows;
        int& percent;
    };
    int shows = 0, percent = 0;
    SetTableLoadProgress([&](const String&) { return std::make_unique<Progress>(shows, percent); });
    // Each look at the clock moves it on by 400 milliseconds, so the load seems long without any
    // waiting.
    struct SlowClock : FakeFileSystem {
        int64_t NowMillis() override { return now += 400; }
    } clock;
    TableFile table(def);
    EXPECT_EQ(table.LoadOrRecover().records.size(), 1000u);
    // The factory refers to local variables of this test, so it must be taken away before they
    // end.
    SetTableLoadProgress(nullptr);
    EXPECT_EQ(shows, 1);
    EXPECT_GE(percent, 89);

    {
        TableFile second(def);
        EXPECT_EQ(TableFile::Find("files.data.sample"), &second);
    }
    // Once the later table is destroyed, the earlier one is found under the name again; it was
    // only hidden, not replaced.
    EXPECT_EQ(TableFile::Find("files.data.sample"), &table);
}
