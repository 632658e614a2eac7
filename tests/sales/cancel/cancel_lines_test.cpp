// Cancelling ordered lines on a master: what stays on the table, the entries that registration and
// the kitchen get, the auxiliary document, and the lines that go back to the table they came from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/catalogue/document_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/journal/journal.h"
#include "documents/delivery/print_delivery.h"
#include "documents/jobs/print_job.h"
#include "foundation/trees/xml_node.h"
#include "sales/pricing/prices.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "support/master_folder.h"
#include "support/master_services.h"
#include "support/receipt_printers.h"
#include "support/site_tables.h"

namespace {

using ::testing::HasSubstr;

// The waiter orders and the manager cancels. The two differ so that an entry shows whose number it
// took.
constexpr int kWaiter = 5;
constexpr int kManager = 6;
constexpr int kOrigin = 4;
enum Article : int { kSoup = 10, kBurger = 11, kCheese = 12, kBacon = 13, kBread = 14 };

// Hooks itself into the journal for as long as it lives and unhooks on destruction, so the journal
// is not left with a pointer to a dead object. A test creates it before the action whose packets
// it wants to see.
class RecordingTransport : public JournalTransport {
  public:
    RecordingTransport() { Journal::Instance().SetTransport(this); }
    ~RecordingTransport() override { Journal::Instance().SetTransport(nullptr); }
    void Send(int, const String& packet) override { packets.emplace_back(packet.View()); }
    // How many of the packets carry the image of every one of the tables.
    int CarryingAll(std::initializer_list<int> tables) const {
        int count = 0;
        for (const std::string& packet : packets) {
            // Table 3 is searched for as orvt0003.000. Two packets that carry one table each count
            // as none, which is what tells a shared transaction from two separate ones.
            bool all = true;
            for (int table : tables)
                all = all && packet.find(String::Format("orvt%04d.000", table).CStr()) != std::string::npos;
            count += all ? 1 : 0;
        }
        return count;
    }
    std::vector<std::string> packets;
};

// Local 1 with tables 1 to 9; the kitchen (zone 3) prints on printer 2. Table 3 is open and locked
// by this terminal, as the callers of a cancellation hold it.
class CancelLinesTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        StartMasterServices();
        SetPrinterDevices(&printers_);
        site_.Of<DocCounterRecord>();
        site_.Of<ParamRecord>();
        site_.Of<TypedParamRecord>();
        site_.Of<PaymentMethodRecord>();
        headers_ = &site_.Of<AuxDocHeaderRecord>();
        moves_ = &site_.Of<AuxDocMoveRecord>();
        LocalRecord local;
        local.code = 1;
        CopyText(local.tables, "1:9");
        local.price_type = 1;
        local.payment_type = 1;
        site_.Put(local);
        // The last argument is the print zone. The bread has zone 0, for which no route is stored,
        // unlike the others in zone 3.
        AddArticle(kSoup, "Soup", 4.5, 3);
        AddArticle(kBurger, "Burger", 8, 3);
        AddArticle(kCheese, "Cheese", 1, 3);
        AddArticle(kBacon, "Bacon", 1.5, 3);
        AddArticle(kBread, "Bread", 1.2, 0);
        PrintZoneRecord route;
        route.zimp_czon = 3;
        route.zimp_cloc = 1;
        route.zimp_cimp = 2;
        site_.Put(route);
        for (auto [field, column, size] : {std::tuple{1, 1, 4}, {3, 6, 30}, {0, 40, 1}}) {
            DocLayoutRecord layout;
            layout.cd_doc = 1;
            layout.cd_campo = field;
            layout.cd_col = column;
            layout.cd_size = size;
            site_.Put(layout);
        }
        // Comes after the local is stored, because its range 1:9 says which tables there are.
        CreateTables();
        table_ = FindMesa(3);
        ASSERT_NE(table_, nullptr);
        table_->Open(kWaiter, 2, 900);
        // A cancellation expects its caller to hold the lock already, so the fixture takes it once
        // for the whole test.
        ASSERT_EQ(table_->RetryLockWhileShort(), TableLockResult::Held);
    }
    // Undoes SetUp from the end: the lock is given back while the table still exists, and the
    // tables go before the services.
    void TearDown() override {
        if (table_->LockHeld()) table_->Unlock(false);
        FreeTables();
        SetPrinterDevices(nullptr);
        StopMasterServices();
        MasterFolderTest::TearDown();
    }
    void AddArticle(int code, const char* name, double price, int zone) {
        ProductRecord article;
        article.code = code;
        CopyText(article.name, name);
        CopyText(article.short_name, name);
        article.price1 = price;
        article.print_zone = zone;
        // Cheese and bacon get type 1; they serve as the parts of a burger below.
        article.product_type = code == kCheese || code == kBacon ? 1 : 0;
        article.forsale = 1;
        site_.Put(article);
    }
    // Adds a record and does not replace an earlier one, so a test that changes a setting has to
    // clear the table first.
    void SetParam(const char* code, int value) {
        ParamRecord record;
        CopyText(record.tipo, code);
        record.valor = value;
        site_.Put(record);
    }
    // A registered item as the table holds it: ordered by the waiter at 12:30 under number 77.
    static LineItem Item(int product, double qnt, double price) {
        LineItem item;
        item.operation_type = 1;
        item.process = 900;
        item.product_code = product;
        item.qnt = qnt;
        item.base_price = price;
        item.employee_code = kWaiter;
        item.abs_number = 77;
        // Six bytes are the five characters of the time and its terminating zero.
        std::memcpy(item.operation_time, "12:30", 6);
        std::memcpy(item.relation_time, "00:00", 6);
        CopyText(item.description, "x");
        return item;
    }
    // Lines the table holds are marked as registered. The lines a test asks to cancel are mostly
    // plain ones, matched by their content.
    static OrderLine Registered(const LineItem& item) {
        OrderLine line(item);
        line.state = LineState::Registered;
        return line;
    }
    // Appending a line does not bring the total up to date here, so it is recalculated at once;
    // the checks of header.total rely on it.
    void Hold(Mesa& table, const OrderLine& line) {
        (void)table.lines.Append(std::make_unique<OrderLine>(line));
        table.RecalcTotal();
    }
    // The elements of an initializer list are constant and cannot be moved out, so each line is
    // copied into an object that the list owns.
    static OrderLineList List(std::initializer_list<OrderLine> lines) {
        OrderLineList list;
        for (const OrderLine& line : lines) (void)list.Append(std::make_unique<OrderLine>(line));
        return list;
    }
    // The texts of the tickets printed on the printer.
    std::vector<std::string> Tickets(int printer) const { return printers_.TicketsOn(printer); }
    int Cancel(std::initializer_list<OrderLine> lines, bool with_waste = false, std::string_view text = "",
               int reason = 0) {
        // Returns 0 when everything was cancelled, otherwise how many of the lines the table does
        // not hold in full.
        return table_->CancelLines(List(lines), kManager, kOrigin, with_waste, false, text, reason);
    }

    SiteTables site_;
    ReceiptPrinters printers_;
    Table* headers_ = nullptr;
    Table* moves_ = nullptr;
    // Borrowed from the table list; FreeTables ends its life.
    Mesa* table_ = nullptr;
};

