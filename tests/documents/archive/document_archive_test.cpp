/*
 * Tests the document archive: appending print jobs, sending them from a client to the master, and
 * exporting them. Each record is a 20-byte header followed by the serialized job, and a new one
 * goes where the archive ends, by a size that is kept between calls. On terminal 1 a document goes
 * into the file; on terminal 3 it leaves as a message, which OnDocArchiveData() turns into a
 * record on the master. The fixture works in a temporary folder because the archive's paths are
 * relative, and puts the process-wide state back after each test.
 */
#include "documents/archive/document_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/journal/journal.h"
#include "documents/jobs/print_job.h"
#include "foundation/settings/terminal_identity.h"
#include "net/messages/net_message.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

class DocumentArchive : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_dir_ = get_current_dir_name();
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        // Parents come before children, as mkdir makes one level at a time.
        for (const char* dir : {"temp", "files", "files/export", "files/modem"}) mkdir(dir, 0755);
        saved_terminal_ = ThisTerminal.number;
        ThisTerminal.number = 1;
        Journal::Instance().Reset();
        RecoverLostTransactions();
        // A size kept from the previous test's archive would put the first record at a wrong
        // offset in this new folder.
        ForgetArchiveSize();
        SetParam("DOCARQ", 1);
    }
    void TearDown() override {
        // The routers capture locals of the test that set them.
        SetNetMessageRouter(nullptr);
        ForgetArchiveSize();
        ThisTerminal.number = saved_terminal_;
        // The working folder must be left before folder_ is destroyed, and the path is freed only
        // after its last use; get_current_dir_name() allocates it with malloc.
        ASSERT_EQ(chdir(saved_dir_), 0);
        free(saved_dir_);
    }
    void SetParam(const char* code, int value, const char* text = "") {
        ParamRecord record{};
        record.codigo = 0;
        CopyText(record.tipo, code);
        CopyText(record.dscr, text);
        record.valor = value;
        tables_.Put(record);
    }

    static PrintJob Document(const std::string& text) {
        PrintJob job;
        job.AddControl(PrintCode::StartDocument);
        job.AddLine(text);
        job.AddControl(PrintCode::EndDocument);
        return job;
    }
    // The process is 1000 above the number, so Key(2) gives 1002 and a record can be told by
    // either; value 0 and type 3 stay fixed.
    static ArchiveKey Key(uint32_t number) { return ArchiveKey{'F', number, 1000 + number, 0, 3}; }

    // The records of an archive: header and job text lines.
    struct Stored {
        ArchiveHeader header;
        std::string first_line;
    };
    std::vector<Stored> Records(const std::string& name = "temp/archive.000") {
        std::string bytes = TempFolder::Read(folder_ / name);
        std::vector<Stored> records;
        size_t at = 0;
        // Each step skips a header and the job length it states. If the walk does not end exactly
        // at the file's end, a record has been cut or written at a wrong offset.
        while (at + 20 <= bytes.size()) {
            auto header = ArchiveHeader::Decode(std::string_view(bytes).substr(at, 20));
            PrintJob job;
            EXPECT_TRUE(job.Deserialize(std::string_view(bytes).substr(at + 20, header->length)));
            XmlNode lines("l");
            job.ToTextLines(lines);
            records.push_back({*header, std::string(lines.Child(0)->Text().View())});
            at += 20 + header->length;
        }
        EXPECT_EQ(at, bytes.size());
        return records;
    }

    TempFolder folder_;
    SiteTables tables_;
    char* saved_dir_ = nullptr;
    int saved_terminal_ = 1;
};

TEST_F(DocumentArchive, MasterAppendsRecordsOneAfterAnother) {
    PrintJob first = Document("first"), second = Document("second");
    ArchiveDocumentViaServer(first, Key(1));
    ArchiveDocumentViaServer(second, Key(2));
    std::vector<Stored> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first_line, "first");
    EXPECT_EQ(records[1].first_line, "second");
    EXPECT_EQ(records[1].header.key.number, 2u);
    EXPECT_EQ(records[1].header.key.process, 1002u);
    EXPECT_EQ(records[1].header.marker, kArchiveMarker);
    // The length counts the job alone, without the 20 header bytes.
    EXPECT_EQ(records[0].header.length, first.SerializedSize());

    PrintJob empty;  // holds no line: not archived
    ArchiveDocumentViaServer(empty, Key(3));
    EXPECT_EQ(Records().size(), 2u);
}

