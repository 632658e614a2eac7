/*
 * Checks how a DayDocuments set gives access to the tables of one business day. Today's set points
 * at the live tables, while a past day, a date range or a request for the structure alone gives
 * the set tables of its own. The fixture opens live tables in a temporary working directory;
 * PutLive and PutArchive fill them and the archives before OpenDay is called. A derived fixture
 * signs a small chain of documents, and its tests alter the stored records and check the
 * signatures again through a freshly opened set. The last test hands a set's tables to the query
 * language.
 */
#include "documents/day/day_documents.h"
#include "documents/day/day_query_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/document_records.h"
#include "data/files/table_file.h"
#include "data/query/query_language.h"
#include "documents/chain/chain_check.h"
#include "documents/chain/doc_sign.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/program_settings.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

const DayNumber kToday = DateToDay(2024, 3, 5);
const DayNumber kPastDay = DateToDay(2023, 12, 31);
// The store zone without a "ZONABO" parameter.
constexpr int kZone = 2;

// The closing hour is the same in every header, so the documents of a test differ only in process,
// number and type.
DocHeaderRecord Header(int process, int number, int type = 2) {
    DocHeaderRecord header;
    header.process = process;
    header.doc_type = type;
    header.doc_number = number;
    CopyText(header.closing_hour, "12:00");
    return header;
}

DocDetailRecord Detail(int process, int seq, double price) {
    DocDetailRecord line;
    line.process = process;
    line.seq_number = seq;
    line.operation_type = 1;
    line.product_code = 1;
    line.qnt = 1;
    line.base_price = price;
    CopyText(line.description, "Tea");
    return line;
}

// For sales documents the number is the process of the header, for bills the number of the bill.
// The date is text in year-month-day form and is what a date range is compared with.
DocSignRecord Hash(int kind, int number, const char* date) {
    DocSignRecord record;
    record.doc_type = kind;
    record.number = number;
    CopyText(record.invoice_date, date);
    CopyText(record.invoice_type, "FT");
    CopyText(record.invoice_series, "A");
    return record;
}

// The day tables as the catalogue opens them (file tables with their codes) in a folder of the
// test's own, and the business day kToday.
class DayDocumentsTest : public testing::Test {
  protected:
    // The working directory changes before the tables are opened, because their names and those of
    // the archives are relative. The five tables opened here are the whole site as far as a set
    // can see.
    DayDocumentsTest() {
        old_ = std::filesystem::current_path();
        std::filesystem::create_directories(std::filesystem::path(folder_.Path()) / "files" / "data");
        std::filesystem::create_directories(std::filesystem::path(folder_.Path()) / "files" / "export");
        std::filesystem::current_path(folder_.Path());
        for (const char* name : {"fdocheader", "fdochash", "fdocdetail", "subdetail", "cashier"}) {
            const CatalogueTable* declared = FindCatalogueTable(name);
            auto table = std::make_unique<Table>();
            table->Open(declared->Definition());
            table->SetTableCode(0, declared->code[0]);
            live_.push_back(std::move(table));
        }
        BusinessDayRecord day;
        day.data = kToday;
        site_.Put(day);
    }
    ~DayDocumentsTest() override {
        // The live tables are dropped before the working directory is left. CountryFlags is global
        // and is cleared here because the chain tests change it.
        live_.clear();
        std::filesystem::current_path(old_);
        CountryFlags = 0;
    }

    template <class Record>
    void PutLive(const Record& record) {
        (void)Table::Lookup(Record::kTableName)->Put(&record, false);
    }
    // Writes records into the day's archive of their table.
    template <class Record>
    void PutArchive(const char* code, DayNumber day, const std::vector<Record>& records) {
        // The archive takes its layout from the live table, which must therefore be open. The
        // table is a local one, so the records reach a later OpenDay only through the saved file.
        Table archive;
        archive.OpenLike(DayDocuments::ArchiveName(code, day, kZone).View(),
                         *Table::Lookup(Record::kTableName));
        for (const Record& record : records) (void)archive.Put(&record, true);
        ASSERT_EQ(archive.Save(kSaveRewrite), Table::SaveResult::Saved);
    }

