// The cash step of a close against a machine that answers with figures set by the test: the
// payment lines always net the sale, and what the machine did not do is named to the operator.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/dialogs/cash_wait_box.h"
#include "cashmachines/payment/cash_menus.h"
#include "cashmachines/payment/cash_payment.h"
#include "data/catalogue/document_records.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device_registry.h"
#include "foundation/format/money.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "integrations/plugins/plugin_commands.h"
#include "net/support/loopback_site.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_refunds.h"
#include "sales/payment/device_money_table.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"
#include "support/fake_clock.h"
#include "support/master_services.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"
#include "ui/window/toolbar_state.h"

namespace {

// What the next operation answers, inside the call as a machine with its own window does.
std::optional<CashResult> g_answer;
// The machines are created by the device registry and the tests hold no pointer to them, so
// counters and switches are file-wide and shared by both machines.
int g_sales = 0;
int g_menus = 0;
// A machine without a time-out of its own that never answers: the operator escapes at once.
bool g_silent = false;
// The callback of a silent payout, kept so that Abandon() can still answer it.
CashResultCallback g_unanswered;
int g_cancels = 0;
int g_payouts = 0;
int g_abandoned = 0;
// The machine's driver puts the answer into the payment's record itself before it answers.
bool g_notes = false;

// Answers from within the call with whatever g_answer holds, so the payment step gets its result
// before Sale() or Payment() returns. With g_answer empty the call is counted and stays
// unanswered.
class AnsweringCashMachine : public CashMachine {
  public:
    void Sale(int32_t, int32_t, double, CashResultCallback callback) override {
        ++g_sales;
        if (g_answer) callback(*g_answer);
    }
    void Payment(int32_t, int32_t, double, CashResultCallback callback) override {
        ++g_payouts;
        // Must come before the callback: the case under test is a record that already carries the
        // outcome when the payment step receives the answer.
        if (g_notes && g_answer) {
            DeviceMoneyOutcome outcome;
            outcome.answer = DeviceMoneyOutcome::Answer::Approved;
            outcome.returned = g_answer->change;
            NoteDeviceOutcome(InstanceId(), outcome);
        }
        if (g_silent) {
            g_unanswered = std::move(callback);
            // Stands for the operator pressing Escape, which makes the waiting step ask the
            // machine to cancel.
            PendingToolbarCommand = kToolbarEscape;
        } else if (g_answer) {
            callback(*g_answer);
        }
    }
    // Counts the request and answers nothing, so a silent payout goes on waiting after the cancel.
    void Cancel(int32_t) override { ++g_cancels; }
    // Tells the payment step that no time-out of the machine will end the wait.
    bool WaitsWithoutLimit() const override { return g_silent; }
    void Abandon(int32_t) override {
        ++g_abandoned;
        // Gives the waiting step the failure it needs to finish. The callback is dropped
        // afterwards, so it cannot be answered a second time.
        if (g_unanswered) g_unanswered({CashResultCode::Failed, 0, 0, String("Timeout! Check the machine")});
        g_unanswered = nullptr;
    }
    void OperatorMenu() override { ++g_menus; }
};

std::unique_ptr<Device> CreateAnswering(uint32_t) { return std::make_unique<AnsweringCashMachine>(); }
// Both types create the same class and differ in id and name, which lets a test pick one machine
// by its name.
constexpr DeviceType kAnsweringType{0x0c020001, "CashGuard", CreateAnswering, nullptr, nullptr, 0, 0, 81, 99};
constexpr DeviceType kMenuType{0x0c060001, "Cashlogy", CreateAnswering, nullptr, nullptr, 0, 0, 81, 99};
constexpr const DeviceType* kRows[] = {&kAnsweringType, &kMenuType};

// Gives each test a folder of its own, a fresh journal and two machines at terminal 1, with an
// open table that owes 12.30.
class CashStep : public ::testing::Test {
  protected:
    void SetUp() override {
        // The paths below are relative, so the process moves into the temporary folder and
        // remembers where it was for TearDown().
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        mkdir("files/data", 0755);
        mkdir("temp", 0755);
        ThisTerminal.number = 1;
        // The journal is one object for the whole process, so it is reset before anything uses it
        // in the new folder.
        Journal::Instance().Reset();
        RecoverLostTransactions();
        ClearBufferedMessages();
        StartMasterServices();
        // Registers the counter and archive tables before the drivers start; the tests later look
        // up the archive headers by table name.
        tables_.Of<DocCounterRecord>();
        tables_.Of<DocArchiveHeaderRecord>();
        tables_.Of<DocArchiveDetailRecord>();
        // The types have to be known before StartDeviceDrivers(), because each DEV_ID in the file
        // below refers to one of them.
        InstallDeviceTypes(kRows);
        // The section name is the machine's own id and DEV_ID its type, so the second machine has
        // id 0C060002 and type 0C060001. POSTO matches the terminal number set above.
        TempFolder::Write("files/data/orvtdrvs.orv",
                          "[CONNECTIONS]\r\n[0C020001]\r\nDEV_ID=0x0C020001\r\nNAME=Cash\r\nPOSTO=1\r\n"
                          "AUTO_REFUND=1\r\n[0C060002]\r\nDEV_ID=0x0C060001\r\nNAME=Menu\r\nPOSTO=1\r\n");
        StartDeviceDrivers();
        g_sales = 0;
        g_menus = 0;
        table.state.is_open = 1;
        table.header.total = 12.30;
        // A recognisable process number, which the archive record must carry later.
        table.header.process = 4711;
    }
    void TearDown() override {
        // Undoes SetUp() from the machines outwards: drivers are closed while their types are
        // still installed, and the types go before the master services stop.
        CloseDeviceDrivers();
        FreeDeviceConfigs();
        InstallDeviceTypes({});
        StopMasterServices();
        g_answer.reset();
        g_silent = false;
        g_notes = false;
        g_unanswered = nullptr;
        // The question set by a test captures that test's local variables, so it must not stay for
        // the next one.
        SetCashAbandonQuestion({});
        Journal::Instance().Reset();
        ClearBufferedMessages();
        // Leaves the folder before it is removed, as folder_ is destroyed after TearDown().
        ASSERT_EQ(chdir(previous_), 0);
    }

