#include "sales/ordering/open_day_products.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "foundation/scheduler/scheduler.h"
#include "net/counters/counters.h"
#include "net/locks/network_locks.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "support/master_folder.h"
#include "support/master_services.h"
#include "support/site_tables.h"

namespace {

constexpr int kWaiter = 5;
constexpr int kDayCharge = 20;
// The day's first session operation: lines numbered below it were ordered on an earlier day.
constexpr int kSessionStart = 100;

// Local 1 (tables 1 to 30) charges article 20 once a day on every table that stays open.
class OpenDayProductsTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        StartMasterServices();
        site_.Of<DocCounterRecord>();
        site_.Of<ParamRecord>();
        LocalRecord local;
        local.code = 1;
        CopyText(local.tables, "1:30");
        local.price_type = 1;
        site_.Put(local);
        EmployeeRecord waiter;
        waiter.code = kWaiter;
        site_.Put(waiter);
        CurSessionRecord clocked_in;
        clocked_in.codigo = kWaiter;
        clocked_in.caixa = 1;
        clocked_in.numero = 1;
        site_.Put(clocked_in);
        AddArticle(10, "Dish");
        AddArticle(kDayCharge, "Day charge");
        AutoProductRecord charge;
        charge.code = 1 + 300;
        charge.product_code = kDayCharge;
        charge.qnt = 1;
        site_.Put(charge);
        Table::RegisterAlias(AutoProductRecord::kTableName,
                             "files.data.autoproduct");  // as the catalogue does
        site_.Of<SessionRecord>();
        CreateTables();
    }
    void TearDown() override {
        UnregisterProcess(&OpenDayProductsPass, nullptr);
        FreeTables();
        StopMasterServices();
        MasterFolderTest::TearDown();
    }
    void AddArticle(int code, const char* name) {
        ProductRecord article;
        article.code = code;
        CopyText(article.name, name);
        CopyText(article.short_name, name);
        article.price1 = 2;
        article.forsale = 1;
        site_.Put(article);
    }
    void StartSession() {
        SessionRecord opened;
        opened.abs_number = kSessionStart;
        opened.operation_type = 21;
        site_.Put(opened);
    }
    // Opens the table with one dish ordered under that operation number.
    Mesa& OpenTable(int number, int abs_number) {
        Mesa& table = *FindMesa(number);
        table.Open(kWaiter, 2, 900 + number);
        LineItem dish;
        dish.operation_type = 1;
        dish.product_code = 10;
        dish.qnt = 1;
        dish.base_price = 2;
        dish.employee_code = kWaiter;
        dish.abs_number = abs_number;
        table.lines.Append(dish);
        return table;
    }
    // Runs the pass as the scheduler would until it reports the end of a walk; the number of calls.
    static int RunPass(int most_calls = 20) {
        for (int calls = 1; calls <= most_calls; ++calls)
            if (OpenDayProductsPass(nullptr)) return calls;
        return -1;
    }
    static bool Registered() { return FindProcess(&OpenDayProductsPass, nullptr) != nullptr; }

    SiteTables site_;
};

TEST_F(OpenDayProductsTest, OnlyTablesLeftOpenFromAnEarlierDayAreCharged) {
    StartSession();
    Mesa& yesterday = OpenTable(3, kSessionStart - 40);
    Mesa& today = OpenTable(4, kSessionStart + 2);
    StartOpenDayProductsPass();
    ASSERT_TRUE(Registered());

    // Thirty tables at ten a call: the walk ends on the fourth call and the process goes.
    EXPECT_EQ(RunPass(), 4);
    EXPECT_FALSE(Registered());
    EXPECT_DOUBLE_EQ(yesterday.lines.ArticleQuantity(kDayCharge), 1);
    EXPECT_EQ(yesterday.lines.At(1).state, LineState::Registered);
    EXPECT_FALSE(yesterday.LockHeld());
    EXPECT_DOUBLE_EQ(today.lines.ArticleQuantity(kDayCharge), 0);
    EXPECT_FALSE(FindMesa(5)->state.is_open);
}

TEST_F(OpenDayProductsTest, WaitsForTheSessionAndWalksAgainPastATableInUse) {
    Mesa& held = OpenTable(3, kSessionStart - 40);
    StartOpenDayProductsPass();
    EXPECT_TRUE(OpenDayProductsPass(nullptr));  // no session yet: nothing done, still registered
    EXPECT_TRUE(Registered());
    EXPECT_EQ(held.lines.Count(), 1);

    StartSession();
    ASSERT_EQ(held.RetryLockWhileShort(0), TableLockResult::Held);  // this terminal's screen has it
    EXPECT_EQ(RunPass(3), -1);  // the walk starts over while the table is in use
    EXPECT_TRUE(Registered());
    EXPECT_EQ(held.lines.Count(), 1);

    held.Unlock(false);
    EXPECT_GT(RunPass(), 0);
    EXPECT_FALSE(Registered());
    EXPECT_DOUBLE_EQ(held.lines.ArticleQuantity(kDayCharge), 1);
}

// The registration runs the automatic products again on the same lines; the product it takes from
// another table must still leave that table, once.
TEST_F(OpenDayProductsTest, AProductTakenFromAnotherTableLeavesItOnce) {
    AutoProductRecord charge = *site_.Of<AutoProductRecord>().GetAt<AutoProductRecord>(0);
    charge.product_code = 10;
    charge.table_id = 4;
    site_.Of<AutoProductRecord>().Clear();
    site_.Put(charge);
    StartSession();
    Mesa& yesterday = OpenTable(3, kSessionStart - 40);
    Mesa& source = OpenTable(4, kSessionStart + 2);
    source.lines.At(0).main.qnt = 3;
    StartOpenDayProductsPass();
    EXPECT_GT(RunPass(), 0);
    EXPECT_DOUBLE_EQ(source.lines.ArticleQuantity(10), 2);
    EXPECT_DOUBLE_EQ(yesterday.lines.ArticleQuantity(10), 2);
}

// A day charge that expands into itself and a bread: the registration that follows must not
// expand the lines again, so the bread is charged once.
TEST_F(OpenDayProductsTest, AnExpandedProductIsNotExpandedAgainByItsRegistration) {
    constexpr int kBread = 21;
    AddArticle(kBread, "Bread");
    for (const int product : {kDayCharge, kBread}) {
        AutoProductRecord expansion;
        expansion.code = kDayCharge + 1000;
        expansion.product_code = product;
        expansion.qnt = 1;
        site_.Put(expansion);
    }
    StartSession();
    Mesa& yesterday = OpenTable(3, kSessionStart - 40);
    StartOpenDayProductsPass();
    EXPECT_GT(RunPass(), 0);
    EXPECT_DOUBLE_EQ(yesterday.lines.ArticleQuantity(kDayCharge), 1);
    EXPECT_DOUBLE_EQ(yesterday.lines.ArticleQuantity(kBread), 1);
    EXPECT_DOUBLE_EQ(yesterday.header.total, 6);
}

TEST_F(OpenDayProductsTest, ASiteWithoutOpenDayProductsRegistersNoPass) {
    site_.Of<AutoProductRecord>().Clear();
    StartOpenDayProductsPass();
    EXPECT_FALSE(Registered());
}

}  // namespace