TEST_F(DocumentArchive, NothingIsArchivedWithoutTheParameter) {
    SetParam("DOCARQ", 0);
    std::vector<std::vector<uint8_t>> sent;
    SetNetMessageRouter([&](const NetMessagePtr& message) { sent.push_back(message->payload); });
    PrintJob job = Document("x");
    ArchiveDocumentViaServer(job, Key(1));
    // A client would send its document instead of writing it, so both ways out are checked: no
    // file and no message.
    ThisTerminal.number = 2;
    ArchiveDocumentViaServer(job, Key(1));
    EXPECT_FALSE(TempFolder::Exists(folder_ / "temp/archive.000"));
    EXPECT_TRUE(sent.empty());
}

TEST_F(DocumentArchive, RecordsInsideOneTransactionGetTheirOwnOffsets) {
    // Without the size kept, the file is asked for its size; the records still waiting in the open
    // transaction count too, and each path keeps its own size.
    PrintJob a = Document("a"), b = Document("bb"), c = Document("other");
    BeginTransaction();
    AppendArchiveRecord(a, Key(1), false, "temp\\archive.000");
    // The record for the other file comes between the two, so an offset shared by both paths would
    // misplace the third one.
    AppendArchiveRecord(c, Key(9), true, "temp\\other.000");
    // This record must start at 20 plus the size of the first job, although that first record
    // still waits in the open transaction.
    AppendArchiveRecord(b, Key(2), false, "temp\\archive.000");
    EXPECT_EQ(TempFolder::Read(folder_ / "temp/archive.000"), "");  // written at the outermost end
    EndTransaction();
    std::vector<Stored> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first_line, "a");
    EXPECT_EQ(records[1].first_line, "bb");
    ASSERT_EQ(Records("temp/other.000").size(), 1u);

    AppendArchiveRecord(a, Key(3), false, "temp\\archive.000");
    EXPECT_EQ(Records().size(), 3u);
}

TEST_F(DocumentArchive, AClientDocumentReachesTheMastersArchive) {
    std::vector<std::vector<uint8_t>> sent;
    SetNetMessageRouter([&](const NetMessagePtr& message) {
        EXPECT_EQ(message->destination, kToMaster);
        sent.push_back(message->payload);
    });
    ThisTerminal.number = 3;
    PrintJob job = Document("from terminal 3");
    ArchiveDocumentViaServer(job, ArchiveKey{'S', 77, 0, 12, kNoTypeIndex});
    EXPECT_FALSE(TempFolder::Exists(folder_ / "temp/archive.000"));
    ASSERT_EQ(sent.size(), 1u);
    // The payload is a 28-byte head, whose first byte is 75, and the serialized job.
    EXPECT_EQ(sent[0].size(), 28u + job.SerializedSize());
    EXPECT_EQ(sent[0][0], 75);

    // The test plays both sides: terminal 3 sent the payload, and terminal 1 now receives it.
    ThisTerminal.number = 1;
    std::vector<uint8_t> cut(sent[0].begin(), sent[0].end() - 1);
    OnDocArchiveData(cut);  // the job is not there whole: nothing archived
    OnDocArchiveData(std::span(sent[0]).first(27));
    EXPECT_FALSE(TempFolder::Exists(folder_ / "temp/archive.000"));
    OnDocArchiveData(sent[0]);
    std::vector<Stored> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first_line, "from terminal 3");
    EXPECT_EQ(records[0].header.key.letter, 'S');
    EXPECT_EQ(records[0].header.key.value, 12u);
    EXPECT_EQ(records[0].header.key.number, 77u);
}

TEST_F(DocumentArchive, ExportStopsAtACorruptRecordAndThenDeletesTheArchive) {
    PrintJob first = Document("first"), second = Document("second"), third = Document("third");
    ArchiveDocumentViaServer(first, Key(1));
    ArchiveDocumentViaServer(second, Key(2));
    ArchiveDocumentViaServer(third, Key(3));
    std::string bytes = TempFolder::Read(folder_ / "temp/archive.000");
    // The second record starts at 20 plus the first job's size, and its marker includes the last
    // header byte, at offset 19.
    bytes[20 + first.SerializedSize() + 19] = 0x12;  // the second record's marker
    TempFolder::Write(folder_ / "temp/archive.000", bytes);

    // Stopping at the bad marker still counts as success: the first document is written and the
    // export commits.
    ASSERT_EQ(ExportDocumentArchive("temp\\archive.000", "files\\export\\out.txt", DateToDay(2024, 5, 6)),
              ExportResult::Committed);
    std::string text = TempFolder::Read(folder_ / "files/export/out.txt");
    EXPECT_THAT(text, ::testing::StartsWith("@2\r\n01\r\n2024/05/06\r\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("\r\n00000001\r\nF\r\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("first\r\n\f\r\n"));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("second")));

    ASSERT_EQ(ExportDayArchive(), ExportResult::Committed);
    EXPECT_FALSE(TempFolder::Exists(folder_ / "temp/archive.000"));
}

