// The table commands of radio hand-helds on the master: queries and exchanges against the
// hand-held's own snapshot, bills and partial bills that answer only once the close went out, and
// the refusals that leave the table as it was.
#include "sales/radio/radio_table_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "net/counters/counters.h"
#include "net/messages/net_message.h"
#include "sales/radio/radio_snapshots.h"
#include "sales/registration/registration.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "support/fake_clock.h"
#include "support/master_folder.h"
#include "support/master_services.h"
#include "support/sale_day.h"
#include "support/site_tables.h"
#include "ui/window/compositor.h"

namespace {

using sale_day::kWaiter;
constexpr int kTable = 5;
constexpr int kOtherTable = 6;
// Shares its value with the argument defaults of Run; the tests use kHandheld + 1 for a second
// device, which must count as another hand-held with a snapshot of its own.
constexpr int kHandheld = 4;
// Order codes: 7 soup (4.00), 8 wine (by measure, radio unit 0.5), 9 bread (1.50).
constexpr int kSoup = 7, kWine = 8, kBread = 9;

// One reply to the hand-held. The flag is kept beside the text because refusals are tested both
// for their wording and for being marked as errors.
struct Answer {
    std::string text;
    bool error = false;
};

// Drives ExecuteRadioTableCommand as a hand-held would and collects what comes back. Tests start
// from an open till, a waiter, two free tables, three articles and three payment methods. They set
// up tables mostly through commands of their own, so a 'P' that orders usually comes first.
class RadioTableCommandsTest : public MasterFolderTest {
  public:
    // The site's records go in before the master services start and the tables are created, so
    // that both find the till, the waiter and the dining room in place. CountryFlags is a global,
    // hence saved here and put back in TearDown.
    void SetUp() override {
        MasterFolderTest::SetUp();
        clock_.realtime_ns = sale_day::AfternoonNanos();
        ProgramSettings.Clear();
        saved_flags_ = CountryFlags;
        CountryFlags = 0;
        sale_day::PutOpenTill(site_);
        PutWaiter();
        sale_day::PutDiningRoom(site_);
        sale_day::OpenDayTables(site_);
        // No record is put into these four tables: a test begins without parameters, clients,
        // denied rights or exclusions, and adds what it needs.
        site_.Of<ParamRecord>();
        site_.Of<ClientRecord>();
        site_.Of<AccessRightRecord>();
        site_.Of<ExclusionRecord>();
        // Article codes 10 to 12 differ from order codes 7 to 9 on purpose. Commands and lists
        // name an article by its order code, while the lines of a table hold the article code, so
        // a mix-up of the two shows at once.
        site_.Put(Article(10, kSoup, "Soup", 4.0, 0, 0));
        site_.Put(Article(11, kWine, "Wine", 10.0, 1, 0.5));
        site_.Put(Article(12, kBread, "Bread", 1.5, 0, 0));
        site_.Put(Method(1, "Cash", true));
        site_.Put(Method(2, "Card", true));
        site_.Put(Method(3, "Voucher", false));
        StartMasterServices();
        RegisterRegistrationHandler();
        CreateTables();
        ClearRadioSnapshots();
    }
    // What is still queued is processed before the services stop, so no message of one test is
    // left for the next.
    void TearDown() override {
        ClearRadioSnapshots();
        FreeTables();
        UnregisterNetHandler(NetCode::RegistaMesa);
        RunMaster();
        StopMasterServices();
        CountryFlags = saved_flags_;
        ProgramSettings.Clear();
        MasterFolderTest::TearDown();
    }
    // Separate from SetUp because a test that walks through several cases calls it again to
    // restore the waiter between them.
    void PutWaiter() {
        EmployeeRecord waiter;
        waiter.code = kWaiter;
        CopyText(waiter.name, "Ana");
        CopyText(waiter.internal_name, "Ana");
        CopyText(waiter.table_group, "1:99");
        site_.Put(waiter);
    }
    // The conversion is what one radio unit is worth in the article's own measure. With 0.5 for
    // wine, an order of 2 becomes a line quantity of 1.0; soup and bread pass 0 and are counted as
    // ordered.
    static ProductRecord Article(int code, int order_code, std::string_view name, double price,
                                 int accounting, double conversion) {
        ProductRecord product;
        product.code = code;
        product.order_code = order_code;
        product.forsale = 1;
        product.price1 = price;
        product.accounting_type = accounting;
        product.radio_conversion = conversion;
        CopyText(product.short_name, name);
        return product;
    }
    static PaymentMethodRecord Method(int code, std::string_view name, bool for_pay) {
        PaymentMethodRecord method;
        method.code = code;
        CopyText(method.name, name);
        method.forpay = for_pay ? 1 : 0;
        method.rate = 1;
        return method;
    }
    // Takes one operation away from group 0. PutWaiter names no group for the waiter, so the
    // denial reaches him through that code.
    void Deny(int operation) {
        AccessRightRecord denied{};
        denied.group_code = 0;
        denied.access_id = operation;
        denied.allow = 0;
        site_.Put(denied);
    }
    // Runs until the queue reports nothing more, so messages queued by a message being processed
    // are handled as well.
    static void RunMaster() {
        while (ProcessDeferredMessages(-1)) {
        }
    }
    // Runs a command of the hand-held for the waiter clocked in on it.
    void Run(char type, int table, std::vector<RadioEntry> items, int argument = 0,
             int handheld = kHandheld) {
        // Emptied for each command, so that an assertion cannot be met by an answer or a list left
        // over from the one before.
        answers_.clear();
        edit_.clear();
        RadioCommand command;
        command.type = type;
        command.terminal = handheld;
        command.handheld = handheld;
        command.employee = kWaiter;
        command.table = table;
        command.argument = argument;
        RadioReplies replies;
        replies.tell = [this](const char* text, bool error) { answers_.push_back({text, error}); };
        // The span only views the sender's bytes, so they are copied for the assertions that
        // follow the command.
        replies.send_edit = [this](std::span<const uint8_t> bytes) {
            edit_.assign(bytes.begin(), bytes.end());
        };
        ExecuteRadioTableCommand(command, items, replies);
        // A bill answers only after its close has gone through the queue. Without this step the
        // answers of 'C' and 'G' would not be there when Run returns.
        RunMaster();
    }
    // Gives an empty text when nothing was answered, which fails a comparison instead of reading
    // the back of an empty vector.
    std::string LastAnswer() const { return answers_.empty() ? std::string() : answers_.back().text; }
    // The quantity of the table's lines of an article.
    double Quantity(int table, int article) const { return FindMesa(table)->lines.ArticleQuantity(article); }
    // The pairs of the last table list sent.
    std::vector<std::pair<int, int>> EditPairs() const {
        // Four header bytes come first, then four bytes for each pair: code and quantity, each
        // with the low byte first. The bytes 7 0 3 0 read as {7, 3}. An incomplete group at the
        // end is not read.
        std::vector<std::pair<int, int>> pairs;
        for (size_t at = 4; at + 4 <= edit_.size(); at += 4)
            pairs.emplace_back(edit_[at] | edit_[at + 1] << 8, edit_[at + 2] | edit_[at + 3] << 8);
        return pairs;
    }