    // The tests use method 1 for cash, the part that goes to the machine, and method 3 for a card.
    static PaymentLine Line(int method, double value) {
        PaymentLine line;
        line.method = method;
        line.value = value;
        return line;
    }
    // Runs the step, returning what it showed on the console (the warnings without a screen).
    std::string Close(bool& passed) {
        testing::internal::CaptureStdout();
        passed = CashRecvSale(payments, table);
        return testing::internal::GetCapturedStdout();
    }
    // Rounds each line to whole cents before adding, so binary fractions do not pile up: 2000 -
    // 770 = 1230 cents gives 12.30.
    static double Net(const PaymentSet& set) {
        int64_t cents = 0;
        for (const PaymentLine& line : set.Lines()) cents += std::llround(line.value * 100);
        return cents * 0.01;
    }

    Mesa table;
    PaymentSet payments;

  private:
    LoopbackSite site_{{1}};
    SiteTables tables_;
    TempFolder folder_;
    char previous_[4096];
};

// The single cash line of 12.30 is replaced by the 20.00 put in and a second line of -7.70 for the
// change, both of method 1, which still add up to 12.30.
TEST_F(CashStep, TwentyForTwelveThirtyGivesTwoCashLinesAndOneArchiveRecord) {
    payments.SetLines({Line(1, 12.30)});
    g_answer = CashResult{CashResultCode::Done, 20.00, 7.70, String()};
    bool passed = false;
    const std::string shown = Close(passed);
    EXPECT_TRUE(passed);
    EXPECT_EQ(shown, "");
    ASSERT_EQ(payments.LineCount(), 2);
    EXPECT_DOUBLE_EQ(payments.Lines()[0].value, 20.00);
    EXPECT_DOUBLE_EQ(payments.Lines()[1].value, -7.70);
    EXPECT_EQ(payments.Lines()[1].method, 1);
    EXPECT_DOUBLE_EQ(payments.change, 7.70);
    Table& headers = *Table::Lookup(DocArchiveHeaderRecord::kTableName);
    ASSERT_EQ(headers.Count(), 1);
    EXPECT_EQ(headers.GetIntByName(headers.RecordAt(0), "doc_class"), 5);
    EXPECT_EQ(headers.GetIntByName(headers.RecordAt(0), "process"), 4711);
}

TEST_F(CashStep, ShortChangeNamesWhatThePersonMustPayAndTheLinesStillNetTheSale) {
    // A card line of 2.30 leaves 10.00 to the machine: 20.00 in, 10.00 change, of which it paid 5.00.
    struct Case {
        double card;
        double paid;
        double paid_out;
        const char* by_hand;
        double change;
    };
    // First case: 20.00 - 12.30 = 7.70 is due back and the machine paid 5.00, so 2.70 is left to
    // hand over.
    const Case cases[] = {{0, 20.00, 5.00, "2.70", 7.70}, {2.30, 20.00, 5.00, "5.00", 10.00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by_hand);
        // The payment set is shared by both passes, so the change of the first must not carry
        // over.
        payments.change = 0;
        if (c.card > 0)
            payments.SetLines({Line(3, c.card), Line(1, 12.30 - c.card)});
        else
            payments.SetLines({Line(1, 12.30)});
        g_answer = CashResult{CashResultCode::Done, c.paid, c.paid_out, String()};
        bool passed = false;
        const std::string shown = Close(passed);
        EXPECT_TRUE(passed);
        EXPECT_NE(shown.find(FormatMoney(std::stod(c.by_hand)).View()), std::string::npos) << shown;
        // The change booked is the full amount due to the customer, 7.70 and not the 5.00 the
        // machine paid, because the person at the till hands over the rest. Otherwise the lines
        // would not net the sale.
        EXPECT_DOUBLE_EQ(payments.change, c.change);
        EXPECT_NEAR(Net(payments), 12.30, 0.001);
        EXPECT_DOUBLE_EQ(payments.Lines().back().value, -c.change);
    }
}

// The machine reports Done, but 10.00 does not cover 12.30, so the step fails. The payment lines
// stay as they were, and the message names the 10.00 that went in.
TEST_F(CashStep, SuccessWithLessThanDueIsAFailureNamingTheMoneyTaken) {
    payments.SetLines({Line(1, 12.30)});
    g_answer = CashResult{CashResultCode::Done, 10.00, 0, String()};
    bool passed = true;
    const std::string shown = Close(passed);
    EXPECT_FALSE(passed);
    EXPECT_NE(shown.find(FormatMoney(10.00).View()), std::string::npos) << shown;
    ASSERT_EQ(payments.LineCount(), 1);
    EXPECT_DOUBLE_EQ(payments.Lines()[0].value, 12.30);
}

TEST_F(CashStep, AFailureDuringAnOutsideCallIsItsErrorInTheMachinesWords) {
    struct Case {
        const char* name;
        CashResult answer;
        const char* named;
    };
    // The third case reports Done with too little money and has no text of its own, so the wording
    // comes from the payment step.
    const Case cases[] = {
        {"not enough cash",
         {CashResultCode::Failed, 0, 0, String("CashGuard: not enough cash")},
         "not enough cash"},
        {"not responding",
         {CashResultCode::Failed, 0, 0, String("CashGuard is not responding")},
         "not responding"},
        {"took less than due", {CashResultCode::Done, 10.00, 0, String()}, "took"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        payments.SetLines({Line(1, 12.30)});
        g_answer = c.answer;
        // Emptied on each pass, so the message taken below belongs to this case.
        ClearBufferedMessages();
        // While this object exists, errors are gathered for the outside caller. It is created anew
        // on each pass, so no text is carried over from the case before.
        OutsideCallMessages call("test");
        bool passed = true;
        const std::string shown = Close(passed);
        EXPECT_FALSE(passed);
        // No box inside the call, which would hold its answer: the till's box waits in its queue.
        EXPECT_EQ(shown, "");
        EXPECT_NE(call.ErrorText().View().find(c.named), std::string_view::npos) << call.ErrorText().CStr();
        const std::optional<BufferedMessage> queued = TakeBufferedMessage();
        ASSERT_TRUE(queued) << "the till is told as well";
        EXPECT_NE(queued->text.View().find(c.named), std::string_view::npos) << queued->text.CStr();
    }
    // A shortfall of a sale that was taken is the till's to hand over, not a failure of the call.
    payments.SetLines({Line(1, 12.30)});
    // 20.00 - 12.30 = 7.70 is due and 5.00 was paid, so the queued message must name 2.70, while
    // the caller's error text stays empty.
    g_answer = CashResult{CashResultCode::Done, 20.00, 5.00, String()};
    ClearBufferedMessages();
    OutsideCallMessages call("test");
    bool passed = false;
    const std::string shown = Close(passed);
    EXPECT_TRUE(passed);
    EXPECT_EQ(shown, "");
    const std::optional<BufferedMessage> queued = TakeBufferedMessage();
    ASSERT_TRUE(queued);
    EXPECT_NE(queued->text.View().find(FormatMoney(2.70).View()), std::string_view::npos)
        << queued->text.CStr();
    EXPECT_TRUE(call.ErrorText().IsEmpty()) << call.ErrorText().CStr();
}

// The machine paid none of the 7.70 due but says it has told the customer, so the till shows
// nothing. The change is still booked in full, as the net of 12.30 shows.
TEST_F(CashStep, AShortfallTheMachineHasToldIsNotToldAgain) {
    payments.SetLines({Line(1, 12.30)});
    CashResult answer{CashResultCode::Done, 20.00, 0, String()};
    answer.short_change_told = true;
    g_answer = answer;
    bool passed = false;
    const std::string shown = Close(passed);
    EXPECT_TRUE(passed);
    EXPECT_EQ(shown, "");
    EXPECT_NEAR(Net(payments), 12.30, 0.001);
}

// The card line covers the whole sale and the cash line is zero, so the step passes without
// starting a sale at the machine.
TEST_F(CashStep, CoveredCashOpensNothingAndABusyAnswerEndsAtTheFirstCheck) {
    payments.SetLines({Line(3, 12.30), Line(1, 0)});
    bool passed = false;
    Close(passed);
    EXPECT_TRUE(passed);
    EXPECT_EQ(g_sales, 0);

    payments.SetLines({Line(1, 12.30)});
    g_answer = CashResult{CashResultCode::Failed, 0, 0, String("CashGuard is busy with another operation")};
    const std::string shown = Close(passed);
    EXPECT_FALSE(passed);
    EXPECT_NE(shown.find("busy with another operation"), std::string::npos);
    // After the refusal the cash line is untouched, so the operator can try again or choose
    // another method.
    EXPECT_DOUBLE_EQ(payments.Lines()[0].value, 12.30);
}

TEST_F(CashStep, ARefundWithoutATablePaysOutOnceAndAFailureIsReported) {
    g_answer = CashResult{CashResultCode::Done, 0, 7.70, String()};
    EXPECT_TRUE(CashRecvRefund(7.70, nullptr));
    Table& headers = *Table::Lookup(DocArchiveHeaderRecord::kTableName);
    ASSERT_EQ(headers.Count(), 1);
    EXPECT_EQ(headers.GetIntByName(headers.RecordAt(0), "doc_type"), 1);
    // Without a table there is no process to refer to, so the archive record holds 0.
    EXPECT_EQ(headers.GetIntByName(headers.RecordAt(0), "process"), 0);
    g_answer = CashResult{CashResultCode::Failed, 0, 0, String("CashDro timeout")};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CashRecvRefund(7.70, nullptr));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("CashDro timeout"), std::string::npos);
    // The failed payout adds no archive record; the one counted here is from the first refund.
    EXPECT_EQ(headers.Count(), 1);
    // A payout the machine cannot tell about is not one to pay by hand: the operator is asked.
    CashResult unknown{CashResultCode::Failed, 0, 0, String("CashDro: answer cannot be read")};
    unknown.outcome_unknown = true;
    g_answer = unknown;
    testing::internal::CaptureStdout();
    // The code is Failed as before, but outcome_unknown changes the result to true. Still no
    // archive record is added, as nothing confirms the payout.
    EXPECT_TRUE(CashRecvRefund(7.70, nullptr));
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(headers.Count(), 1);
}