TEST_F(CancelLinesTest, OneOfThreeLeavesTwoTellsTheKitchenAndRecordsTheCancellation) {
    TypedParamRecord reason;
    CopyText(reason.param_type, "CATP");
    CopyText(reason.code, "  2");
    CopyText(reason.description, "Spilled");
    site_.Put(reason);
    Hold(*table_, Registered(Item(kSoup, 3, 4.5)));

    // Reason 2 finds the record stored above as a 2 with two blanks in front.
    ASSERT_EQ(Cancel({OrderLine(Item(kSoup, 1, 4.5))}, false, "", 2), 0);

    ASSERT_EQ(table_->lines.Count(), 1);
    EXPECT_DOUBLE_EQ(table_->lines.At(0).main.qnt, 2);
    // Two soups at 4.50 remain of the three.
    EXPECT_DOUBLE_EQ(table_->header.total, 9);
    EXPECT_TRUE(table_->state.is_open);

    // The quantity is recorded twice: as it was ordered, then as its cancellation.
    ASSERT_EQ(table_->pending_lines.Count(), 2);
    const LineItem& ordered = table_->pending_lines.At(0).main;
    const LineItem& entry = table_->pending_lines.At(1).main;
    EXPECT_EQ(ordered.operation_type, 0);
    EXPECT_DOUBLE_EQ(ordered.qnt, 1);
    // The first entry repeats the order with its waiter and number 77; the second belongs to the
    // manager and gets a number of its own.
    EXPECT_EQ(ordered.employee_code, kWaiter);
    EXPECT_EQ(ordered.abs_number, 77);
    EXPECT_EQ(entry.operation_type, 2);
    EXPECT_DOUBLE_EQ(entry.qnt, 1);
    EXPECT_EQ(entry.employee_code, kManager);
    // The cancellation points back to the order in two ways: by the time of the order, 12:30, and
    // by the sequence number of the entry before it.
    EXPECT_STREQ(entry.relation_time, "12:30");
    EXPECT_EQ(std::strlen(entry.operation_time), 5u);
    EXPECT_NE(entry.abs_number, 77);
    EXPECT_EQ(entry.relation_seq_number, ordered.seq_number);

    const auto kitchen = Tickets(2);
    ASSERT_EQ(kitchen.size(), 1u);
    EXPECT_THAT(kitchen[0], HasSubstr("C A N C E L A T I O N"));
    // The kitchen sees the cancelled quantity as a negative one.
    EXPECT_THAT(kitchen[0], HasSubstr("-1"));

    ASSERT_EQ(headers_->Count(), 1);
    const auto header = *headers_->GetAt<AuxDocHeaderRecord>(0);
    EXPECT_EQ(header.doc_type, 2);
    EXPECT_EQ(header.emp, kManager);
    EXPECT_EQ(header.source, kOrigin);
    EXPECT_EQ(header.local_src, 1);
    EXPECT_EQ(header.table_src_id, 3);
    // Nothing moves to another table in a cancellation, so the destination stays zero while local
    // 1 and table 3 are the source.
    EXPECT_EQ(header.local_dest, 0);
    EXPECT_EQ(header.table_dest_id, 0);
    EXPECT_EQ(header.reason_type, 2);
    EXPECT_EQ(std::strlen(header.hour), 5u);
    EXPECT_GT(header.doc_date, 0);
    ASSERT_EQ(moves_->Count(), 1);
    const auto move = *moves_->GetAt<AuxDocMoveRecord>(0);
    // The move hangs on its header by this id, and its sequence numbers start at 1.
    EXPECT_EQ(move.doc_id, header.id);
    EXPECT_EQ(move.seq_number, 1);
    EXPECT_EQ(move.product_code, kSoup);
    EXPECT_DOUBLE_EQ(move.qnt, 1);
    EXPECT_DOUBLE_EQ(move.base_price, 4.5);
}