    FakeClock clock_;
    SiteTables site_;
    uint32_t saved_flags_ = 0;
    std::vector<Answer> answers_;
    std::vector<uint8_t> edit_;
};

TEST_F(RadioTableCommandsTest, AQueryListsTheTableAndAnExchangeOrdersAndCancelsTheDifference) {
    // For 'P' the argument is the number of guests; the query below gives the 2 back in its
    // header.
    Run('P', kTable, {{kSoup, 3}, {kWine, 2}, {kBread, 1}}, 2);
    ASSERT_TRUE(FindMesa(kTable)->state.is_open);
    EXPECT_NEAR(Quantity(kTable, 11), 1.0, 1e-9) << "two radio units of 0.5";

    // The single entry {0, 0} makes 'A' a query. With an article in the entry the same command
    // cancels, as the common checks test does.
    Run('A', kTable, {{0, 0}}, 1);
    // A header of 4 bytes and three pairs of 4 make 16.
    ASSERT_EQ(edit_.size(), 4u + 3 * 4);
    EXPECT_EQ(edit_[0], 3);
    EXPECT_EQ(edit_[1] | edit_[2] << 8, kTable);
    EXPECT_EQ(edit_[3], 2) << "persons";
    EXPECT_EQ(EditPairs(), (std::vector<std::pair<int, int>>{{kSoup, 3}, {kWine, 2}, {kBread, 1}}));

    // Soup lowered from 3 to 1 (given as 1 + 0), wine kept, bread dropped, a second wine line.
    Run('E', kTable, {{kSoup, 1}, {kWine, 2}, {kSoup, 0}, {kWine, 1}});
    // The exchange states the whole wanted table, not a change. Entries of one article are added
    // up: wine 2 + 1 is 3 radio units, or 1.5, and bread, named nowhere, goes to 0.
    EXPECT_NEAR(Quantity(kTable, 10), 1.0, 1e-9);
    EXPECT_NEAR(Quantity(kTable, 11), 1.5, 1e-9);
    EXPECT_NEAR(Quantity(kTable, 12), 0.0, 1e-9);
    EXPECT_EQ(LastAnswer(), "  Cancelation      executed.");

    // The snapshot was consumed: a second exchange is refused.
    Run('E', kTable, {{kSoup, 5}});
    EXPECT_EQ(LastAnswer(), "Invalid Request");
    EXPECT_TRUE(answers_.back().error);
    EXPECT_NEAR(Quantity(kTable, 10), 1.0, 1e-9);
}

// Snapshots are held per hand-held and tied to the table queried, so two waiters can edit two
// tables at once without overwriting each other.
TEST_F(RadioTableCommandsTest, EachHandheldEditsOnlyTheTableItQueried) {
    Run('P', kTable, {{kSoup, 2}});
    Run('P', kOtherTable, {{kBread, 4}});
    Run('A', kTable, {{0, 0}}, 1, kHandheld);
    // A second hand-held queries the other table: the first one's snapshot stands.
    Run('A', kOtherTable, {{0, 0}}, 1, kHandheld + 1);
    // An exchange that names another table than the one queried changes nothing.
    Run('E', kOtherTable, {{kBread, 1}}, 0, kHandheld);
    EXPECT_EQ(LastAnswer(), "Invalid Request");
    EXPECT_NEAR(Quantity(kOtherTable, 12), 4.0, 1e-9);

    // The refused exchange did not use up the snapshot of the first hand-held: its exchange on the
    // right table still goes through.
    Run('E', kTable, {{kSoup, 3}}, 0, kHandheld);
    EXPECT_NEAR(Quantity(kTable, 10), 3.0, 1e-9);
    EXPECT_NEAR(Quantity(kOtherTable, 12), 4.0, 1e-9);
    Run('E', kOtherTable, {{kBread, 1}}, 0, kHandheld + 1);
    EXPECT_NEAR(Quantity(kOtherTable, 12), 1.0, 1e-9);
    EXPECT_NEAR(Quantity(kTable, 10), 3.0, 1e-9);
}

// Fills a table directly with 31 articles, one more than a list carries. The first has 1200 pieces
// and is listed as 999; the thirtieth has order code 230 and is the last, so 231 is left out.
TEST_F(RadioTableCommandsTest, TheListIsCappedInCodesAndQuantity) {
    Mesa& table = *FindMesa(kTable);
    table.Open(kWaiter, 0, 0);
    for (int code = 1; code <= 31; ++code) {
        site_.Put(Article(100 + code, 200 + code, "Dish", 1.0, 0, 0));
        LineItem item;
        item.product_code = 100 + code;
        item.qnt = code == 1 ? 1200 : 1;
        table.lines.Append(item);
    }
    const std::vector<RadioPair> pairs = RadioTablePairs(table, kMaxRadioPairs);
    ASSERT_EQ(pairs.size(), 30u);
    EXPECT_EQ(pairs[0].quantity, 999);
    EXPECT_EQ(pairs[29].code, 230);
    // A hand-held whose list holds 26 items is sent 26, and edits only those.
    EXPECT_EQ(RadioTablePairs(table, 26).size(), 26u);
}

TEST_F(RadioTableCommandsTest, ABillClosesTheDocumentAndAnswersAfterTheClose) {
    Run('P', kTable, {{kSoup, 2}});
    // For 'C' the low byte of the argument is the payment method; method 2 turns up in the stored
    // footer.
    Run('C', kTable, {}, 2);
    ASSERT_EQ(answers_.size(), 1u);
    // Answers are laid out in rows of 16 characters, the first padded with spaces. Sixteen
    // characters therefore take exactly the heading, whatever the second row says.
    EXPECT_EQ(LastAnswer().substr(0, 16), "Bill table 5    ");
    // Two soups at 4.00 come to 8, and the amount must appear somewhere in the answer.
    EXPECT_NE(LastAnswer().find("8"), std::string::npos);
    EXPECT_FALSE(answers_[0].error);
    EXPECT_FALSE(FindMesa(kTable)->state.is_open);
    const auto headers = site_.All<DocHeaderRecord>();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_NEAR(headers[0].total, 8.0, 1e-9);
    ASSERT_EQ(site_.All<DocFooterRecord>().size(), 1u);
    EXPECT_EQ(site_.All<DocFooterRecord>()[0].pay_method, 2);
}

TEST_F(RadioTableCommandsTest, ARefusedCloseIsAnErrorNeverABill) {
    Run('P', kTable, {{kSoup, 2}});
    // Stored under the code of the till that SetUp opened, so the till is now closed and the close
    // of the bill has to fail.
    CashierDefRecord closed;
    closed.codigo = sale_day::kTill;
    closed.aberta = 0;
    site_.Put(closed);
    CompositorRunning = false;
    // The argument packs two values: method 1 in the low byte and 3 guests in the next, 769 in
    // all.
    Run('C', kTable, {}, 1 | 3 << 8);
    ASSERT_FALSE(answers_.empty());
    EXPECT_EQ(LastAnswer().substr(0, 16), "Bill error      ");
    EXPECT_TRUE(answers_.back().error);
    EXPECT_TRUE(FindMesa(kTable)->state.is_open);
    EXPECT_EQ(FindMesa(kTable)->header.persons, 0) << "the persons given stay with the refused bill";
    EXPECT_TRUE(site_.All<DocHeaderRecord>().empty());

    // A partial bill first takes its lines off the table, so here a failing close has something to
    // undo: the soup must be back at 2.
    Run('G', kTable, {{kSoup, 1}}, 1);
    EXPECT_EQ(LastAnswer().substr(0, 16), "Bill error      ");
    EXPECT_NEAR(Quantity(kTable, 10), 2.0, 1e-9) << "a refused part puts its lines back";
    EXPECT_TRUE(site_.All<DocHeaderRecord>().empty());
}

TEST_F(RadioTableCommandsTest, APartialBillRegistersThePartAndLeavesTheRestOpen) {
    Run('P', kTable, {{kSoup, 2}, {kBread, 2}});
    Run('G', kTable, {{kSoup, 1}}, 2);
    EXPECT_EQ(LastAnswer().substr(0, 16), "Partial bill    ");
    EXPECT_FALSE(answers_.back().error);
    const auto headers = site_.All<DocHeaderRecord>();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_NEAR(headers[0].total, 4.0, 1e-9);
    const Mesa& rest = *FindMesa(kTable);
    EXPECT_TRUE(rest.state.is_open);
    EXPECT_NEAR(Quantity(kTable, 10), 1.0, 1e-9);
    EXPECT_NEAR(Quantity(kTable, 12), 2.0, 1e-9);
    EXPECT_NEAR(rest.header.total, 7.0, 1e-9);
}

TEST_F(RadioTableCommandsTest, APartialBillThatCannotGoOnChangesNothing) {
    Run('P', kTable, {{kSoup, 2}});
    struct Case {
        const char* name;
        std::vector<RadioEntry> items;
        int argument;
        const char* answer;
    };
    // Order code 99 belongs to no article, while bread exists but was not ordered on this table.
    // Both get the same answer.
    const std::vector<Case> cases = {
        {"unknown article", {{99, 1}}, 1, "Payment error:  invalid article."},
        {"not on the table", {{kBread, 1}}, 1, "Payment error:  invalid article."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run('G', kTable, c.items, c.argument);
        EXPECT_EQ(LastAnswer(), c.answer);
        EXPECT_NEAR(Quantity(kTable, 10), 2.0, 1e-9);
        EXPECT_TRUE(site_.All<DocHeaderRecord>().empty()) << "no document without lines";
    }
    // No method usable for payment: refused before a line moves.
    site_.Put(Method(1, "Cash", false));
    // Method 3 was not for payment from the start and method 1 has just lost the mark. Method 2
    // keeps it, so the next command, which names 2, is refused for the denied right and not for
    // its method.
    Run('G', kTable, {{kSoup, 1}}, 3);
    EXPECT_EQ(LastAnswer(), "Bill ignored:   invalid method.");
    EXPECT_NEAR(Quantity(kTable, 10), 2.0, 1e-9);
    Deny(315);
    Run('G', kTable, {{kSoup, 1}}, 2);
    EXPECT_EQ(LastAnswer(), "Billing access  denied.");
    EXPECT_NEAR(Quantity(kTable, 10), 2.0, 1e-9);
}

TEST_F(RadioTableCommandsTest, ARepeatedDiscountReplacesTheFirst) {
    Run('P', kTable, {{kSoup, 5}});
    Run('D', kTable, {}, 10);
    Run('D', kTable, {}, 10);
    // Five soups are 20.00, less 10 percent 18.00. Had the second discount been taken on top of
    // the first, the total would be 16.20.
    EXPECT_NEAR(FindMesa(kTable)->header.total, 18.0, 1e-6);
    Run('D', kTable, {}, 150);
    EXPECT_NEAR(FindMesa(kTable)->header.total, 0.0, 1e-6) << "at most 100 percent";
    Deny(318);
    Run('D', kTable, {}, 10);
    EXPECT_EQ(LastAnswer(), "Discount not    allowed.");
    // The earlier full discount stands; a 10 percent discount let through would have brought the
    // total back to 18.00.
    EXPECT_NEAR(FindMesa(kTable)->header.total, 0.0, 1e-6);
}

TEST_F(RadioTableCommandsTest, ATransferOfEverythingClosesTheSource) {
    Run('P', kTable, {{kSoup, 2}, {kBread, 1}});
    // For 'T' the argument is the destination table, which the transfer opens if needed.
    Run('T', kTable, {{kSoup, 1}}, kOtherTable);
    EXPECT_EQ(LastAnswer(), "Transfer OK of  Tbl  5 > 6");
    EXPECT_NEAR(Quantity(kTable, 10), 1.0, 1e-9);
    EXPECT_NEAR(Quantity(kOtherTable, 10), 1.0, 1e-9);
    EXPECT_TRUE(FindMesa(kOtherTable)->state.is_open);

    // kRadioAllLines stands in place of an order code and moves whatever is left, here one soup
    // and the bread. The source is then empty and closes.
    Run('T', kTable, {{kRadioAllLines, 1}}, kOtherTable);
    EXPECT_EQ(LastAnswer(), "Transfer OK of  Tbl  5 > 6");
    EXPECT_FALSE(FindMesa(kTable)->state.is_open);
    EXPECT_NEAR(Quantity(kOtherTable, 10), 2.0, 1e-9);
    EXPECT_NEAR(Quantity(kOtherTable, 12), 1.0, 1e-9);

    Run('T', kOtherTable, {{99, 1}}, kTable);
    EXPECT_EQ(LastAnswer(), "Invalid article in transfer.");
    EXPECT_NEAR(Quantity(kOtherTable, 10), 2.0, 1e-9);
}

// Each case spoils one condition and expects its own refusal, with the order of one soup
// untouched. The answers run over rows of 16 characters, which is why "does not" and "exist." meet
// without a space.
TEST_F(RadioTableCommandsTest, TheCommonChecksRefuseBeforeAnythingRuns) {
    Run('P', kTable, {{kSoup, 1}});
    struct Case {
        const char* name;
        std::function<void(RadioTableCommandsTest&)> setup;
        char type;
        int table;
        const char* answer;
    };
    const std::vector<Case> cases = {
        {"no such table", [](RadioTableCommandsTest&) {}, 'C', 77, "Tbl  77 does notexist."},
        {"another waiter's table",
         [](RadioTableCommandsTest& t) {
             t.Deny(310);
             FindMesa(kTable)->header.opening_emp = 9;
         },
         'C', kTable, "Tbl   5 occupiedby employee 9"},
        {"clocked out",
         [](RadioTableCommandsTest& t) {
             CurSessionRecord out;
             out.codigo = kWaiter;
             t.site_.Put(out);
         },
         'C', kTable, "   Command not      connected"},
        {"cancel without the right", [](RadioTableCommandsTest& t) { t.Deny(312); }, 'A', kTable,
         "Cannot cancel   requests."},
        {"cancel of what is not there", [](RadioTableCommandsTest&) {}, 'A', kTable,
         "Cancelation err:Art. not reqstd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(*this);
        // The same entry and argument serve every case. Bread is not on the table, so the last
        // case, which spoils nothing, is refused for the article itself.
        Run(c.type, c.table, {{kBread, 1}}, 1);
        EXPECT_EQ(LastAnswer(), c.answer);
        EXPECT_TRUE(answers_.back().error);
        EXPECT_TRUE(FindMesa(kTable)->state.is_open);
        EXPECT_NEAR(Quantity(kTable, 10), 1.0, 1e-9);
        // Undoes what a setup did: denied rights, the opening employee, the session and the
        // waiter. Otherwise the next case would be refused for the reason of the one before.
        site_.Of<AccessRightRecord>().Clear();
        FindMesa(kTable)->header.opening_emp = kWaiter;
        sale_day::PutOpenTill(site_);
        PutWaiter();
    }
}

}  // namespace