TEST_F(CashStep, APayoutWhoseDriverNotedTheAnswerIsClosedOnceMade) {
    SiteTables money;
    // The fixture does not register the device money table, so the tests that need its records do
    // so themselves, before OpenDeviceMoneyTable().
    money.Of<DeviceMoneyFileRecord>();
    OpenDeviceMoneyTable();
    g_notes = true;
    g_answer = CashResult{CashResultCode::Done, 0, 7.70, String()};
    EXPECT_TRUE(CashRecvRefund(7.70, nullptr));
    const std::vector<DeviceMoneyFileRecord> records = money.All<DeviceMoneyFileRecord>();
    // The outcome arrives twice, once from the driver's note and once through the callback, and
    // must still end in a single booked record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].state, static_cast<int32_t>(DeviceMoneyState::Booked));
    EXPECT_DOUBLE_EQ(records[0].returned, 7.70);
    EXPECT_TRUE(OpenDeviceMoneyRecords().empty()) << "nothing is left to hold the table";
}

// A machine that cannot tell whether it took the money leaves the sale's record open: the table
// takes no payment until the operator (here: no machine can say) answers for it.
TEST_F(CashStep, AnOutcomeTheMachineCannotTellKeepsTheRecordOpenUntilTheOperatorAnswers) {
    SiteTables money;
    money.Of<DeviceMoneyFileRecord>();
    OpenDeviceMoneyTable();
    // Together with the transaction, the table number is what FindDeviceMoney() searches by below.
    table.state.table_number = 8;
    payments.SetLines({Line(1, 12.30)});
    CashResult unknown{CashResultCode::Failed, 0, 0, String("CashGuard is not responding|Check it")};
    unknown.outcome_unknown = true;
    g_answer = unknown;
    bool passed = true;
    Close(passed);
    EXPECT_FALSE(passed);
    std::optional<DeviceMoneyRecord> record = FindDeviceMoney(payments.transaction.View(), 8);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, DeviceMoneyState::Sent) << "unknown, not refused";
    // While the record is open, a text is returned even for an empty payment set, and that text is
    // what holds the table.
    EXPECT_TRUE(UnsettledPaymentText(table, PaymentSet{}));

    std::vector<std::string> asked;
    SetDeviceMoneyQuestion([&](const char* text) {
        asked.emplace_back(text);
        // "No" means the machine did not take the money, so the record ends as Refused and the
        // table is free again.
        return false;
    });
    const int phase = StartupPhase;
    // The start-up phase is global: it is set to 0 for this scheduler pass, in which the question
    // is asked, and put back right after.
    StartupPhase = 0;
    RunScheduler(0, true, Restriction::Unrestricted, "test");
    StartupPhase = phase;
    SetDeviceMoneyQuestion({});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Did the cash machine take this payment?"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find(FormatMoney(12.30).View()), std::string::npos) << asked[0];
    // The record found earlier is a copy, so it has to be read again to see the new state.
    record = FindDeviceMoney(record->number);
    EXPECT_EQ(record->state, DeviceMoneyState::Refused);
    EXPECT_FALSE(UnsettledPaymentText(table, PaymentSet{}));
}