TEST_F(DocumentArchive, ExportLinesNameEachKindOfDocument) {
    // An 'S' number joins two fields, process * 2^32 + number: 1 and 5 give 4294967301, padded to
    // 13 digits. In the 'F' case the type follows the letter as F;21, and the process follows the
    // number. A value of 12 shows in the second line, where 0 gives 01.
    struct Case {
        ArchiveKey key;
        std::string lines;  // the second, fourth and fifth lines
    } cases[] = {
        {{'S', 5, 1, 12, kNoTypeIndex}, "12|S|0004294967301"},
        {{'F', 7, 3001, 0, 21}, "01|F;21|00000007;3001"},
        {{'R', 8, 9, 0, kNoTypeIndex}, "01|R|00000008"},
    };
    mkdir((folder_ / "files/data").c_str(), 0755);  // the business day: types are named from 2013 on
    TempFolder::Write(folder_ / "files/data/orvtdata.000",
                      "03/15/2026 rest of the record...................\n");
    for (const Case& c : cases) {
        // The file is removed behind the archive's back, so the kept size has to go with it.
        ForgetArchiveSize();
        std::remove((folder_ / "temp/archive.000").c_str());
        PrintJob job = Document("doc");
        ArchiveDocumentViaServer(job, c.key);
        ASSERT_EQ(ExportDocumentArchive("temp\\archive.000", "files\\export\\k.txt", DateToDay(2024, 1, 2)),
                  ExportResult::Committed);
        std::string text = TempFolder::Read(folder_ / "files/export/k.txt");
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(text.substr(at, end - at));
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[1] + "|" + lines[3] + "|" + lines[4], c.lines);
    }
}

TEST_F(DocumentArchive, TheArchiveStaysWhenItsExportCannotBeWritten) {
    PrintJob job = Document("keep me");
    ArchiveDocumentViaServer(job, Key(1));
    // rmdir works because the folder is still empty; without the folder the export file cannot be
    // created.
    rmdir((folder_ / "files/export").c_str());
    EXPECT_EQ(ExportDayArchive(), ExportResult::Failed);
    EXPECT_EQ(Records().size(), 1u);

    // A record whose length runs past the file ends the export there.
    mkdir((folder_ / "files/export").c_str(), 0755);
    std::string bytes = TempFolder::Read(folder_ / "temp/archive.000");
    // Byte 12 lies in the length field, and 0xFF there makes the record claim more bytes than the
    // file has.
    bytes[12] = static_cast<char>(0xFF);
    TempFolder::Write(folder_ / "temp/archive.000", bytes);
    EXPECT_EQ(ExportDocumentArchive("temp\\archive.000", "files\\export\\x.txt", 0), ExportResult::Committed);
    EXPECT_THAT(TempFolder::Read(folder_ / "files/export/x.txt"),
                ::testing::Not(::testing::HasSubstr("keep me")));
}

TEST_F(DocumentArchive, AnotherStoreZoneGetsTheArchiveAsItIs) {
    SetParam("PRZN", 0, "5");
    PrintJob job = Document("as it is");
    ArchiveDocumentViaServer(job, Key(1));
    ASSERT_EQ(ExportArchiveFile("export"), ExportResult::Committed);
    std::vector<std::string> names;
    // The archive is still there after this export, unlike after ExportDayArchive().
    std::string archive = TempFolder::Read(folder_ / "temp/archive.000");
    bool found = false;
    if (DIR* dir = opendir((folder_ / "files/export").c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name[0] == 'f') {
                found = true;
                EXPECT_THAT(name, ::testing::EndsWith("0.002"));
                EXPECT_EQ(TempFolder::Read(folder_ / ("files/export/" + name)), archive);
            }
        }
        closedir(dir);
    }
    // Without this the test would pass when no file was exported, as the loop checks only what it
    // finds.
    EXPECT_TRUE(found);
}

}  // namespace
