// Paying part of a table on the master: only a payment that was made registers the part and leaves
// the rest open; a cancelled or redirected payment, or a close that the master's rules refuse,
// leaves every line on the table as it was.
#include "sales/keyboard/partial_payment.h"

#include <gtest/gtest.h>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "net/counters/counters.h"
#include "net/messages/net_message.h"
#include "sales/documents/document_types.h"
#include "sales/moves/line_moves.h"
#include "sales/payment/payment_rules.h"
#include "sales/registration/registration.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "support/fake_clock.h"
#include "support/master_folder.h"
#include "support/sale_day.h"
#include "support/site_tables.h"
#include "ui/window/compositor.h"

namespace {

constexpr int kTable = 5;
constexpr int kCash = 1;
using sale_day::kWaiter;

class PartialPaymentTest : public MasterFolderTest {
  protected:
    // Opens table 5 with process 4711, three persons and two lines. The total is 2 × 4.5 + 1 × 3.0
    // = 12.0, the figure that the checks below start from. The settings are shared by the whole
    // program, so they are cleared here before use and again in TearDown.
    void SetUp() override {
        MasterFolderTest::SetUp();
        clock_.realtime_ns = sale_day::AfternoonNanos();
        ProgramSettings.Clear();
        sale_day::PutOpenTill(site_);
        sale_day::PutDiningRoom(site_);
        sale_day::OpenDayTables(site_);
        site_.Of<ParamRecord>();
        site_.Of<ClientRecord>();
        RegisterCounterHandlers();
        RegisterRegistrationHandler();
        CreateTables();
        employee_.code = kWaiter;

        table_ = FindMesa(kTable);
        table_->Open(kWaiter, 3, 4711);
        table_->lines.Append(Item(10, 2, 4.5));
        table_->lines.Append(Item(11, 1, 3.0));
        table_->RecalcTotal();
    }
    // The tables are freed and the handler is removed before the queue is emptied, so a message
    // left over from one test is not carried into the next.
    void TearDown() override {
        FreeTables();
        UnregisterNetHandler(NetCode::RegistaMesa);
        while (ProcessDeferredMessages(-1)) {
        }
        ProgramSettings.Clear();
        MasterFolderTest::TearDown();
    }

    static LineItem Item(int product, double qnt, double price) {
        LineItem item;
        item.operation_type = 1;
        item.product_code = product;
        item.qnt = qnt;
        item.base_price = price;
        item.tax = 10;
        item.warehouse_code = 1;
        // Six bytes take in the terminator after the five characters of the time.
        std::memcpy(item.relation_time, "00:00", 6);
        CopyText(item.description, "Dish");
        return item;
    }
    // What the dialog has after the employee moved one unit of the first line to the part.
    void SplitOffOneUnit() {
        // The split works on copies and leaves table_ as it is, which is why a test can repeat it.
        // Afterwards remaining_ holds 1 × 4.5 + 1 × 3.0 = 7.5 and part_ holds 1 × 4.5.
        remaining_.CopyFrom(*table_);
        // Cleared first, or the unit moved by an earlier split would still be in the part and
        // count twice.
        part_.ClearDocument();
        // The part starts with the header of the whole table, so its process number is still 4711
        // and its persons still 3 until PayTablePart changes them.
        part_.header = table_->header;
        part_.state = table_->state;
        // The call returns the quantity it moved, so a result of 1.0 shows that the full unit left
        // the first line.
        ASSERT_NEAR(MoveLineQuantity(part_.lines, remaining_.lines, 0, 1, false, true), 1.0, 1e-9);
    }
    // A payment that answers result, in cash for the part's total when it pays.
    PartPaymentAsker Answer(PaymentDialogResult result) {
        // Notes what the part looked like at the moment of asking, then fills in a complete cash
        // payment whatever the result is. A test with a result other than Paid therefore shows
        // that the result decides, and not a missing payment line.
        return [result, this](Mesa& part, PaymentSet& set) {
            asked_total_ = part.header.total;
            asked_persons_ = part.header.persons;
            set.employee = kWaiter;
            set.document_type = kDocCashSale;
            set.print_kind = kPrintNothing;
            PaymentLine line;
            line.method = kCash;
            // Taken from the part, so the amount paid matches the document that is registered.
            line.value = part.header.total;
            line.SetText("Payment table 5");
            set.SetLines({line});
            return result;
        };
    }
    // Handles deferred messages until none is left. The tests call it between paying and checking,
    // so that work queued by the payment is done before the table and the records are read.
    static void RunMaster() {
        while (ProcessDeferredMessages(-1)) {
        }
    }
    // Looks the table up again instead of using table_, so it sees what the master's list holds.
    // Quantities, total, process and persons must be those of SetUp, and no document header or
    // cash movement may exist.
    void ExpectWholeTable() {
        const Mesa& table = *FindMesa(kTable);
        EXPECT_TRUE(table.state.is_open);
        ASSERT_EQ(table.lines.Count(), 2);
        EXPECT_NEAR(table.lines.At(0).main.qnt, 2.0, 1e-9);
        EXPECT_NEAR(table.lines.At(1).main.qnt, 1.0, 1e-9);
        EXPECT_NEAR(table.header.total, 12.0, 1e-9);
        EXPECT_EQ(table.header.process, 4711);
        EXPECT_EQ(table.header.persons, 3);
        EXPECT_TRUE(site_.All<DocHeaderRecord>().empty()) << "nothing was registered";
        EXPECT_TRUE(site_.All<CashMovement>().empty());
    }

