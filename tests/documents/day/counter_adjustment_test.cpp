/*
 * Checks how AdjustCounters brings the stored document counters up to what the documents on file
 * show. Each fixture test runs with a temporary folder as its working directory, fills today's
 * tables through PutLive and, where earlier days matter, their archives through PutArchive. It
 * then calls AdjustCounters once and reads the counters back with Counter. The archive names come
 * from DayDocuments, so they follow the naming the day documents use. A plain test without the
 * fixture covers the mapping from a counter kind to a document type.
 */
#include "documents/day/counter_adjustment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/kept_records.h"
#include "data/files/table_file.h"
#include "data/params/doc_series.h"
#include "documents/day/day_documents.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

const DayNumber kToday = DateToDay(2024, 3, 5);
constexpr int kZone = 2;  // the store zone without a "ZONABO" parameter

DocHeaderRecord Header(int process, int type, int number) {
    DocHeaderRecord header;
    header.process = process;
    header.doc_type = type;
    header.doc_number = number;
    return header;
}

// For kind 1 the record's number is the process of the header it signs, while the document number
// goes in as text in invoice_number. The signature is one mark repeated 172 times, so an assertion
// can tell which document a counter took its hash from.
DocSignRecord Hash(int kind, int number, const char* series, const char* invoice_number, char mark) {
    DocSignRecord record;
    record.doc_type = kind;
    record.number = number;
    CopyText(record.invoice_series, series);
    CopyText(record.invoice_number, invoice_number);
    CopyText(record.hash, std::string(172, mark));
    return record;
}

DocDetailRecord Line(int process, int seq, int abs_number, const char* time) {
    DocDetailRecord line;
    line.process = process;
    line.seq_number = seq;
    line.abs_number = abs_number;
    CopyText(line.operation_time, time);
    line.employee_code = 1;
    return line;
}

// The day tables as the catalogue opens them, in a folder of the test's own, the business day
// kToday and an empty counter table.
class CounterAdjustmentTest : public testing::Test {
  protected:
    // The folders are made and entered before a table is opened, so that relative names under
    // files.data and files.export resolve inside the test's folder and not where the test program
    // was started.
    CounterAdjustmentTest() {
        old_ = std::filesystem::current_path();
        std::filesystem::create_directories(std::filesystem::path(folder_.Path()) / "files" / "data");
        std::filesystem::create_directories(std::filesystem::path(folder_.Path()) / "files" / "export");
        std::filesystem::current_path(folder_.Path());
        for (const char* name : {"fdocheader", "fdochash", "fdocdetail", "cashier", "session"}) {
            const CatalogueTable* declared = FindCatalogueTable(name);
            auto table = std::make_unique<Table>();
            table->Open(declared->Definition());
            table->SetTableCode(0, declared->code[0]);
            // The helpers reach these tables by name through Table::Lookup, so live_ has to keep
            // them alive for the whole test.
            live_.push_back(std::move(table));
        }
        BusinessDayRecord day;
        day.data = kToday;
        site_.Put(day);
        (void)site_.Of<DocCounterRecord>();
        // Counters that belong to no invoice series, such as the process counter, are looked up
        // under this default series.
        series_ = std::string(DefaultDocSeries().View());
    }
    ~CounterAdjustmentTest() override {
        // The tables go first, while the working directory is still the folder they were opened
        // in.
        live_.clear();
        std::filesystem::current_path(old_);
    }

    template <class Record>
    void PutLive(const Record& record) {
        (void)Table::Lookup(Record::kTableName)->Put(&record, false);
    }
    // Builds the archive with the layout of the live table and saves it under the name of that day
    // and zone. A failed ASSERT leaves only this helper, so the calling test goes on after it.
    template <class Record>
    void PutArchive(const char* code, DayNumber day, const std::vector<Record>& records) {
        Table archive;
        archive.OpenLike(DayDocuments::ArchiveName(code, day, kZone).View(),
                         *Table::Lookup(Record::kTableName));
        for (const Record& record : records) (void)archive.Put(&record, true);
        ASSERT_EQ(archive.Save(kSaveRewrite), Table::SaveResult::Saved);
    }
    // Puts a counter in place before the adjustment. A date other than today lets a test see
    // whether the row was rewritten.
    void Store(int kind, const std::string& series, int value, DayNumber date = kToday) {
        DocCounterRecord record{};
        record.counter = kind;
        CopyText(record.doc_series, series);
        record.value = value;
        CopyText(record.hash, "none");
        record.date = date;
        site_.Put(record);
    }
    // The key is the kind together with the series; the result is empty when no such counter
    // exists.
    std::optional<DocCounterRecord> Counter(int kind, const std::string& series) {
        return Table::Lookup("doccounter")->Get<DocCounterRecord>({kind, std::string_view(series)});
    }

    TempFolder folder_;
    std::filesystem::path old_;
    SiteTables site_;
    std::vector<std::unique_ptr<Table>> live_;
    std::string series_;
};

}  // namespace

