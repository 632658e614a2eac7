// Random days of a dining room on the master: orders, moves between tables (whole tables, lines and
// parts of lines), partial payments, cancellations, discounts and payments in a seeded order. After
// every step each ordered quantity is somewhere: on a table, in a registered document, or in a
// cancellation's document.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "net/counters/counters.h"
#include "net/messages/net_message.h"
#include "sales/documents/document_types.h"
#include "sales/keyboard/partial_payment.h"
#include "sales/moves/line_moves.h"
#include "sales/registration/registration.h"
#include "sales/tables/merge_all_lines.h"
#include "sales/tables/table_list.h"
#include "sales/transfer/table_transfer.h"
#include "support/fake_clock.h"
#include "support/master_folder.h"
#include "support/master_services.h"
#include "support/sale_day.h"
#include "support/site_tables.h"

namespace {

using sale_day::kWaiter;
// Has to match the range 1:4 given to the local in SetUp: AnyTable dereferences the result of
// FindMesa without a check.
constexpr int kTables = 4;
constexpr int kSteps = 300;
constexpr int kCash = 1;
// Cheese is never ordered alone, just as a component of a burger, so its balance shows whether
// components follow their line through each step.
enum Article : int { kSoup = 10, kBurger = 11, kCheese = 12, kBread = 13 };
constexpr int kArticles[] = {kSoup, kBurger, kCheese, kBread};

using Quantities = std::map<int, double>;

// Order is the one step that adds to ordered_; the others move quantities from one place to
// another. The three counting methods read those places afresh after each step, so a quantity lost
// or counted twice shows at the step that caused it.
class QuantityAccountingTest : public MasterFolderTest, public ::testing::WithParamInterface<unsigned> {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        // The clock is set before the master services start, so that nothing begins at another
        // time of day. CreateTables comes last, after the local it reads has been put.
        clock_.realtime_ns = sale_day::AfternoonNanos();
        ProgramSettings.Clear();
        StartMasterServices();
        sale_day::PutOpenTill(site_);
        sale_day::OpenDayTables(site_);
        site_.Of<ParamRecord>();
        site_.Of<TypedParamRecord>();
        site_.Of<ClientRecord>();
        site_.Of<AuxDocHeaderRecord>();
        moves_ = &site_.Of<AuxDocMoveRecord>();
        headers_ = &site_.Of<AuxDocHeaderRecord>();
        LocalRecord local;
        local.code = 1;
        CopyText(local.tables, "1:4");
        local.price_type = 1;
        local.payment_type = 1;
        site_.Put(local);
        AddArticle(kSoup, 4.5, 0);
        AddArticle(kBurger, 8, 0);
        AddArticle(kCheese, 1, 1);
        AddArticle(kBread, 1.2, 0);
        // The waiter is not put in this method, so the sale day helpers above must have run before
        // this line dereferences him.
        employee_ = *site_.Of<EmployeeRecord>().GetByCode<EmployeeRecord>(kWaiter);
        RegisterCounterHandlers();
        RegisterRegistrationHandler();
        CreateTables();
    }
    void TearDown() override {
        FreeTables();
        // The handler goes before the queue is drained: a registration still waiting must not
        // reach tables that have just been freed.
        UnregisterNetHandler(NetCode::RegistaMesa);
        RunMaster();
        StopMasterServices();
        ProgramSettings.Clear();
        MasterFolderTest::TearDown();
    }
    void AddArticle(int code, double price, int type) {
        ProductRecord article;
        article.code = code;
        CopyText(article.name, "Dish");
        CopyText(article.short_name, "Dish");
        article.price1 = price;
        article.product_type = type;
        article.forsale = 1;
        site_.Put(article);
    }
    // Handling one message can queue another, so the queue is run until it reports that nothing
    // was left to do.
    static void RunMaster() {
        while (ProcessDeferredMessages(-1)) {
        }
    }
    // Gives a number from 0 to below - 1. For 1 or less it answers 0 without drawing, since the
    // distribution needs a range that is not reversed. The seed fixes the generator, but the
    // standard leaves the distribution's method open, so another standard library may play a
    // different day from the same seed.
    int Any(int below) { return below <= 1 ? 0 : std::uniform_int_distribution<int>(0, below - 1)(rng_); }
    Mesa& AnyTable() { return *FindMesa(1 + Any(kTables)); }

