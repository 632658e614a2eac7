#include "sales/ordering/order_transaction.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/product_records.h"
#include "data/journal/journal.h"
#include "foundation/files/fake_file_system.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/mesa.h"
#include "support/local_table_test.h"

namespace {

constexpr int kAna = 3;

// Employee 3, clocked in, orders soup (article 10) on table 6 of local 1, which has a file.
class OrderOnTheMaster : public LocalTableTest {
  protected:
    void SetUp() override {
        LocalTableTest::SetUp();
        ProductRecord soup;
        soup.code = 10;
        CopyText(soup.short_name, "Soup");
        soup.price1 = 3.5;
        site_.Put(soup);
        CurSessionRecord session;
        session.codigo = kAna;
        session.caixa = 1;
        session.numero = 1;
        site_.Put(session);
        LineItem item;
        item.operation_type = 1;
        item.product_code = 10;
        item.qnt = 2;
        item.base_price = 3.5;
        item.warehouse_code = 1;
        std::memcpy(item.relation_time, "00:00", 6);
        CopyText(item.description, "Soup");
        lines_.Append(item);
    }

    Mesa table_with_file_{6, 1, false};
    OrderLineList lines_;
};

// A disk on which the order's log cannot be written refuses the order whole; once there is room
// the same lines go through.
TEST_F(OrderOnTheMaster, AnOrderWhoseLogCannotBeWrittenLeavesTablesLinesAndFilesAsTheyWere) {
    const std::vector<DocCounterRecord> counters = site_.All<DocCounterRecord>();
    const uint64_t refused = Journal::Instance().RefusedCommits();
    {
        FakeFileSystem full;
        full.disk_space = 0;
        EXPECT_FALSE(RegisterOrderAndSave(table_with_file_, lines_, kAna, 0, 2, 0));
    }
    EXPECT_EQ(Journal::Instance().RefusedCommits(), refused + 1);
    EXPECT_FALSE(table_with_file_.state.is_open);
    EXPECT_EQ(table_with_file_.lines.Count(), 0);
    EXPECT_EQ(table_with_file_.header.process, 0);
    EXPECT_EQ(lines_.Count(), 1);
    EXPECT_NE(access("temp/orvt0006.000", F_OK), 0);
    const std::vector<DocCounterRecord> after = site_.All<DocCounterRecord>();
    ASSERT_EQ(after.size(), counters.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(std::memcmp(&after[i], &counters[i], sizeof after[i]), 0) << "counter " << i;

    const std::optional<RequestResult> result = RegisterOrderAndSave(table_with_file_, lines_, kAna, 0, 2, 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, RequestResult::Ok);
    EXPECT_TRUE(lines_.IsEmpty());
    ASSERT_EQ(table_with_file_.lines.Count(), 1);
    Mesa reread(6, 1, false);
    reread.LoadFile();
    EXPECT_TRUE(reread.state.is_open);
    EXPECT_EQ(reread.lines.Count(), 1);
    EXPECT_EQ(reread.header.process, table_with_file_.header.process);
    // It drew its numbers from the counters, which the refusal had put back.
    EXPECT_GT(site_.All<DocCounterRecord>().size(), counters.size());
}

}  // namespace