    TempFolder folder_;
    std::filesystem::path old_;
    SiteTables site_;
    std::vector<std::unique_ptr<Table>> live_;
};

}  // namespace

TEST_F(DayDocumentsTest, TodayIsTheLiveTablesUnlessOnlyTheStructureIsWanted) {
    PutLive(Header(1, 1));
    DayDocuments set;
    set.OpenDay(kToday);
    EXPECT_TRUE(set.IsLive());
    EXPECT_EQ(set.fdocheader, Table::Lookup("fdocheader"));
    EXPECT_EQ(set.FindTable("files.data.fdochash"), Table::Lookup("fdochash"));
    // A table of the catalogue that was not opened for the site leaves a null pointer in the set,
    // so code using a set has to test for it.
    EXPECT_EQ(set.docheaderextra, nullptr) << "not a table of this site";
    EXPECT_EQ(set.TableCount(), 5);

    // The structure alone: empty tables that are not the live ones, so that nothing reaches them.
    DayDocuments structure;
    structure.OpenDay(kToday, true);
    EXPECT_FALSE(structure.IsLive());
    ASSERT_NE(structure.fdocheader, nullptr);
    EXPECT_NE(structure.fdocheader, Table::Lookup("fdocheader"));
    EXPECT_TRUE(structure.fdocheader->IsEmpty());
    EXPECT_EQ(structure.fdocheader->RecordSize(), Table::Lookup("fdocheader")->RecordSize());
}

TEST_F(DayDocumentsTest, APastDayIsReadFromItsArchives) {
    // The name is the code letter, the day as 231231, a 0 and the zone in three digits. On disk
    // the dots of the name become folders and the underscore becomes a dot, as in
    // files/export/c2312310.002 below.
    EXPECT_EQ(DayDocuments::ArchiveName("x", kPastDay, 2), "files.export.x2312310_002");
    PutArchive<DocHeaderRecord>("c", kPastDay, {Header(7, 1), Header(8, 2)});
    PutArchive<DocDetailRecord>("d", kPastDay, {Detail(7, 1, 2)});
    ASSERT_TRUE(TempFolder::Exists("files/export/c2312310.002"));
    PutLive(Header(1, 1));

    DayDocuments set;
    set.OpenDay(kPastDay);
    EXPECT_FALSE(set.IsLive());
    EXPECT_EQ(set.Day(), kPastDay);
    ASSERT_NE(set.fdocheader, nullptr);
    EXPECT_EQ(set.fdocheader->Count(), 2);
    EXPECT_EQ(set.fdocdetail->Count(), 1);
    EXPECT_TRUE(set.fdochash->IsEmpty()) << "a missing archive is an empty table";
    // The archives do not take the place of the live tables.
    EXPECT_EQ(Table::Lookup("fdocheader")->Count(), 1);

    set.Close();
    // Closing clears the table pointers but keeps the day, so pointers copied from the set before
    // must not be used afterwards.
    EXPECT_EQ(set.fdocheader, nullptr);
    EXPECT_EQ(set.Day(), kPastDay);
}

// OpenDay for the same day returns without work only if the set is open in the same mode and with
// the same range. Each step below changes one of these and looks at whether the table pointer
// changes.
TEST_F(DayDocumentsTest, OpeningAgainReopensAfterCloseOrAnotherModeOrRange) {
    PutLive(Header(1, 1));
    DayDocuments set;
    set.OpenDay(kToday);
    Table* live = set.fdocheader;
    set.OpenDay(kToday);
    EXPECT_EQ(set.fdocheader, live) << "the open day stays as it is";

    set.Close();
    set.OpenDay(kToday);
    EXPECT_EQ(set.fdocheader, live) << "a closed day is opened again";

    set.OpenDay(kToday, true);
    EXPECT_NE(set.fdocheader, live);
    EXPECT_TRUE(set.fdocheader->IsEmpty());

    set.OpenDay(kToday);
    EXPECT_EQ(set.fdocheader, live);
    // Setting the range does not touch the open tables; the next OpenDay applies it. The one
    // header has no signature record and so no date inside the range, which is why the result is
    // empty even though the range is today.
    set.SetDateRange(kToday, kToday);
    set.OpenDay(kToday);
    EXPECT_NE(set.fdocheader, live) << "the new range is applied";
    EXPECT_TRUE(set.fdocheader->IsEmpty());
}

