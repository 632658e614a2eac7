#include "payments/pararede/para_rede.h"

#include <gtest/gtest.h>

#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "payments/terminal/dle_link.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_table.h"
#include "support/log_capture.h"
#include "support/master_folder.h"
#include "support/site_tables.h"
#include "terminal_rig.h"

namespace {

const FrameRule kRule = DleFrameRule();

std::string F(std::string_view payload) { return FrameHex(kRule, payload); }

class ParaRedeTest : public ::testing::Test {
  protected:
    ParaRedeTest() {
        DeviceConfig config;
        config.SetString("NAME", "ParaRede");
        config.SetInt("TIME_OUT", 30);
        terminal = &rig.MountChild(std::make_unique<ParaRede>(), config, ParaRede::kTypeId);
        rig.Poll(2);
    }
    void Pay(int id, double value) {
        terminal->HandleCommand(EpayRequest("epay", id, value), true, replies.Callback());
    }

    ReplyRecorder replies;  // outlives the rig, whose closing may still answer
    DeviceRig rig;
    ParaRede* terminal = nullptr;
};

// The status answer "M001" with result 000 and state 1 at offset 25.
const std::string kReady = F(std::string("M00101000") + "EM SERVI\xC3\x87O     " + "1");
constexpr const char* kCard = "4761739001010119";
const std::string kPaid = F("C00001000PAGAM. EFECTUADO");
// A purchase answer with the card number in the bytes after its text, which the till does not read.
const std::string kPaidWithCard = F(std::string("C00001000PAGAM. EFECTUADO") + kCard);

TEST_F(ParaRedeTest, AStatusQueryThenThePurchasePaysTheAmountAsked) {
    LogCapture log(5);
    Pay(7, 12.50);
    ASSERT_TRUE(rig.Play({
        {F("M00101P7"), "06"},
        {"", kReady},
        {"06" + F("C000010000125001"), "06"},  // our ACK after the link's pause, then the purchase
        {"", kPaidWithCard},
        {"06", ""},
    }));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 7);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
    EXPECT_EQ(replies.replies[0].reason, "Successful payment");
    EXPECT_TRUE(LogHidesCard(log.Finish(), kCard));
    // The terminal reported itself ready: the next purchase goes out without a status query.
    Pay(8, 1.00);
    ASSERT_TRUE(rig.Play({{F("C000010000010001"), ""}}));
}

TEST_F(ParaRedeTest, RefusalsAndLinkFailuresAnswerOnceWithTheirText) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        const char* reason;
    };
    const std::string refused = F("C00001004                ");
    const Case cases[] = {
        {"refused by the terminal",
         {{F("M00101P7"), "06"},
          {"", kReady},
          {"06" + F("C000010000125001"), "06"},
          {"", refused},
          {"06", ""}},
         "Terminal busy"},
        {"three NAKs",
         {{F("M00101P7"), "15"}, {F("M00101P7"), "15"}, {F("M00101P7"), "15", 10}},
         "Terminal Period Close"},
        {"silence",
         {{F("M00101P7"), "", 4100}, {F("M00101P7"), "", 4100}, {F("M00101P7"), "", 4100}},
         "Terminal is not responding"},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies.replies.clear();
        Pay(id++, 12.50);
        ASSERT_TRUE(Play(rig, c.script));
        rig.Advance(100);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, 0);
        EXPECT_EQ(replies.replies[0].reason, c.reason);
        EXPECT_FALSE(terminal->IsBusy());
    }
}

TEST_F(ParaRedeTest, ARequestDuringAPaymentIsBusyAndThePaymentKeepsItsOwnAnswer) {
    Pay(1, 12.50);
    ASSERT_TRUE(rig.Play({{F("M00101P7"), "06"}, {"", kReady}, {"06" + F("C000010000125001"), "06"}}));
    Pay(2, 3.00);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 2);
    EXPECT_EQ(replies.replies[0].reason, "Terminal busy. Try again later");
    ASSERT_TRUE(rig.Play({{"", kPaid}, {"06", ""}}));
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[1].id, 1);
    EXPECT_EQ(replies.replies[1].reply, 1);
}

TEST_F(ParaRedeTest, SilenceAfterThePurchaseWasTakenAsksTheOperator) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        QuestionAnswer answer(yes);
        replies.replies.clear();
        Pay(yes ? 11 : 10, 12.50);
        // After "No" the retry reaches the terminal once: nothing stale is left to send.
        ASSERT_TRUE(rig.Play({{yes ? F("C000010000125001") : F("M00101P7"), "06"}}));
        if (!yes) {
            ASSERT_TRUE(rig.Play({{"", kReady}, {"06" + F("C000010000125001"), "06"}}));
        }
        rig.Advance(31000);
        ASSERT_EQ(answer.questions.size(), 1u);
        EXPECT_EQ(answer.questions[0], "Communication Timeout. Do you want to close table?");
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, yes ? 1 : 0);
        EXPECT_EQ(replies.replies[0].reason, "Communication Timeout");
        EXPECT_EQ(rig.TakeSent(), "");
    }
}