    FakeClock clock_;
    SiteTables site_;
    EmployeeRecord employee_{};
    Mesa* table_ = nullptr;
    // Both working copies carry the number of the real table, since they stand for two halves of
    // the same table 5.
    Mesa remaining_{kTable, 1, true};
    Mesa part_{kTable, 1, true};
    // -1 is neither a total nor a number of persons that these tests expect, so it shows that the
    // payment was not asked for.
    double asked_total_ = -1;
    int asked_persons_ = -1;
};

// Follows one payment from the question to the records: what was asked, what was registered and
// what stayed on the table.
TEST_F(PartialPaymentTest, APaymentMadeRegistersThePartAsItsOwnDocumentAndKeepsTheRestOpen) {
    SplitOffOneUnit();
    ASSERT_EQ(PayTablePart(*table_, remaining_, part_, employee_, Answer(PaymentDialogResult::Paid)),
              PartPaymentResult::Paid);
    EXPECT_NEAR(asked_total_, 4.5, 1e-9) << "the payment is asked for the part alone";
    // The part is asked for with one person although its copied header said three, so PayTablePart
    // sets the persons before it calls the asker.
    EXPECT_EQ(asked_persons_, 1);
    RunMaster();

    const auto headers = site_.All<DocHeaderRecord>();
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_NEAR(headers[0].total, 4.5, 1e-9);
    // The header of the part was copied with 4711. The rest keeps that number, so the part must
    // have been given another.
    EXPECT_NE(headers[0].process, 4711) << "the part is a document of its own";
    ASSERT_EQ(site_.All<DocFooterRecord>().size(), 1u);
    EXPECT_NEAR(site_.All<DocFooterRecord>()[0].pay_value, 4.5, 1e-9);

    const Mesa& rest = *FindMesa(kTable);
    EXPECT_TRUE(rest.state.is_open);
    ASSERT_EQ(rest.lines.Count(), 2);
    EXPECT_NEAR(rest.lines.At(0).main.qnt, 1.0, 1e-9);
    // 12.0 less the 4.5 paid: one unit at 4.5 and the untouched line at 3.0.
    EXPECT_NEAR(rest.header.total, 7.5, 1e-9);
    EXPECT_EQ(rest.header.process, 4711);
    EXPECT_EQ(rest.header.persons, 2) << "the part took one person with it";
}

// Taking one person off must not turn a count of 0 into -1.
TEST_F(PartialPaymentTest, ATableOfNoGivenPersonsKeepsNone) {
    // Set before the split, because the split copies the header into both halves.
    table_->header.persons = 0;
    SplitOffOneUnit();
    ASSERT_EQ(PayTablePart(*table_, remaining_, part_, employee_, Answer(PaymentDialogResult::Paid)),
              PartPaymentResult::Paid);
    RunMaster();
    EXPECT_EQ(FindMesa(kTable)->header.persons, 0);
}

// The three results share one table. ExpectWholeTable runs at the end of each pass, so a line lost
// for one result is reported under that result and not under a later one.
TEST_F(PartialPaymentTest, APaymentNotMadeLeavesTheWholeTable) {
    for (const PaymentDialogResult result :
         {PaymentDialogResult::Cancelled, PaymentDialogResult::PartialAsked,
          PaymentDialogResult::SplitAsked}) {
        SCOPED_TRACE(static_cast<int>(result));
        // Split anew in each pass, as PayTablePart has already been given the two halves of the
        // pass before.
        SplitOffOneUnit();
        EXPECT_EQ(PayTablePart(*table_, remaining_, part_, employee_, Answer(result)),
                  PartPaymentResult::NotPaid);
        RunMaster();
        ExpectWholeTable();
    }
}

TEST_F(PartialPaymentTest, ACloseRefusedByTheTillRestoresTheWholeTable) {
    // Marks the till as closed after SetUp opened it. The payment itself still answers Paid, so
    // the refusal comes from the close that follows, and the result is Refused instead of NotPaid.
    CashierDefRecord closed;
    closed.codigo = sale_day::kTill;
    closed.aberta = 0;
    site_.Put(closed);
    CompositorRunning = false;  // the refusal goes to the console
    SplitOffOneUnit();
    EXPECT_EQ(PayTablePart(*table_, remaining_, part_, employee_, Answer(PaymentDialogResult::Paid)),
              PartPaymentResult::Refused);
    RunMaster();
    // The part had already been split off and paid for when the close was refused, so this checks
    // that both halves are back together.
    ExpectWholeTable();
}

// The dialog must return false before it opens a window in each of these calls, since no scripted
// keys are there to close one.
TEST_F(PartialPaymentTest, TheDialogAsksForAKnownEmployeeAndAnOpenTable) {
    CompositorRunning = false;
    EmployeeRecord stranger{};
    stranger.code = 99;
    EXPECT_FALSE(PartialPaymentDialog(table_, &stranger, true));
    EXPECT_FALSE(PartialPaymentDialog(table_, nullptr, true));
    EXPECT_FALSE(PartialPaymentDialog(nullptr, &employee_, true));
    // A lock kept after a refusal would leave the table blocked although no payment is going on.
    EXPECT_FALSE(table_->LockHeld()) << "no refusal takes the lock";
    // Empties the table last, because the calls above need a table with lines for their refusals
    // to come from the employee or the null table.
    table_->ClearDocument();
    EXPECT_FALSE(PartialPaymentDialog(table_, &employee_, true)) << "an empty table has nothing to pay";
    EXPECT_FALSE(table_->LockHeld());
}

}  // namespace