TEST_F(CancelLinesTest, WasteAndTheOrderingEmployeeSettingShapeTheCancellationEntry) {
    struct Case {
        bool with_waste;
        // With 1 the cancellation entry keeps the employee who ordered; with 0 it takes the one
        // who cancels.
        int keep_employee;  // "ANULPD"
        // The entry's type is 2 for a plain cancellation and 3 for one with waste.
        int type, employee;
    } cases[] = {
        {false, 0, 2, kManager},
        {true, 0, 3, kManager},
        {false, 1, 2, kWaiter},
    };
    for (const Case& c : cases) {
        site_.Of<ParamRecord>().Clear();
        SetParam("ANULPD", c.keep_employee);
        // Each case starts from two soups and cancels one, so the table never runs empty and stays
        // open for the next case.
        table_->lines.Clear();
        table_->pending_lines.Clear();
        Hold(*table_, Registered(Item(kSoup, 2, 4.5)));
        ASSERT_EQ(Cancel({OrderLine(Item(kSoup, 1, 4.5))}, c.with_waste), 0);
        ASSERT_EQ(table_->pending_lines.Count(), 2);
        EXPECT_EQ(table_->pending_lines.At(1).main.operation_type, c.type) << c.with_waste << c.keep_employee;
        EXPECT_EQ(table_->pending_lines.At(1).main.employee_code, c.employee)
            << c.with_waste << c.keep_employee;
    }
}

