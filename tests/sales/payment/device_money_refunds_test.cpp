// Refunds and payouts that a kill left between the device's answer and their booking: after the
// restart each is settled once, together with the money it was giving back, and no second refund of
// the same money goes out while the first one's outcome is unknown.
#include "sales/payment/device_money_refunds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lifecycle/program_options.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_table.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"
#include "support/fake_clock.h"
#include "support/site_tables.h"

namespace {

constexpr uint32_t kTerminal = 0x0B030001;
constexpr uint32_t kMachine = 0x0C010001;

struct Family {
    const char* name;
    DeviceMoneyKind takes;  // the kind whose money goes back
    DeviceMoneyKind pays;   // the refund or payout
    uint32_t device;
    const char* question;  // asked when the restart does not know the refund's outcome
    const char* not_made;  // told when a refund of nothing of ours was not made
};
constexpr Family kFamilies[] = {
    {"card", DeviceMoneyKind::CardPayment, DeviceMoneyKind::CardRefund, kTerminal,
     "Was this card refund made on the terminal?", "The card refund was not made. Refund it by hand."},
    {"cash", DeviceMoneyKind::CashSale, DeviceMoneyKind::CashPayout, kMachine,
     "Did the cash machine pay this out?", "The cash machine did not pay this out. Pay it by hand."},
};

enum class Kill : uint8_t {
    AfterTheAnswer,   // the device's answer is in the record; the refund was not closed
    BeforeTheAnswer,  // asked, no answer recorded
};

class RefundRestart : public ::testing::Test {
  protected:
    void SetUp() override {
        site.Of<DeviceMoneyFileRecord>();
        OpenDeviceMoneyTable();
        ClearBufferedMessages();
        SetDeviceMoneyQuestion([this](const char* text) {
            asked.emplace_back(text);
            return yes;
        });
        for (const Family& family : kFamilies)
            SetDeviceMoneyHandBack(family.takes, [this](const DeviceMoneyRecord& record) {
                handed_back.push_back(record.number);
                return true;
            });
    }
    void TearDown() override {
        SetDeviceMoneyQuestion({});
        for (const Family& family : kFamilies) SetDeviceMoneyHandBack(family.takes, {});
        ClearBufferedMessages();
    }

    // The money taken for table 21 (whose sale moved on), and the refund of it as the kill left it.
    uint32_t Taken(const Family& family) {
        DeviceMoneyRecord taken;
        taken.transaction = String("TX-7");
        taken.process = 721;
        taken.table = 21;
        taken.method = family.takes == DeviceMoneyKind::CashSale ? 1 : 2;
        taken.amount = 20;
        taken.kind = family.takes;
        taken.device = family.device;
        const uint32_t number = OpenDeviceMoney(taken);
        DeviceMoneyOutcome outcome;
        outcome.answer = DeviceMoneyOutcome::Answer::Approved;
        outcome.taken = 20;
        NoteDeviceMoneyOutcome(number, outcome);
        return number;
    }
    uint32_t Refund(const Family& family, std::optional<uint32_t> gives_back, Kill kill) {
        DeviceMoneyRecord refund;
        refund.transaction = gives_back ? GivingBackTransaction(*gives_back) : String("T1-credit");
        refund.process = 721;
        refund.table = 21;
        refund.method = family.takes == DeviceMoneyKind::CashSale ? 1 : 2;
        refund.amount = 20;
        refund.kind = family.pays;
        refund.device = family.device;
        const uint32_t number = OpenDeviceMoney(refund);
        if (kill == Kill::AfterTheAnswer) {
            DeviceMoneyOutcome outcome;
            outcome.answer = DeviceMoneyOutcome::Answer::Approved;
            outcome.returned = 20;
            NoteDeviceMoneyOutcome(number, outcome);
        }
        return number;
    }
    // Start-up, then the main screen until nothing is left open.
    void Restart() {
        OpenDeviceMoneyTable();
        StartDeviceMoneyRecovery();
        const int phase = StartupPhase;
        StartupPhase = 0;
        // A few more passes once nothing is open, so that the settling step ends itself and is not
        // left timed by this test's clock.
        for (int pass = 0, after = 0; pass < 40 && after < 3; ++pass) {
            clock.AdvanceMs(600);
            RunScheduler(0, true, Restriction::Unrestricted, "test");
            if (OpenDeviceMoneyRecords().empty()) ++after;
        }
        StartupPhase = phase;
    }