// The days looked at are today and the four before it: the archive of kToday - 4 counts and that
// of kToday - 5 does not, so number 99 must not reach the counter.
TEST_F(CounterAdjustmentTest, SeriesCountersRiseToTheHighestDocumentOfTheLastFiveDaysWithItsSignature) {
    // Invoices of series A: number 7 four days ago (archive), 5 today. Series B only today, and a
    // manual invoice whose series carries its "M".
    PutArchive<DocHeaderRecord>("c", kToday - 4, {Header(10, 2, 7)});
    PutArchive<DocSignRecord>("h", kToday - 4, {Hash(1, 10, "A", "7", 'a')});
    PutArchive<DocHeaderRecord>("c", kToday - 5, {Header(11, 2, 99)});  // too old
    // Today's invoice of series A has the lower number 5, so the expected 7 and its 'a' signature
    // can only come from the archive. The highest number wins, not the newest document.
    PutLive(Header(20, 2, 5));
    PutLive(Hash(1, 20, "A", "5", 'b'));
    PutLive(Header(21, 11, 3));
    PutLive(Hash(1, 21, "B", "3", 'c'));
    PutLive(Header(22, 10, 4));
    PutLive(Hash(1, 22, "MA", "4", 'd'));
    Store(4, "B", 8, kToday - 30);  // already above what the documents show

    AdjustCounters();

    std::optional<DocCounterRecord> a = Counter(4, "A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value, 7);
    EXPECT_EQ(std::string(a->hash), std::string(172, 'a'));
    // A raised counter is dated with the business day, although the document that raised it is
    // four days old.
    EXPECT_EQ(a->date, kToday);
    std::optional<DocCounterRecord> b = Counter(4, "B");
    EXPECT_EQ(b->value, 8) << "a counter is never lowered";
    EXPECT_EQ(b->date, kToday - 30);
    // Series "MA" is stored as kind 14 of series "A", so the manual number 4 stays apart from the
    // 7 of kind 4.
    std::optional<DocCounterRecord> manual = Counter(14, "A");
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->value, 4);
    EXPECT_EQ(std::string(manual->hash), std::string(172, 'd'));
    // The process counter is a plain row: the highest process of the same days, without a hash.
    std::optional<DocCounterRecord> process = Counter(0, series_);
    ASSERT_TRUE(process);
    EXPECT_EQ(process->value, 22);
    EXPECT_STREQ(process->hash, "none");
    EXPECT_FALSE(Counter(1, series_)) << "no counter is made for kinds without documents";
}

TEST_F(CounterAdjustmentTest, AReprintedDocumentStillCountsForTheCounterOfItsOriginal) {
    // A reprint stores the copy type in the header: the last simple invoice (13, reprinted as 16),
    // invoice (2 as 5) and credit note (18 as 24) of the day keep their counters at their numbers.
    PutLive(Header(30, 16, 9));
    PutLive(Hash(1, 30, "A", "9", 'e'));
    PutLive(Header(31, 5, 6));
    PutLive(Hash(1, 31, "A", "6", 'f'));
    PutLive(Header(32, 24, 4));
    PutLive(Hash(1, 32, "A", "4", 'g'));

    AdjustCounters();

    // Each pair is a counter kind and its expected number: header type 16 raises kind 15 to 9,
    // type 5 raises kind 4 to 6 and type 24 raises kind 16 to 4.
    for (const auto& [kind, number] : {std::pair{15, 9}, std::pair{4, 6}, std::pair{16, 4}}) {
        std::optional<DocCounterRecord> counter = Counter(kind, "A");
        ASSERT_TRUE(counter) << "kind " << kind;
        EXPECT_EQ(counter->value, number) << "kind " << kind;
    }
}

TEST_F(CounterAdjustmentTest, BillsOperationsAndDeliveriesHaveRulesOfTheirOwn) {
    // Signed bills: the text number is taken as a number, so 10 is above 9.
    PutLive(Hash(2, 40, "A", "9", 'x'));
    // Compared as text, "9" would rank above "10" and the counter would take the 'x' signature.
    PutLive(Hash(2, 41, "A", "10", 'y'));
    // Three distinct operations today; one of yesterday does not count.
    PutLive(Line(1, 1, 100, "10:00"));
    PutLive(Line(1, 2, 100, "10:00"));
    PutLive(Line(1, 3, 101, "10:05"));
    // This line differs from the first one only in its process and is still an operation of its
    // own. The two lines of operation 100 in process 1 count once, which leaves 1/100, 1/101 and
    // 2/100.
    PutLive(Line(2, 1, 100, "10:00"));
    PutArchive<DocDetailRecord>("d", kToday - 1, {Line(9, 1, 1, "09:00")});
    CashMovement movement{};
    movement.doc_type = 34;
    movement.doc_number = 12;
    PutLive(movement);
    movement.doc_type = 19;
    movement.doc_number = 30;
    PutLive(movement);
    TempOrderRecord order{};
    // The negative process -9 is what gives counter 32 its expected 7; the positive 4 stored next
    // must not change that.
    order.proc = -9;
    site_.Put(order);
    order.proc = 4;
    site_.Put(order);

    AdjustCounters();

    EXPECT_EQ(Counter(12, "A")->value, 10);
    EXPECT_EQ(std::string(Counter(12, "A")->hash), std::string(172, 'y'));
    EXPECT_EQ(Counter(30, series_)->value, 3);
    EXPECT_EQ(Counter(32, series_)->value, 7);
    // The type 34 movement feeds counter 6 with its 12 and the type 19 movement feeds counter 5
    // with its 30, so neither number may reach the other counter.
    EXPECT_EQ(Counter(6, series_)->value, 12);
    EXPECT_EQ(Counter(5, series_)->value, 30);
}

// Kind 12 shares type 2 with kind 4, so the type alone does not lead back to one kind. Kinds 0 and
// 30 are kept under the default series and have no type.
TEST(CounterDocumentType, NamesTheTypeOfPerSeriesKindsOnly) {
    struct Case {
        int kind;
        std::optional<int> type;
    } cases[] = {{1, 1},   {4, 2},  {14, 10},          {17, 19},          {18, 20},
                 {20, 22}, {12, 2}, {0, std::nullopt}, {30, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(CounterDocumentType(c.kind), c.type) << c.kind;
}