TEST_F(CancelLinesTest, LinesTheTableDoesNotHoldInFullChangeNothing) {
    Hold(*table_, Registered(Item(kSoup, 3, 4.5)));
    Hold(*table_, Registered(Item(kBread, 1, 1.2)));
    // The image holds the table's saved state, so a single comparison covers its lines and totals
    // together.
    const String before = table_->BuildImage();

    EXPECT_EQ(Cancel({OrderLine(Item(kSoup, 4, 4.5))}), 1);
    // The bread is there and the burger is not. The answer is 1 for the missing line, and the
    // bread stays too: a list is cancelled whole or not at all. In the next call both lines are
    // missing, hence 2.
    EXPECT_EQ(Cancel({OrderLine(Item(kBread, 1, 1.2)), OrderLine(Item(kBurger, 1, 8))}), 1);
    EXPECT_EQ(Cancel({OrderLine(Item(kBurger, 1, 8)), OrderLine(Item(kCheese, 2, 1))}), 2);

    EXPECT_EQ(table_->BuildImage(), before);
    EXPECT_TRUE(printers_.routed.empty());
    EXPECT_EQ(headers_->Count(), 0);
}

TEST_F(CancelLinesTest, TheLastLineWithItsPartsIsRecordedItemByItemAndClosesTheTable) {
    // The parts travel inside the line, so the table holds one line while the document below gets
    // three moves.
    OrderLine burger = Registered(Item(kBurger, 1, 8));
    ASSERT_TRUE(burger.AddComponent(Item(kCheese, 1, 1)));
    ASSERT_TRUE(burger.AddComponent(Item(kBacon, 1, 1.5)));
    Hold(*table_, burger);

    ASSERT_EQ(
        table_->CancelLines(List({burger}), kManager, kOrigin, false, false, "dropped\non the floor", 0), 0);

    EXPECT_TRUE(table_->lines.IsEmpty());
    // Cancelling the last line closes the table without a separate call.
    EXPECT_FALSE(table_->state.is_open);
    ASSERT_EQ(headers_->Count(), 1);
    const auto header = *headers_->GetAt<AuxDocHeaderRecord>(0);
    // The line break in the typed reason becomes a blank.
    EXPECT_STREQ(header.reason, "dropped on the floor");
    EXPECT_EQ(header.reason_type, 0);
    ASSERT_EQ(moves_->Count(), 3);
    const int articles[] = {kBurger, kCheese, kBacon};
    // The main article comes first and its parts follow in the order they were added, numbered 1
    // to 3.
    for (int i = 0; i < 3; ++i) {
        const auto move = *moves_->GetAt<AuxDocMoveRecord>(i);
        EXPECT_EQ(move.seq_number, i + 1);
        EXPECT_EQ(move.product_code, articles[i]);
    }
}

// Table 3 holds a bread taken from table 4 by an automatic product.
class GivenBackLinesTest : public CancelLinesTest {
  protected:
    void SetUp() override {
        CancelLinesTest::SetUp();
        source_ = FindMesa(4);
        // Price and discount differ from the article's own 1.20 without a discount, so the checks
        // can tell whether the bread goes back as it was taken or as it is sold there.
        LineItem taken = Item(kBread, 1, 0.5);
        taken.target_table = 4;
        taken.discount = 0.1;
        Hold(*table_, Registered(taken));
    }
    void TearDown() override {
        // A test may leave the source locked; the lock has to go before the base class frees the
        // tables.
        if (source_->LockHeld()) source_->Unlock(false);
        CancelLinesTest::TearDown();
    }
    int CancelBread(bool with_waste = false) {
        // The request names neither the source table nor the discount. Where the bread goes back
        // to comes from the line that table 3 holds.
        LineItem bread = Item(kBread, 1, 0.5);
        return Cancel({OrderLine(bread)}, with_waste);
    }