// Money a machine held when the till was killed is paid back out after the restart, as a payout of
// its own that gives back the sale's record: once made, both close; when the machine cannot tell
// whether it paid, the operator answers and nothing is paid out twice.
TEST_F(CashStep, MoneyHeldAtARestartIsPaidOutOnceAsAPayoutThatGivesTheSaleBack) {
    SiteTables money;
    money.Of<DeviceMoneyFileRecord>();
    ConnectCashPayments();
    FakeClock clock;
    const struct {
        const char* name;
        bool known;
    } cases[] = {{"the machine says it paid", true}, {"the machine cannot tell", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDeviceMoneyTable();
        // Counted from zero in each case, so that exactly one payout can be demanded below.
        g_payouts = 0;
        DeviceMoneyRecord held;
        // The case name serves as the transaction, which keeps the two sales on table 8 apart.
        held.transaction = String(c.name);
        held.process = 808;
        held.table = 8;
        held.method = 1;
        held.amount = 12.30;
        held.kind = DeviceMoneyKind::CashSale;
        // The id of the first machine in the fixture's device file, the one that has to pay the
        // money back.
        held.device = 0x0C020001;
        const uint32_t sale = OpenDeviceMoney(held);
        DeviceMoneyOutcome inside;
        inside.answer = DeviceMoneyOutcome::Answer::Money;
        inside.taken = 10;  // of 12.30 due, when the kill came
        NoteDeviceMoneyOutcome(sale, inside);
        // Confirms the starting point: 10.00 of the 12.30 is inside, so the record counts as
        // holding money and recovery has something to pay out.
        ASSERT_TRUE(FindDeviceMoney(sale)->HoldsMoney());
        CashResult answer{CashResultCode::Done, 0, 10, String()};
        if (!c.known) answer = {CashResultCode::Failed, 0, 0, String("CashGuard is not responding")};
        answer.outcome_unknown = !c.known;
        g_answer = answer;
        std::vector<std::string> asked;
        SetDeviceMoneyQuestion([&](const char* text) {
            asked.emplace_back(text);
            // "Yes" means the machine did pay out, so this case must end in the same states as the
            // one where the machine says so itself.
            return true;
        });

        StartDeviceMoneyRecovery();
        const int phase = StartupPhase;
        StartupPhase = 0;
        testing::internal::CaptureStdout();
        // Each pass moves the clock on by 600 ms, at most 40 times or 24 seconds. The loop runs
        // two more passes after the one that finds no open record, in which a second payout would
        // show up in the count.
        for (int pass = 0, after = 0; pass < 40 && after < 3; ++pass) {
            clock.AdvanceMs(600);
            RunScheduler(0, true, Restriction::Unrestricted, "test");
            if (OpenDeviceMoneyRecords().empty()) ++after;
        }
        (void)testing::internal::GetCapturedStdout();
        StartupPhase = phase;
        SetDeviceMoneyQuestion({});

        EXPECT_EQ(g_payouts, 1);
        // The payout's transaction is derived from the number of the sale's record, which ties the
        // two together.
        const std::optional<DeviceMoneyRecord> payout =
            FindDeviceMoney(GivingBackTransaction(sale).View(), 8);
        ASSERT_TRUE(payout);
        EXPECT_EQ(payout->kind, DeviceMoneyKind::CashPayout);
        // The amount is the money actually held, 10.00, and not the 12.30 that was due.
        EXPECT_DOUBLE_EQ(payout->amount, 10);
        EXPECT_EQ(payout->state, DeviceMoneyState::Booked);
        EXPECT_EQ(FindDeviceMoney(sale)->state, DeviceMoneyState::HandedBack);
        // The operator is asked just when the machine cannot tell, and then once.
        ASSERT_EQ(asked.size(), c.known ? 0u : 1u);
        if (!c.known) {
            EXPECT_NE(asked[0].find("Did the cash machine pay this out?"), std::string::npos) << asked[0];
        }
    }
}

// Escape is pending as soon as the payout starts, so one Cancel() goes out and stays unanswered.
// After the limit the operator says no, after another full limit yes, and then Abandon() delivers
// the failure that ends the wait.
TEST_F(CashStep, AnUnansweredCancelOfAMachineWithoutTimeOutMayBeGivenUpEveryTwoMinutes) {
    FakeClock clock;
    g_silent = true;
    std::vector<int64_t> asked;
    const int64_t start = MonotonicMillis();
    SetCashAbandonQuestion([&](const char* question) {
        EXPECT_STREQ(question, "Operation is taking too long. Do you wish to abort?");
        asked.push_back(MonotonicMillis() - start);
        return asked.size() == 2;  // no the first time, yes the second
    });
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CashRecvRefund(7.70, nullptr));
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_cancels, 1);
    EXPECT_EQ(g_abandoned, 1);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_GT(asked[0], kCashWaitAbortMs);
    EXPECT_GT(asked[1] - asked[0], kCashWaitAbortMs);
    EXPECT_NE(shown.find("Timeout! Check the machine"), std::string::npos) << shown;
    // An abandoned payout is a failure and leaves no archive record.
    EXPECT_EQ(Table::Lookup(DocArchiveHeaderRecord::kTableName)->Count(), 0);
}

TEST_F(CashStep, TheInternalCommandsOpenTheMenuOfThisTerminalsMachine) {
    ConnectCashMachineMenus();
    // The name in brackets selects the machine by the name of its type, here the second one in the
    // fixture.
    RunPlugIn(InstalledPlugIn{}, String("internal(Cashlogy)"));
    EXPECT_EQ(g_menus, 1);
    testing::internal::CaptureStdout();
    // No configured machine has this name, so the operator gets a message and the menu count stays
    // at 1.
    RunPlugIn(InstalledPlugIn{}, String("internal(SafePay)"));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Device not found"), std::string::npos);
    EXPECT_EQ(g_menus, 1);
}

}  // namespace