    void Order() {
        Mesa& table = AnyTable();
        ASSERT_EQ(table.RetryLockWhileShort(), TableLockResult::Held);
        OrderLineList pending;
        const int lines = 1 + Any(3);
        for (int i = 0; i < lines; ++i) {
            // Half of the lines are soup, and a quarter each are burgers and bread.
            const int article = Any(2) ? kSoup : (Any(2) ? kBurger : kBread);
            const double quantity = 1 + Any(3);
            auto line = std::make_unique<OrderLine>();
            line->Init(article, quantity, table.ArticlePrice(kWaiter, article), kWaiter,
                       table.ArticlePrice(kWaiter, article), 0);
            // Counted before the order is registered. That is valid because any result other than
            // Ok ends the test below.
            ordered_[article] += quantity;
            if (article == kBurger && Any(2)) {
                ASSERT_NE(line->AddComponent(kCheese, quantity, 1, kWaiter, false), nullptr);
                ordered_[kCheese] += quantity;
            }
            (void)pending.Append(std::move(line));
        }
        pending.Recalculate();
        const RequestResult result = table.Register(pending, kWaiter, kPrintNothing, 0, 2, 0);
        // The lock is released before the result is checked, because a failed ASSERT leaves the
        // method at once.
        table.Unlock(true);
        ASSERT_EQ(result, RequestResult::Ok);
    }

    void Move() {
        Mesa& from = AnyTable();
        Mesa& to = AnyTable();
        if (&from == &to) return;
        TableTransfer transfer(from, to, Any(2) != 0);
        ASSERT_TRUE(transfer.Lock());
        Mesa& left = transfer.Left();
        // Returns with the transfer still locked and relies on its destructor to release both
        // tables. The lock check after each step would show it if one were kept. The same goes for
        // a transfer that ends without Confirm.
        if (left.lines.IsEmpty()) return;
        if (Any(3) == 0) {
            MergeAllLines(transfer.Right(), left.lines);
        } else {
            const int index = Any(left.lines.Count());
            // A whole line, a part of it, or (rarely) nothing at all.
            const double quantity =
                Any(8) == 0 ? 0 : 0.5 * (1 + Any(static_cast<int>(2 * left.lines.At(index).main.qnt)));
            (void)MoveLineQuantity(transfer.Right().lines, left.lines, index, quantity, false, false);
        }
        left.RecalcTotal();
        transfer.Right().RecalcTotal();
        if (transfer.Changed()) transfer.Confirm(employee_, "moved", 0);
    }

    void PayPart() {
        Mesa& table = AnyTable();
        if (!table.state.is_open || table.lines.IsEmpty()) return;
        ASSERT_EQ(table.RetryLockWhileShort(), TableLockResult::Held);
        Mesa remaining(table.state.table_number, 1, true), part(table.state.table_number, 1, true);
        // The first copy receives the whole table, the second just its header and state. One unit
        // then moves from the first to the second, so the two together still hold what the table
        // has.
        remaining.CopyFrom(table);
        part.header = table.header;
        part.state = table.state;
        (void)MoveLineQuantity(part.lines, remaining.lines, Any(remaining.lines.Count()), 1, false, true);
        // The function passed in takes the place of the payment dialog and pays the exact total of
        // the part in cash. The outcome is not asserted, because the quantities must balance
        // whether or not the payment went through.
        const PartPaymentResult paid =
            PayTablePart(table, remaining, part, employee_, [](Mesa& paying, PaymentSet& set) {
                set.employee = kWaiter;
                set.document_type = kDocCashSale;
                set.print_kind = kPrintNothing;
                PaymentLine line;
                line.method = kCash;
                line.value = paying.header.total;
                set.SetLines({line});
                return PaymentDialogResult::Paid;
            });
        table.Unlock(false);
        (void)paid;
    }

    void Cancel() {
        Mesa& table = AnyTable();
        if (!table.state.is_open || table.lines.IsEmpty()) return;
        ASSERT_EQ(table.RetryLockWhileShort(), TableLockResult::Held);
        const OrderLine& chosen = table.lines.At(Any(table.lines.Count()));
        OrderLineList cancel;
        auto line = chosen.Clone();
        const double quantity = chosen.main.qnt > 1 ? 1 : chosen.main.qnt;
        // Components shrink with their line: cancelling 1 of 3 burgers gives a ratio of 1/3, so 1
        // of the 3 cheeses goes too. A line of 0.5 is cancelled whole, with a ratio of 1.
        const double ratio = quantity / chosen.main.qnt;
        line->main.qnt = quantity;
        for (LineItem& component : line->components) component.qnt *= ratio;
        (void)cancel.Append(std::move(line));
        ASSERT_EQ(table.CancelLines(cancel, kWaiter, 0, false, false, "", 0), 0);
        // The state is read after the cancellation, which may have taken the last line and closed
        // the table.
        table.Unlock(table.state.is_open != 0);
    }

    void Discount() {
        Mesa& table = AnyTable();
        if (!table.state.is_open || table.lines.IsEmpty()) return;
        ASSERT_EQ(table.RetryLockWhileShort(), TableLockResult::Held);
        OrderLine& line = table.lines.At(Any(table.lines.Count()));
        // Touches money and no quantity, so the balance after this step must equal the one before
        // it.
        line.SpreadDiscount(line.NetValue() * 0.1);
        table.RecalcTotal();
        table.Unlock(true);
    }