    Mesa* source_ = nullptr;
};

TEST_F(GivenBackLinesTest, AClosedSourceTableIsOpenedAndBothTablesAreSavedTogether) {
    // Has to be in place before the cancellation, since it records only what is sent while it
    // exists.
    RecordingTransport transport;
    ASSERT_FALSE(source_->state.is_open);

    ASSERT_EQ(CancelBread(), 0);

    EXPECT_TRUE(source_->state.is_open);
    // Opening the source gives it a process number, as for any table in use.
    EXPECT_NE(source_->header.process, 0);
    ASSERT_EQ(source_->lines.Count(), 1);
    const LineItem& back = source_->lines.At(0).main;
    EXPECT_EQ(back.product_code, kBread);
    EXPECT_DOUBLE_EQ(back.qnt, 1);
    EXPECT_DOUBLE_EQ(back.base_price, 1.2);  // the article's price there
    EXPECT_DOUBLE_EQ(back.discount, 0);
    EXPECT_EQ(back.target_table, 0);
    EXPECT_DOUBLE_EQ(source_->header.total, 1.2);
    // The source is locked only while the bread is put back.
    EXPECT_FALSE(source_->LockHeld());
    // The line leaves table 3 in the same transaction in which it reaches table 4.
    EXPECT_EQ(transport.CarryingAll({3, 4}), 1);
}

TEST_F(GivenBackLinesTest, WithWasteOrWhileTheSourceIsInUseNothingGoesBack) {
    struct Case {
        bool with_waste;
        bool source_in_use;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        if (c.source_in_use) {
            // The lock taken here stands for somebody working at table 4.
            ASSERT_EQ(source_->RetryLockWhileShort(), TableLockResult::Held);
        }
        table_->lines.Clear();
        LineItem taken = Item(kBread, 1, 0.5);
        taken.target_table = 4;
        Hold(*table_, Registered(taken));

        // The cancellation itself succeeds in both cases; only the way back to table 4 is left
        // out.
        ASSERT_EQ(CancelBread(c.with_waste), 0);
        EXPECT_TRUE(source_->lines.IsEmpty()) << c.with_waste;
        // A lock held before the cancellation must survive it, and none may be left where there
        // was none.
        EXPECT_EQ(source_->LockHeld(), c.source_in_use);
        EXPECT_TRUE(table_->lines.IsEmpty());
        // Cancelling its only line has closed table 3, so it is opened again for the next case.
        table_->Open(kWaiter, 2, 901);
    }
}

TEST_F(CancelLinesTest, TheLoyaltyServiceHearsOfTheCancellationOfATableWithACard) {
    std::vector<LoyaltyMode> modes;
    SetLoyaltyStep([&](Mesa&, LoyaltyMode mode, bool) {
        modes.push_back(mode);
        return 0;
    });
    for (const bool card : {false, true}) {
        modes.clear();
        table_->lines.Clear();
        table_->header_extra.Clear();
        // The card is a header extra of the table. Both extras and lines are cleared each round,
        // so the second round differs from the first in the card alone.
        if (card) table_->AddHeaderExtra(305, 1, "4000123");
        Hold(*table_, Registered(Item(kSoup, 2, 4.5)));
        ASSERT_EQ(Cancel({OrderLine(Item(kSoup, 1, 4.5))}), 0);
        // Exactly one call with a card and none without.
        EXPECT_EQ(modes,
                  card ? std::vector<LoyaltyMode>{LoyaltyMode::Cancellation} : std::vector<LoyaltyMode>{});
    }
    // The step holds a reference to the local list of modes, so it is taken out before that list
    // goes out of scope.
    SetLoyaltyStep(nullptr);
}

}  // namespace
