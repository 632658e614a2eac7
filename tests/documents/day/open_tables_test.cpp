/*
 * Checks that tables still open in the restaurant can be added to a day's set as provisional
 * documents without touching the live day tables. The fixture installs a source that returns one
 * fixed open table, and AddOpenTables turns it into header, detail, info, extra and payment
 * records. It works on a set opened for its structure alone, whose tables are empty and its own.
 * The tests then compare the new records with the source and check that the live tables stay
 * empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/document_records.h"
#include "documents/day/day_documents.h"
#include "documents/day/open_table_documents.h"
#include "foundation/settings/terminal_identity.h"
#include "net/counters/counters.h"
#include "support/fake_clock.h"
#include "support/master_services.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

const DayNumber kToday = DateToDay(2024, 3, 5);

// Only the first item carries an info version, so one document covers both the item that gets an
// info record and the one that gets none.
OpenTableItem Item(int seq, double price) {
    OpenTableItem item;
    item.detail.seq_number = seq;
    item.detail.operation_type = 1;
    item.detail.product_code = 10 + seq;
    item.detail.qnt = 1;
    item.detail.base_price = price;
    item.info.info_version = seq == 1 ? 1 : 0;
    return item;
}

// Table 7 of local 2, opened by employee 4 for nobody in particular, with two items and a line
// extra: what the sales tables hand over, with the fields a registration would change still as the
// table holds them.
OpenTableDocument TableSeven() {
    OpenTableDocument table;
    table.table_number = 7;
    table.local_code = 2;
    table.header.process = 500;
    table.header.opening_emp = 4;
    table.header.closing_emp = 0;
    table.header.doc_type = 0;
    table.header.doc_number = 99;
    table.header.client_code = 12;
    table.header.canceled = 1;
    table.header.persons = 0;
    table.header.total = 11.5;
    table.items = {Item(1, 4), Item(2, 7.5)};
    // The extra names its line but no process; AddOpenTables has to fill that in from the header.
    DocDetailExtraRecord sent;
    sent.seq_number = 1;
    sent.docdetailextra_code = 302;
    CopyText(sent.value, "0001700000000000");
    table.extras = {sent};
    return table;
}

// Today's day tables of a master that numbers, in a folder of the test's own.
class OpenTablesTest : public testing::Test {
  protected:
    // The business day, the counter table and the terminal number are in place before the master
    // services start, and the source comes last. The source builds a new document on each call, so
    // nothing a test does can change it for the next call.
    OpenTablesTest() {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.Path());
        for (const char* name :
             {"fdocheader", "fdocdetail", "docdetailinfo", "docdetailextra", "fdocfooter", "fdochash"}) {
            const CatalogueTable* declared = FindCatalogueTable(name);
            auto table = std::make_unique<Table>();
            table->Open(declared->Definition());
            table->SetTableCode(0, declared->code[0]);
            live_.push_back(std::move(table));
        }
        BusinessDayRecord day;
        day.data = kToday;
        site_.Put(day);
        site_.Of<DocCounterRecord>();
        ThisTerminal.number = 1;
        StartMasterServices();
        SetOpenTableDocumentSource([] { return std::vector<OpenTableDocument>{TableSeven()}; });
    }
    // Takes things down in the opposite order: the source first, then the services, then the
    // tables, and the working directory last.
    ~OpenTablesTest() override {
        SetOpenTableDocumentSource(nullptr);
        StopMasterServices();
        live_.clear();
        std::filesystem::current_path(old_);
    }

    FakeClock clock_;
    TempFolder folder_;
    std::filesystem::path old_;
    SiteTables site_;
    std::vector<std::unique_ptr<Table>> live_;
};

}  // namespace

TEST_F(OpenTablesTest, AnOpenTableIsAProvisionalCashSaleOfTheSetAlone) {
    // The number of the session counter is read before the tables are added; header and payment
    // must both carry this operation number.
    const int32_t operation = GetCounterNumber(kSessionCounter, 0);
    DayDocuments set;
    set.OpenDay(kToday, true);
    ASSERT_TRUE(set.AddOpenTables());

    ASSERT_EQ(set.fdocheader->Count(), 1);
    const DocHeaderRecord header = *set.fdocheader->Get<DocHeaderRecord>({500});
    EXPECT_EQ(header.doc_date, kToday);
    EXPECT_EQ(header.shift, 1);
    EXPECT_EQ(header.abs_number, operation);
    EXPECT_EQ(header.local, 2);
    EXPECT_EQ(header.table_id, 7);
    // The source has closing employee 0, so the opening employee 4 takes its place. Several other
    // fields are replaced as well: type 0 becomes 1, number 99 becomes 0, client 12 becomes
    // 999999, persons 0 becomes 1 and the canceled mark goes back to 0.
    EXPECT_EQ(header.closing_emp, 4) << "the one who holds the table";
    EXPECT_EQ(header.doc_type, 1);
    EXPECT_EQ(header.doc_number, 0);
    EXPECT_EQ(header.client_code, 999999);
    EXPECT_EQ(header.persons, 1);
    EXPECT_EQ(header.canceled, 0);
    EXPECT_DOUBLE_EQ(header.total, 11.5);

    ASSERT_EQ(set.fdocdetail->Count(), 2);
    EXPECT_TRUE(set.fdocdetail->Exists({500, 2}));
    EXPECT_TRUE(set.docdetailinfo->Exists({500, 1}));
    EXPECT_FALSE(set.docdetailinfo->Exists({500, 2})) << "an item of info version 0 has no info record";
    ASSERT_TRUE(set.docdetailextra->Exists({500, 1, 302, 0})) << "the extra takes the document's process";
    // There is one payment for the whole document, equal to the header total of 4 + 7.5 = 11.5.
    const DocFooterRecord payment = *set.fdocfooter->Get<DocFooterRecord>({500, 0});
    EXPECT_DOUBLE_EQ(payment.pay_value, 11.5);
    EXPECT_EQ(payment.abs_number, operation);

    for (const auto& live : live_) EXPECT_TRUE(live->IsEmpty()) << live->Name().CStr();
}

// A live set is refused because the provisional records would land among the real documents of the
// day. A set that was never opened has no tables to add to.
TEST_F(OpenTablesTest, TheLiveTablesAndAClosedSetAreLeftAlone) {
    DayDocuments live;
    live.OpenDay(kToday);
    ASSERT_TRUE(live.IsLive());
    EXPECT_FALSE(live.AddOpenTables());
    DayDocuments closed;
    EXPECT_FALSE(closed.AddOpenTables());
    for (const auto& table : live_) EXPECT_TRUE(table->IsEmpty()) << table->Name().CStr();

    // Without a source no table is open.
    SetOpenTableDocumentSource(nullptr);
    DayDocuments set;
    set.OpenDay(kToday, true);
    // Having nothing to add is a success; false is kept for a set that cannot take the documents.
    EXPECT_TRUE(set.AddOpenTables());
    EXPECT_TRUE(set.fdocheader->IsEmpty());
}