TEST_F(ParaRedeTest, EveryRequestForTheTerminalGetsOneAnswerAndOthersNone) {
    // An amount that does not fit the eight digits, a command the terminal does not run, and a name
    // outside its table are answered at once; a day-close notice and another endpoint's document not.
    Pay(1, -5.00);
    Pay(2, 1000000.00);
    terminal->HandleCommand(NewEpayCommand("query", 3), true, replies.Callback());
    terminal->HandleCommand(NewEpayCommand("epay_open", 4), true, replies.Callback());
    XmlNode notice = EpayRequest("epay", 5, 1.0);
    notice.Find("data")->AddText(String("event"), "DAY_CLOSE");
    terminal->HandleCommand(notice, true, replies.Callback());
    XmlNode other = EpayRequest("epay", 6, 1.0);
    (void)other.SetTextAt("header.to", "fiscal");
    terminal->HandleCommand(other, true, replies.Callback());
    ASSERT_EQ(replies.replies.size(), 4u);
    for (const RecordedReply& reply : replies.replies) EXPECT_EQ(reply.reply, 0);
    EXPECT_EQ(replies.replies[0].reason, "Invalid ammount");
    EXPECT_EQ(replies.replies[3].id, 4);
    rig.Advance(100);
    EXPECT_EQ(rig.TakeSent(), "");
}

// After a restart, with the site's device-money records.
class ParaRedeRestartTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        OpenDeviceMoneySite(site);
        DeviceConfig config;
        config.SetString("NAME", "ParaRede");
        config.SetInt("TIME_OUT", 30);
        terminal = &rig.MountChild(std::make_unique<ParaRede>(), config, ParaRede::kTypeId);
        rig.Poll(2);
    }
    uint32_t OpenRecord() { return OpenDeviceMoney(PaymentRecord(*terminal)); }
    static std::vector<std::string> Errors() { return TakeBufferedTexts(); }

    SiteTables site;
    DeviceRig rig;
    ParaRede* terminal = nullptr;
};

TEST_F(ParaRedeRestartTest, AnAnswerLeftOnTheLineSettlesTheUnsettledPayment) {
    struct Case {
        const char* name;
        std::string left;  // what the terminal still sends
        DeviceMoneyOutcome::Answer answer;
        double taken;
        const char* ack;
    };
    const Case cases[] = {
        {"approved", kPaid, DeviceMoneyOutcome::Answer::Approved, 12.5, "06"},
        {"refused", F("C00001005                "), DeviceMoneyOutcome::Answer::Refused, 0, "06"},
        {"nothing", "", DeviceMoneyOutcome::Answer::Unknown, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DeviceMoneyRecord> record = FindDeviceMoney(OpenRecord());
        ASSERT_TRUE(record);
        std::vector<DeviceMoneyOutcome> told;
        ASSERT_TRUE(
            terminal->SettleDeviceMoney(*record, [&](const DeviceMoneyOutcome& o) { told.push_back(o); }));
        EXPECT_TRUE(terminal->IsBusy());
        // The answer is taken (ACK after the link's pause), never refused with NAK.
        ASSERT_TRUE(rig.Play({{"", c.left, 100}, {c.ack, "", 16000}}));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].answer, c.answer);
        EXPECT_DOUBLE_EQ(told[0].taken, c.taken);
        EXPECT_FALSE(terminal->IsBusy());
        CloseDeviceMoney(record->number, DeviceMoneyState::Told);
    }
}

TEST_F(ParaRedeRestartTest, AnAnswerThatComesLaterIsRecordedOrTold) {
    // Before the recovery asks, or once it gave up listening: the open record takes the approval.
    const uint32_t number = OpenRecord();
    ASSERT_TRUE(rig.Play({{"", kPaid, 100}, {"06", ""}}));
    EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Approved);
    EXPECT_DOUBLE_EQ(FindDeviceMoney(number)->taken, 12.5);
    HandBackForAMovedTable(rig.clock, number);
    (void)Errors();
    // Without a record the approval is taken all the same, and the operator hears of it.
    ASSERT_TRUE(rig.Play({{"", kPaid, 100}, {"06", ""}}));
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("answered a purchase that no payment awaits: approved"), std::string::npos);
    // Any other message outside an answer is still refused.
    ASSERT_TRUE(rig.Play({{"", kReady, 100}, {"15", ""}}));
}

}  // namespace