    FakeClock clock;
    SiteTables site;
    std::vector<std::string> asked;
    std::vector<uint32_t> handed_back;
    bool yes = false;
};

TEST_F(RefundRestart, ARefundKilledBeforeItsBookingIsSettledOnceWithWhatItGaveBack) {
    struct Case {
        const char* name;
        Kill kill;
        bool yes;  // the operator's answer, when asked
        bool asked;
        DeviceMoneyState refund;   // how the refund ends
        size_t handed_back_again;  // refunds sent after the restart
    };
    const Case cases[] = {
        {"killed after the device's answer", Kill::AfterTheAnswer, false, false, DeviceMoneyState::Booked, 0},
        {"killed before it, the operator says it was made", Kill::BeforeTheAnswer, true, true,
         DeviceMoneyState::Booked, 0},
        {"killed before it, the operator says it was not", Kill::BeforeTheAnswer, false, true,
         DeviceMoneyState::Refused, 1},
    };
    for (const Family& family : kFamilies)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family.name) + ": " + c.name);
            asked.clear();
            handed_back.clear();
            yes = c.yes;
            const uint32_t taken = Taken(family);
            const uint32_t refund = Refund(family, taken, c.kill);
            // The refund's own record holds up no payment of the table; the money it gives back does.
            Mesa table(21, 1, true);
            table.state.is_open = 1;
            table.header.process = 721;
            const std::optional<String> waiting = UnsettledPaymentText(table, PaymentSet{});
            ASSERT_TRUE(waiting);
            EXPECT_EQ(std::string(waiting->View()).find("refund"), std::string::npos) << waiting->CStr();

            Restart();
            ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
            if (c.asked) {
                EXPECT_NE(asked[0].find(family.question), std::string::npos) << asked[0];
                EXPECT_NE(asked[0].find("table 21"), std::string::npos) << asked[0];
            }
            EXPECT_EQ(FindDeviceMoney(refund)->state, c.refund);
            EXPECT_EQ(handed_back.size(), c.handed_back_again) << "one refund of the money, never two";
            EXPECT_EQ(FindDeviceMoney(taken)->state, DeviceMoneyState::HandedBack);
            EXPECT_TRUE(OpenDeviceMoneyRecords().empty());
        }
}

// While the refund's outcome is unknown, its money is not handed back again, however often the
// till restarts; a refund that gives back nothing of ours and was not made is named to the operator.
TEST_F(RefundRestart, NothingIsRefundedTwiceWhileTheFirstRefundIsUnknown) {
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.name);
        handed_back.clear();
        asked.clear();
        const uint32_t taken = Taken(family);
        const uint32_t refund = Refund(family, taken, Kill::BeforeTheAnswer);
        // The operator is not there yet: no question is answered.
        SetDeviceMoneyQuestion([](const char*) {
            ADD_FAILURE() << "not asked yet";
            return false;
        });
        OpenDeviceMoneyTable();
        StartDeviceMoneyRecovery();
        OpenDeviceMoneyTable();
        StartDeviceMoneyRecovery();
        EXPECT_TRUE(handed_back.empty());
        EXPECT_EQ(FindDeviceMoney(refund)->state, DeviceMoneyState::Sent);
        EXPECT_TRUE(FindDeviceMoney(taken)->IsOpen());
        SetDeviceMoneyQuestion([this](const char* text) {
            asked.emplace_back(text);
            return false;
        });
        Restart();
        EXPECT_EQ(handed_back, std::vector<uint32_t>{taken}) << "sent once, after the first was not made";

        const uint32_t credit = Refund(family, std::nullopt, Kill::BeforeTheAnswer);
        Restart();
        const DeviceMoneyRecord told = *FindDeviceMoney(credit);
        EXPECT_EQ(told.state, DeviceMoneyState::Told);
        EXPECT_NE(std::string(told.note.View()).find(family.not_made), std::string::npos) << told.note.CStr();
        EXPECT_NE(std::string(told.note.View()).find("table 21"), std::string::npos) << told.note.CStr();
    }
}

}  // namespace