TEST_F(DayDocumentsTest, ADateRangeKeepsTheDocumentsSignedInIt) {
    PutLive(Header(1, 1));
    PutLive(Header(2, 2));
    PutLive(Header(3, 3));
    PutLive(Detail(1, 1, 1));
    PutLive(Detail(2, 1, 1));
    PutLive(Detail(2, 2, 1));
    PutLive(Detail(3, 1, 1));
    PutLive(Hash(kSignSalesDocument, 1, "2024-03-01"));
    PutLive(Hash(kSignSalesDocument, 2, "2024-03-04"));
    PutLive(Hash(kSignSalesDocument, 3, "2024-03-06"));
    PutLive(Hash(kSignBill, 40, "2024-03-04"));
    SubDetailRecord bill_line;
    bill_line.number = 40;
    PutLive(bill_line);
    bill_line.number = 41;
    PutLive(bill_line);

    DayDocuments set;
    set.SetDateRange(DateToDay(2024, 3, 2), DateToDay(2024, 3, 5));
    set.OpenDay(kToday);
    EXPECT_EQ(set.fdochash->Count(), 2);
    ASSERT_EQ(set.fdocheader->Count(), 1);
    EXPECT_EQ(set.fdocheader->FirstInt("process"), 2);
    EXPECT_EQ(set.fdocdetail->Count(), 2);
    ASSERT_EQ(set.subdetail->Count(), 1);
    EXPECT_EQ(set.subdetail->FirstInt("number"), 40);
    // Looking a table up by name gives the filtered table too, not the live one behind it.
    EXPECT_EQ(set.FindTable("files.data.fdocheader"), set.fdocheader);
    EXPECT_EQ(set.hash_copy.Count(), 2);
    // The live tables keep every record.
    EXPECT_EQ(Table::Lookup("fdocheader")->Count(), 3);
}

// A series of three signed documents and one of another series in today's tables.
class DayChainTest : public DayDocumentsTest {
  protected:
    // One key pair serves the whole suite. The process id in the folder name keeps test programs
    // running at the same time from sharing keys, and the state Created shows that no older key
    // was picked up.
    static void SetUpTestSuite() {
        keys_ = std::filesystem::temp_directory_path() / ("orvanto-daychain-" + std::to_string(getpid()));
        std::filesystem::create_directories(keys_);
        ASSERT_EQ(EnsureSigningKey((keys_ / "k").string(), (keys_ / "p").string()), SigningKeyState::Created);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(keys_); }

    DayChainTest() {
        ProgramSettings.SetText((keys_ / "k").c_str(), "DocSignKeyFile");
        ProgramSettings.SetText((keys_ / "p").c_str(), "DocSignPublicKeyFile");
        CountryFlags = 0x5000;
        String stored = "none";
        // Each signature is passed on as the stored value of the next document, which links 1, 2
        // and 3. The text "none" stands in for the predecessor of the first document of a series,
        // so process 4 starts series B anew.
        for (int i = 1; i <= 3; ++i) stored = Register(i, i, "A", stored);
        Register(4, 1, "B", "none");
    }
    ~DayChainTest() override {
        ProgramSettings.Remove("DocSignKeyFile");
        ProgramSettings.Remove("DocSignPublicKeyFile");
    }

