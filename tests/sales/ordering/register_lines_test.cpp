/*
 * Checks how a table takes in order lines: which requests are refused, what a refusal leaves
 * behind, and what a registered line carries. The fixture fills the site tables, creates the
 * tables from the locals and opens table 3. A test puts lines in pending_ and registers them on a
 * table; accepted lines move to its lines, while a refusal leaves the table as it was and can
 * leave lines waiting for the next try. Later tests add products taken from another table, which
 * must lose them only on success and end up unlocked, and automatic products, which must not be
 * added twice when a request is repeated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "net/counters/counters.h"
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "sales/ordering/order_limits.h"
#include "sales/ordering/table_groups.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "support/master_folder.h"
#include "support/master_services.h"
#include "support/site_tables.h"

namespace {

// Local 1 with tables 1 to 9; card series 1 for cards 500 to 510. Articles: 10 a dish sold by the
// unit, 11 wine sold by the litre, 12 a side that may only be sold inside a menu.
class RegisterLinesTest : public MasterFolderTest {
  protected:
    // The base folder and the master services come first, then the records, then CreateTables,
    // since the tables are made from the ranges of the stored locals. Without local 1, FindMesa(3)
    // would find nothing to open. Table 3 opens with process 900, which its registered lines must
    // carry.
    void SetUp() override {
        MasterFolderTest::SetUp();
        StartMasterServices();
        site_.Of<DocCounterRecord>();
        site_.Of<ParamRecord>();
        AddLocal(1, "1:9");
        AddLocal(2, "500:510");
        AddArticle(10, "Dish", 0, 0);
        AddArticle(11, "Wine", 1, 0);
        AddArticle(12, "Side", 0, 0);
        AddArticle(13, "Card minimum", 0, 3);
        ExclusionRecord promotion_only;
        // With this exclusion, article 12 on its own is refused with OnlyInsidePromotion, although
        // it is for sale like the others.
        promotion_only.ex_type = 2;
        promotion_only.entity = 12;
        promotion_only.entity_type = 0;
        site_.Put(promotion_only);
        CreateTables();
        table_ = FindMesa(3);
        ASSERT_NE(table_, nullptr);
        table_->Open(5, 2, 900);
    }
    // Undoes SetUp in reverse, so the tables go while the services and the folder they were set up
    // on still exist. table_ dangles from here on.
    void TearDown() override {
        FreeTables();
        StopMasterServices();
        MasterFolderTest::TearDown();
    }
    void AddLocal(int code, const char* tables) {
        LocalRecord local;
        local.code = code;
        CopyText(local.tables, tables);
        local.price_type = 1;
        site_.Put(local);
    }
    // The price is 10 for every article made here; a test that needs another one reads the record
    // back and stores it changed. An accounting type of 1 puts the article under QTMAXP instead of
    // QTMAXN.
    void AddArticle(int code, const char* name, int accounting, int type) {
        ProductRecord article;
        article.code = code;
        CopyText(article.name, name);
        CopyText(article.short_name, name);
        article.accounting_type = accounting;
        article.product_type = type;
        article.price1 = 10;
        article.forsale = 1;
        site_.Put(article);
    }
    void SetParam(const char* code, const char* text, int terminal = 0) {
        ParamRecord record;
        CopyText(record.tipo, code);
        CopyText(record.dscr, text);
        record.codigo = terminal;
        site_.Put(record);
    }
    // State and abs_number keep their defaults, so the line counts as new; a test that wants a
    // registered line sets the state itself.
    static OrderLine Line(int product, double qnt, double price) {
        LineItem item;
        item.operation_type = 1;
        item.product_code = product;
        item.qnt = qnt;
        item.base_price = price;
        item.employee_code = 5;
        return OrderLine(item);
    }
    // Appends copies and does not empty pending_ first, so lines left by an earlier refusal are
    // registered along with the new ones. Tests that want a fresh request call pending_.Clear()
    // before it. 77 is the number expected in abs_number afterwards.
    RequestResult Register(std::initializer_list<OrderLine> lines) {
        for (const OrderLine& line : lines) pending_.Append(std::make_unique<OrderLine>(line));
        return table_->lines.RegisterPending(pending_, 77, 1, 0, *table_, 1.0, false);
    }

    // Whether the master's lock table has a holder for the table.
    static bool Locked(int table) {
        (void)ProcessDeferredMessages(-1);  // the releases wait for the main loop
        const String name = String::Format("MESA%d", table);
        // A lock can be listed with no entries; that counts as free, so the name alone does not
        // decide.
        for (const LockState& lock : MasterLockTable())
            if (lock.name.EqualsNoCase(name) && !lock.entries.empty()) return true;
        return false;
    }

    SiteTables site_;
    // Belongs to the table list, which FreeTables empties; the fixture must not delete it.
    Mesa* table_ = nullptr;
    // The request being built. It outlives a single call, which is what lets a test repeat a
    // refused request.
    OrderLineList pending_;
};

// With no parameter set the limit for units is 999, itself allowed: 999 passes and 1000 is
// refused. The two wine rows swap the limits 5 and 50 around a quantity of 20, so only the one
// that really applies to litres can explain both results.
TEST_F(RegisterLinesTest, QuantityLimitsDependOnHowTheArticleIsSold) {
    struct Case {
        const char* unit_limit;    // "QTMAXN", null for none
        const char* weight_limit;  // "QTMAXP"
        int article;
        double quantity;
        RequestResult expected;
    } cases[] = {
        {nullptr, nullptr, 10, 1000, RequestResult::QuantityOverLimit},
        {nullptr, nullptr, 10, 999, RequestResult::Ok},
        {"5", "50", 11, 20, RequestResult::Ok},  // wine is limited by QTMAXP
        {"50", "5", 11, 20, RequestResult::QuantityOverLimit},
        {nullptr, nullptr, 10, 0, RequestResult::ZeroQuantity},
        {nullptr, nullptr, 99, 1, RequestResult::UnknownProduct},
    };
    for (const Case& c : cases) {
        // Limits, table lines and pending lines would carry over from row to row: a null row would
        // run under an earlier limit, and the count below would include lines accepted before.
        site_.Of<ParamRecord>().Clear();
        if (c.unit_limit) SetParam("QTMAXN", c.unit_limit);
        if (c.weight_limit) SetParam("QTMAXP", c.weight_limit);
        table_->lines.Clear();
        pending_.Clear();
        EXPECT_EQ(Register({Line(c.article, c.quantity, 1)}), c.expected) << c.article << " x " << c.quantity;
        EXPECT_EQ(table_->lines.Count(), c.expected == RequestResult::Ok ? 1 : 0);
    }
}

// Three lines are sent and the middle one, 1000 units, is over the limit. Two stay pending and the
// table keeps its single line; the second try then brings it to 1 + 2 = 3.
TEST_F(RegisterLinesTest, ARefusalKeepsTheOtherPendingLinesNewAndTheTableAsItWas) {
    ASSERT_EQ(Register({Line(10, 1, 4)}), RequestResult::Ok);
    ASSERT_EQ(table_->lines.Count(), 1);

    EXPECT_EQ(Register({Line(10, 2, 4), Line(10, 1000, 4), Line(11, 1, 9)}),
              RequestResult::QuantityOverLimit);
    EXPECT_EQ(table_->lines.Count(), 1);
    // The failing line is dropped; the line before it was not left registered behind the refusal.
    ASSERT_EQ(pending_.Count(), 2);
    EXPECT_EQ(pending_.At(0).state, LineState::New);
    // A zero here shows that the number 77 of the refused try did not stick to the line that had
    // passed its own check.
    EXPECT_EQ(pending_.At(0).main.abs_number, 0);

    // Called directly because the two waiting lines are already in pending_ and nothing is to be
    // added; the retry has a number of its own.
    EXPECT_EQ(table_->lines.RegisterPending(pending_, 78, 1, 0, *table_, 1.0, false), RequestResult::Ok);
    EXPECT_EQ(table_->lines.Count(), 3);
    EXPECT_TRUE(pending_.IsEmpty());
}

TEST_F(RegisterLinesTest, RegisteredLinesAreStamped) {
    ASSERT_EQ(Register({Line(10, 2, 11)}), RequestResult::Ok);
    const OrderLine& line = table_->lines.At(0);
    EXPECT_EQ(line.state, LineState::Registered);
    EXPECT_EQ(line.main.process, 900);
    EXPECT_EQ(line.main.abs_number, 77);
    EXPECT_EQ(line.main.operation_type, 1);
    EXPECT_EQ(line.main.source_table, 3);
    EXPECT_STREQ(line.main.relation_time, "00:00");
    EXPECT_EQ(line.main.warehouse_code, 1);
    // The time depends on when the test runs, so only its length is checked, five characters as in
    // "00:00".
    EXPECT_EQ(std::strlen(line.main.operation_time), 5u);
}

// 5000 units of article 10 would be refused on a new line, where the limit is 999. The registered
// state skips that check, yet the line still receives the number 77.
TEST_F(RegisterLinesTest, ALineAlreadyRegisteredIsStampedButNotChecked) {
    OrderLine again = Line(10, 5000, 1);
    again.state = LineState::Registered;
    EXPECT_EQ(Register({again}), RequestResult::Ok);
    ASSERT_EQ(table_->lines.Count(), 1);
    EXPECT_EQ(table_->lines.At(0).main.abs_number, 77);
}

// The limit applies to what the table holds plus the request: 99.99 + 0.03 = 100.02 is refused,
// while 99.99 + 0.01 = 100 reaches the limit exactly and passes. Unlike a quantity refusal, this
// one drops no line, as no single line is at fault.
TEST_F(RegisterLinesTest, TheLocalLimitBoundsTheTableTotal) {
    SetParam("LOCLIM", "100", 1);
    ASSERT_EQ(Register({Line(10, 1, 99.99)}), RequestResult::Ok);
    EXPECT_EQ(Register({Line(11, 1, 0.03)}), RequestResult::TotalOverLimit);
    EXPECT_EQ(table_->lines.Count(), 1);
    EXPECT_EQ(pending_.Count(), 1);  // a refused total leaves the request to be changed
    pending_.Clear();
    EXPECT_EQ(Register({Line(11, 1, 0.01)}), RequestResult::Ok);
    EXPECT_EQ(table_->lines.Count(), 2);
}

TEST_F(RegisterLinesTest, APromotionOnlyArticleNeedsAMenu) {
    EXPECT_EQ(Register({Line(12, 1, 2)}), RequestResult::OnlyInsidePromotion);
    EXPECT_EQ(table_->lines.Count(), 0);

    OrderLine menu = Line(10, 1, 15);
    // A component is a plain LineItem, so only the main item of the built line is used. Its
    // promotion mark and its place inside the menu are what set it apart from the refused line
    // above.
    LineItem side = Line(12, 1, 0).main;
    side.promotion = 1;
    ASSERT_TRUE(menu.AddComponent(side));
    pending_.Clear();
    EXPECT_EQ(Register({menu}), RequestResult::Ok);
}

// Card 505 lies both in the range of local 2, so its table exists, and in the series. The series
// is stored after the tables were created, so the limit has to follow the record and not a value
// fixed at creation. A maximum of -51 gives a limit of 50.
TEST_F(RegisterLinesTest, ACardSeriesWithANegativeMaximumLimitsToItsMinimum) {
    CardSeriesRecord series;
    series.id = 1;
    series.start = 500;
    series.end = 510;
    series.minvalue = 0;
    series.maxvalue = -51;
    series.active = 1;
    site_.Put(series);
    Mesa* card = FindMesa(505);
    ASSERT_NE(card, nullptr);
    EXPECT_NEAR(TableTotalLimit(*card), 50.0, 1e-9);
}

// Times are minutes of the day. An end before the start means the next day: 1440 - 1430 + 20 = 30
// minutes, two units of 15. A unit begun counts whole, so 16 minutes make 2 and exactly 15 make 1,
// and no elapsed time still counts as 1.
TEST(TimeProductQuantityTest, ElapsedTimeInWholeUnits) {
    struct Case {
        int start, end, unit;
        double quantity;
    } cases[] = {
        {23 * 60 + 50, 20, 15, 2},  // over midnight: 30 minutes
        {600, 600, 15, 1},          // the same minute
        {600, 616, 15, 2},
        {600, 615, 15, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeProductQuantity(c.start, c.end, c.unit), c.quantity) << c.start << "-" << c.end;
}

// Table 4 could supply its dish but table 5 cannot, so the whole take is refused. Each source must
// keep its quantities and be unlocked, both in its own flag and in the master's lock table.
TEST_F(RegisterLinesTest, WhenOneSourceTableLacksTheProductsNeitherIsTouched) {
    Mesa* first = FindMesa(4);
    Mesa* second = FindMesa(5);
    ASSERT_TRUE(first && second);
    first->Open(5, 1, 901);
    first->lines.Append(std::make_unique<OrderLine>(Line(10, 2, 4)));
    second->Open(5, 1, 902);
    second->lines.Append(std::make_unique<OrderLine>(Line(11, 1, 9)));

    std::vector<TableGroup> groups;
    AddToTableGroup(groups, 5, Line(10, 1, 4));  // table 5 has no dish
    AddToTableGroup(groups, 4, Line(10, 1, 4));
    EXPECT_EQ(TakeFromOtherTables(*table_, groups, 5, 1), RequestResult::NoProductsOnSource);
    EXPECT_EQ(first->lines.Count(), 1);
    EXPECT_DOUBLE_EQ(first->lines.At(0).main.qnt, 2);
    EXPECT_EQ(second->lines.Count(), 1);
    EXPECT_FALSE(first->LockHeld() || Locked(4));
    EXPECT_FALSE(second->LockHeld() || Locked(5));

    // Only table 4 is added again, and one dish of its two must go. That holds only if the refused
    // call emptied groups: a remaining group of table 5 would refuse again, and one of table 4
    // would take a second dish.
    AddToTableGroup(groups, 4, Line(10, 1, 4));
    EXPECT_EQ(TakeFromOtherTables(*table_, groups, 5, 1), RequestResult::Ok);
    ASSERT_EQ(first->lines.Count(), 1);
    EXPECT_DOUBLE_EQ(first->lines.At(0).main.qnt, 1);
    EXPECT_FALSE(first->LockHeld() || Locked(4));
}

}  // namespace

namespace {

// An automatic product of local 1 that is taken from table 4 whenever a table of the local opens.
class TakenProductsTest : public RegisterLinesTest {
  protected:
    // The base set-up has to run first, as it creates table 4 and the site tables used here. The
    // source starts with two dishes and the automatic product takes one, so a single take leaves 1
    // and a double one would leave none.
    void SetUp() override {
        RegisterLinesTest::SetUp();
        AutoProductRecord automatic;
        automatic.code = 1;
        automatic.product_code = 10;
        automatic.qnt = 1;
        automatic.table_id = 4;
        site_.Put(automatic);
        source_ = FindMesa(4);
        source_->Open(5, 1, 901);
        source_->lines.Append(std::make_unique<OrderLine>(Line(10, 2, 4)));
    }
    // Automatic products join the request before it is registered, so they are refused or accepted
    // together with its lines. table_ is already open, so they are added here explicitly. If
    // adding them fails, nothing is registered.
    RequestResult Request(std::initializer_list<OrderLine> lines) {
        for (const OrderLine& line : lines) pending_.Append(std::make_unique<OrderLine>(line));
        const RequestResult automatic = pending_.AddAutomaticProducts(1, 5, *table_, 1);
        if (automatic != RequestResult::Ok) return automatic;
        return table_->lines.RegisterPending(pending_, 77, 1, 0, *table_, 1.0, false);
    }

    Mesa* source_ = nullptr;
};

TEST_F(TakenProductsTest, ProductsLeaveTheSourceTableOnlyWhenTheRequestPasses) {
    EXPECT_EQ(Request({Line(11, 1000, 9)}), RequestResult::QuantityOverLimit);
    ASSERT_EQ(source_->lines.Count(), 1);
    EXPECT_DOUBLE_EQ(source_->lines.At(0).main.qnt, 2);
    EXPECT_EQ(table_->lines.Count(), 0);
    EXPECT_FALSE(source_->LockHeld() || Locked(4));

    // Drops the automatic dish still waiting from the refused request, so the second one makes it
    // anew.
    pending_.Clear();
    EXPECT_EQ(Request({Line(11, 1, 9)}), RequestResult::Ok);
    ASSERT_EQ(source_->lines.Count(), 1);
    EXPECT_DOUBLE_EQ(source_->lines.At(0).main.qnt, 1);
    ASSERT_EQ(table_->lines.Count(), 2);
    EXPECT_DOUBLE_EQ(table_->lines.ArticleQuantity(10), 1);
    EXPECT_FALSE(source_->LockHeld() || Locked(4));
}

// The refusal drops the wine but keeps the automatic dish. The second request goes through
// AddAutomaticProducts again with that dish still pending, and must not add another: one dish
// moves, leaving 1 on each table.
TEST_F(TakenProductsTest, ARequestAskedAgainTakesTheProductItStillHoldsOnce) {
    EXPECT_EQ(Request({Line(11, 1000, 9)}), RequestResult::QuantityOverLimit);
    ASSERT_EQ(pending_.Count(), 1);  // the product made for table 4 waits with the request
    EXPECT_EQ(Request({Line(11, 1, 9)}), RequestResult::Ok);
    EXPECT_DOUBLE_EQ(table_->lines.ArticleQuantity(10), 1);
    EXPECT_DOUBLE_EQ(source_->lines.ArticleQuantity(10), 1);
    EXPECT_FALSE(source_->LockHeld() || Locked(4));
}

// A lock held by the same terminal also blocks the take. The refusal must leave that lock in
// place, since it was not the request that took it; the test releases it itself.
TEST_F(TakenProductsTest, ASourceTableThisTerminalHoldsIsInUse) {
    ASSERT_EQ(source_->RetryLockWhileShort(0), TableLockResult::Held);
    EXPECT_EQ(Request({Line(11, 1, 9)}), RequestResult::SourceTableInUse);
    EXPECT_DOUBLE_EQ(source_->lines.ArticleQuantity(10), 2);
    EXPECT_TRUE(source_->LockHeld());
    source_->Unlock(false);
}

TEST_F(TakenProductsTest, ASourceTableWithoutTheProductsRefusesTheRequest) {
    source_->lines.Clear();
    source_->lines.Append(std::make_unique<OrderLine>(Line(11, 1, 9)));
    EXPECT_EQ(Request({Line(11, 1, 9)}), RequestResult::NoProductsOnSource);
    // The wine on table 4 stays although the request orders wine too: only the automatic dish is
    // to be taken from there.
    EXPECT_EQ(source_->lines.Count(), 1);
}

}  // namespace

namespace {

// The dish expands into itself and a bread; table 4 opens with a cover. A refused request leaves
// its other lines, already expanded, waiting with the cover; asking again must add neither the
// bread nor the cover a second time, while a dish added since is still expanded.
TEST_F(RegisterLinesTest, ARequestAskedAgainAfterARefusalAddsItsAutomaticProductsOnce) {
    constexpr int kBread = 14, kCover = 15;
    AddArticle(kBread, "Bread", 0, 0);
    AddArticle(kCover, "Cover", 0, 0);
    for (const int product : {10, kBread}) {
        AutoProductRecord expansion;
        // Products an article expands into are filed under its code plus 1000, here 1010, while
        // code 1 below is the local whose opening adds the cover. The dish is listed in its own
        // expansion, so it stays in the order beside the bread.
        expansion.code = 10 + 1000;
        expansion.product_code = product;
        expansion.qnt = 1;
        site_.Put(expansion);
    }
    AutoProductRecord cover;
    cover.code = 1;
    cover.product_code = kCover;
    cover.qnt = 1;
    site_.Put(cover);
    // Table 3 is already open, and the cover comes only with an opening, so this needs a table
    // that is still closed. The refused call must leave it closed.
    Mesa& table = *FindMesa(4);

    pending_.Append(std::make_unique<OrderLine>(Line(10, 2, 10)));
    pending_.Append(std::make_unique<OrderLine>(Line(11, 1000, 10)));
    EXPECT_EQ(table.Register(pending_, 5, 0, 0, 2, 0), RequestResult::QuantityOverLimit);
    EXPECT_FALSE(table.state.is_open);
    EXPECT_DOUBLE_EQ(pending_.ArticleQuantity(kBread), 2);
    EXPECT_DOUBLE_EQ(pending_.ArticleQuantity(kCover), 1);

    pending_.Append(std::make_unique<OrderLine>(Line(10, 1, 10)));  // one more dish, not yet expanded
    EXPECT_EQ(table.Register(pending_, 5, 0, 0, 2, 0), RequestResult::Ok);
    EXPECT_DOUBLE_EQ(table.lines.ArticleQuantity(10), 3);
    EXPECT_DOUBLE_EQ(table.lines.ArticleQuantity(kBread), 3);
    EXPECT_DOUBLE_EQ(table.lines.ArticleQuantity(kCover), 1);
    // Every article costs 10: 3 dishes, 3 breads and 1 cover make 7 units, 70 in total. A second
    // expansion or cover would raise it.
    EXPECT_DOUBLE_EQ(table.header.total, 70);
}

TEST_F(RegisterLinesTest, TheConsumptionProductIsTheOnePricedClosestToTheCardMinimum) {
    CardSeriesRecord series;
    series.id = 1;
    series.start = 500;
    series.end = 510;
    series.minvalue = 18;
    series.active = 1;
    site_.Put(series);
    Mesa* card = FindMesa(505);
    ASSERT_NE(card, nullptr);
    AddArticle(14, "Card twenty", 0, 3);
    // AddArticle gives the price 10, the same as article 13, so the record is copied, repriced and
    // stored again under its code. The distances to 18 are then 2 for article 14 and 8 for article
    // 13.
    ProductRecord twenty = *site_.Of<ProductRecord>().GetByCode<ProductRecord>(14);
    twenty.price1 = 20;
    site_.Put(twenty);
    EXPECT_EQ(card->ConsumptionProduct(5), 14);    // 20 is nearer 18 than 10
    EXPECT_EQ(table_->ConsumptionProduct(5), -1);  // not a card table

    OrderLineList lines;
    lines.AddCardConsumption(*card, 5);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines.At(0).main.product_code, 14);
    // The line is charged at the card's minimum of 18, not at the article's price of 20; the price
    // only serves to choose the article.
    EXPECT_DOUBLE_EQ(lines.At(0).main.base_price, 18);

    // Empties the buffer so that the single message counted below can only come from the failed
    // search.
    ClearBufferedMessages();
    site_.Of<ProductRecord>().Clear();
    EXPECT_EQ(card->ConsumptionProduct(5), -1);
    EXPECT_EQ(BufferedMessageCount(), 1u);  // the missing consumption product is reported
}

}  // namespace