    void Pay() {
        Mesa& table = AnyTable();
        if (!table.state.is_open) return;
        ASSERT_EQ(table.RetryLockWhileShort(), TableLockResult::Held);
        // The payment is registered through the message queue, so the lines reach the documents
        // when RunMaster runs after the step. Once it is sent, the table is unlocked with false.
        const bool sent = table.QuickPay(kWaiter, 0, table.header.total, kCash);
        table.Unlock(!sent);
    }

    // Where the ordered quantities are now.
    Quantities OnTables() {
        Quantities found;
        // ForEachItem also visits components; without them the cheese would be missing here.
        for (int number = 1; number <= kTables; ++number)
            FindMesa(number)->lines.ForEachItem(
                [&](const LineItem& item) { found[item.product_code] += item.qnt; });
        return found;
    }
    Quantities InDocuments() {
        Quantities found;
        for (const DocDetailRecord& row : site_.All<DocDetailRecord>())
            if (row.operation_type == 1) found[row.product_code] += row.qnt;
        return found;
    }
    Quantities Cancelled() {
        Quantities found;
        // The document type is in the header and the quantities are in the moves, so the headers
        // are read first. Type 2 marks cancellations. Moves between tables are documented too, but
        // their quantities still lie on a table and would be counted twice. A move whose header is
        // not found counts as no cancellation.
        std::map<int, bool> cancellations;
        for (int i = 0; i < headers_->Count(); ++i)
            if (const auto header = headers_->GetAt<AuxDocHeaderRecord>(i))
                cancellations[header->id] = header->doc_type == 2;
        for (int i = 0; i < moves_->Count(); ++i)
            if (const auto move = moves_->GetAt<AuxDocMoveRecord>(i); move && cancellations[move->doc_id])
                found[move->product_code] += move->qnt;
        return found;
    }

    FakeClock clock_;
    SiteTables site_;
    EmployeeRecord employee_{};
    Table* headers_ = nullptr;
    Table* moves_ = nullptr;
    std::mt19937 rng_;
    Quantities ordered_;
};

TEST_P(QuantityAccountingTest, EveryOrderedQuantityIsOnATableInADocumentOrCancelled) {
    rng_.seed(GetParam());
    static const char* const kNames[] = {"order", "move", "pay part", "cancel", "discount", "pay"};
    for (int step = 0; step < kSteps; ++step) {
        const int what = Any(10);
        // Of ten draws, 0 to 2 are orders and 3 to 5 moves; 6, 7, 8 and 9 become the kinds 2, 3, 4
        // and 5. Orders are frequent enough to keep the tables filled.
        const int kind = what < 3 ? 0 : what < 6 ? 1 : what - 4;
        switch (kind) {
            case 0:
                Order();
                break;
            case 1:
                Move();
                break;
            case 2:
                PayPart();
                break;
            case 3:
                Cancel();
                break;
            case 4:
                Discount();
                break;
            default:
                Pay();
                break;
        }
        // Must come before the counting: a payment still in the queue has not reached the
        // documents yet.
        RunMaster();
        // A failed ASSERT inside a step leaves that step's method but not this loop, so the loop
        // has to stop by itself.
        if (HasFatalFailure()) return;
        const Quantities tables = OnTables(), documents = InDocuments(), cancelled = Cancelled();
        for (const int article : kArticles) {
            const double found = tables.count(article) ? tables.at(article) : 0;
            const double registered = documents.count(article) ? documents.at(article) : 0;
            const double taken_back = cancelled.count(article) ? cancelled.at(article) : 0;
            const double ordered = ordered_.count(article) ? ordered_.at(article) : 0;
            // The tolerance absorbs the rounding of split quantities, since a ratio such as 1/3
            // has no exact binary value.
            ASSERT_NEAR(found + registered + taken_back, ordered, 1e-6)
                << "article " << article << " after step " << step << " (" << kNames[kind] << "): on tables "
                << found << ", in documents " << registered << ", cancelled " << taken_back;
        }
        for (int number = 1; number <= kTables; ++number)
            ASSERT_FALSE(FindMesa(number)->LockHeld()) << "table " << number << " after step " << step;
    }
    // The day held every kind of step: sales registered, lines cancelled and moved with a reason.
    std::map<int, int> documents_of_type;
    for (int i = 0; i < headers_->Count(); ++i)
        ++documents_of_type[headers_->GetAt<AuxDocHeaderRecord>(i)->doc_type];
    // Guards against an empty success: the balance would also hold on a day when each step
    // returned early.
    EXPECT_GT(site_.All<DocHeaderRecord>().size(), 5u);
    EXPECT_GT(documents_of_type[1], 0);
    EXPECT_GT(documents_of_type[2], 0);
}

// Each seed is a test of its own with 300 steps on a fresh site, and the seed alone is enough to
// repeat a failure with the same library.
INSTANTIATE_TEST_SUITE_P(Seeds, QuantityAccountingTest, ::testing::Values(1u, 7u, 151u, 2026u));

}  // namespace