    // Writes header and line first, because the digest and the signature are made from the stored
    // lines of that process. Returns the signature for the next call, or an empty string after a
    // recorded failure.
    String Register(int process, int number, const char* series, const String& stored) {
        const DocHeaderRecord header = Header(process, number);
        PutLive(header);
        PutLive(Detail(process, 1, 1.5 * process));
        const Table lines = Table::Lookup("fdocdetail")->FilterInt("process", 1, process);
        DocSignRecord record = BuildDocSignRecord({.header = &header, .lines = &lines, .series = series});
        // The record is stored under the process, while the signing call gets the document number.
        // The two differ for process 4, which is number 1 of series B.
        record.number = process;
        CopyText(record.doc_fingerprint, DocumentLinesDigest(lines).View());
        const std::optional<String> signature =
            SignDocSignRecord(record, number, header.doc_type, stored.View());
        EXPECT_TRUE(signature);
        PutLive(record);
        return signature.value_or(String());
    }
    // A new set is opened for each check, so that changes a test has just made to the live tables
    // are seen.
    bool Valid(int process) {
        DayDocuments set;
        set.OpenDay(kToday);
        return CheckDocumentSignature(process, set);
    }

    static std::filesystem::path keys_;
};

std::filesystem::path DayChainTest::keys_;

TEST_F(DayChainTest, EveryDocumentOfAnIntactDayChecks) {
    for (int process = 1; process <= 4; ++process) EXPECT_TRUE(Valid(process)) << process;
    EXPECT_FALSE(Valid(9)) << "no record, no header";
}

TEST_F(DayChainTest, AChangedPriceIsFoundInTheFirstDocumentToo) {
    // Processes 1 and 4 begin their series and 2 has a predecessor, so both cases are covered. The
    // new line has the same process and sequence as the old one, and its price of 99 no longer
    // fits the stored digest.
    for (int process : {1, 2, 4}) {
        SCOPED_TRACE(process);
        PutLive(Detail(process, 1, 99));
        EXPECT_FALSE(Valid(process));
    }
    // The line of its predecessor 2 was changed just before; document 3 depends on that document's
    // signature and not on its lines.
    EXPECT_TRUE(Valid(3)) << "its own lines and signature are intact";
}

TEST_F(DayChainTest, ABrokenLinkOrAMissingHeaderFails) {
    std::optional<DocSignRecord> second = Table::Lookup("fdochash")->Get<DocSignRecord>({1, 2});
    // Only the signature record changes here; header and lines of document 2 stay as they were
    // signed.
    CopyText(second->gross_total, "9.99");
    PutLive(*second);
    EXPECT_FALSE(Valid(2));

    DocHeaderRecord header = Header(3, 3);
    (void)Table::Lookup("fdocheader")->Erase(&header, false);
    EXPECT_FALSE(Valid(3));

    // Without the French rule nothing is checked.
    CountryFlags = 0x9420;
    // Document 2 still holds the altered total, so the result is true only because the check is
    // not made.
    EXPECT_TRUE(Valid(2));
}

TEST_F(DayDocumentsTest, AQueryNamesThePastDaysTablesByTheirShortNames) {
    PutArchive<DocHeaderRecord>("c", kPastDay, {Header(7, 1), Header(8, 2)});
    PutLive(Header(1, 1));
    DayDocuments set;
    set.OpenDay(kPastDay);

    // A table already in the list keeps its index; the day's tables follow it.
    Table other;
    IniFile parameters;
    PtrArray<Table> queries;
    queries.Append(&other);
    ShareDayTablesWithQuery(set, parameters, queries);
    ASSERT_EQ(queries.Count(), 1 + set.TableCount());
    // The short name becomes a parameter that refers to the table by its index in the list. Index
    // 0 is taken by the table already there, so the first table of the day gets 1.
    EXPECT_EQ(parameters.GetText("fdocheader"), "Query(1)");
    EXPECT_EQ(queries[1], set.fdocheader);

    QueryInputs inputs;
    // The inputs hold pointers only, so the parameters and the list must live as long as the query
    // runs.
    inputs.parameters = &parameters;
    inputs.queries = &queries;
    const QueryResult past = ExecuteQuery("Select(fdocheader,process)", inputs);
    ASSERT_FALSE(past.failed);
    EXPECT_EQ(past.table.Count(), 2) << "the archive, not today's table";
    // Without inputs the same name means the live table, which has the single header of today.
    EXPECT_EQ(ExecuteQuery("Select(fdocheader,process)").table.Count(), 1);
}
