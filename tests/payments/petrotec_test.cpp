#include "payments/petrotec/petrotec.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "documents/jobs/print_job.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_table.h"
#include "support/log_capture.h"
#include "support/master_folder.h"
#include "support/site_tables.h"
#include "terminal_rig.h"

namespace {

const FrameRule kRule = M000FrameRule();
std::string F(std::string_view message) { return FrameHex(kRule, message); }
std::string Fixed(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

constexpr const char* kCard = "4761739001010119";
const std::string kStatus = F("M00002G8");
// A ready status reply with the terminal data: header lines at 39, 59, 79, 99, footer at 119.
const std::string kReadyMessage =
    "M000000" + Fixed("", 32) + Fixed("POSTO CENTRAL", 20) + Fixed("AV. DA LIBERDADE", 20) +
    Fixed("LISBOA", 20) + Fixed("TEL 210000000", 20) + Fixed("OBRIGADO", 20) + "501234567" + "000000042";
const std::string kReady = F(kReadyMessage);

// The control number of the request drawn last: the terminal echoes it in its reply.
int drawn_control = 123;
int Drawn(int control) { return drawn_control = control; }
std::string Control() {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", drawn_control);
    return text;
}

std::string PurchaseReply(const char* response, const char* message, char receipt = '0') {
    return std::string("P15101") + receipt + Control() + response + Fixed(message, 16) + "001" + "002" +
           "003" + "20241207143005" + "00001250" + Fixed(kCard, 20) + Fixed("AUT 123456", 20) +
           Fixed("VISA", 20) + "1" + "+" + "00000000" + Fixed("OBRIGADO PELA PREFERENCIA", 255);
}

class PetrotecTest : public ::testing::Test {
  protected:
    void Mount(const char* receipt_mode) {
        DeviceConfig config;
        config.SetString("NAME", "Petrotec");
        config.SetInt("TIME_OUT", 30);
        config.SetString("PRINT_RECEIPT", receipt_mode);
        terminal = &rig.MountChild(std::make_unique<Petrotec>(), config, Petrotec::kTypeId);
        rig.Poll(2);
    }
    std::string Purchase(char mode = '0') {
        return F(*M000PurchaseRequest(mode, Drawn(numbers.Next()), 1250));
    }
    // The purchase of the device's nth request (from 0): it draws a control number for every one.
    static std::string PurchaseAt(int n, char mode = '0') {
        M000ControlNumbers drawn;
        for (int i = 0; i < n; ++i) (void)drawn.Next();
        return F(*M000PurchaseRequest(mode, Drawn(drawn.Next()), 1250));
    }
    void Pay(int id, double value) {
        terminal->HandleCommand(EpayRequest("epay", id, value), true, replies.Callback());
    }

    M000ControlNumbers numbers;
    ReplyRecorder replies;
    DeviceRig rig;
    Petrotec* terminal = nullptr;
};

TEST(PetrotecLink, TextsAmountLinesAndTheReceipt) {
    EXPECT_EQ(F("T001001"), RigHex("\x02T001001\x03") + RigHex(std::string(1, '\x57')));
    EXPECT_EQ(PetrotecAmountLine("00001234"), "              EUR:" + std::string(17, ' ') + "12,34");
    EXPECT_EQ(PetrotecAmountLine("00000005").substr(35), " 0,05");
    EXPECT_EQ(PetrotecAmountLine("12345678").substr(30), "123 456,78");
    EXPECT_EQ(PetrotecAmountLine("00000000").substr(35), " 0,00");
    EXPECT_EQ(std::string(PetrotecErrorText("5").CStr()), "Terminal busy");
    EXPECT_EQ(std::string(PetrotecErrorText("099").CStr()), "Refused by host");
    EXPECT_EQ(std::string(PetrotecStatusText("PAGAM. EFECTUADO").CStr()), "Successful payment");
    EXPECT_EQ(std::string(PetrotecStatusText("                ").CStr()),
              "Last transaction data returned with success");
    EXPECT_EQ(std::string(PetrotecStatusText("XYZ").CStr()), "");
    // A P151 reply has no retailer fields: commissionSignal follows receiptFormat at 121.
    const std::string reply = PurchaseReply("000", "PAGAM. EFECTUADO");
    const CutRecord fields(reply, Petrotec::PurchaseFields());
    EXPECT_EQ(fields.Find("commissionSignal")->offset, 121);
    PrintJob slip = PetrotecPurchaseSlip(fields, kReadyMessage, *M000PurchaseRequest('0', 1, 1250), {});
    const String text = slip.Serialize();
    EXPECT_NE(text.View().find("************0119"), std::string_view::npos);
    EXPECT_EQ(text.View().find("47617390"), std::string_view::npos);
    EXPECT_NE(text.View().find("12,50"), std::string_view::npos);
    EXPECT_NE(text.View().find("POSTO CENTRAL"), std::string_view::npos);
    EXPECT_NE(text.View().find("Signature:"), std::string_view::npos);
}

TEST_F(PetrotecTest, TheFirstPurchaseAsksTheStatusAndTheNextGoesOutAtOnce) {
    LogCapture log(5);
    Mount("0");
    Pay(7, 12.50);
    ASSERT_TRUE(Play(rig, {
                              {kStatus, "06"},
                              {"", kReady},
                              {"06" + Purchase(), "06"},
                              {"", F(PurchaseReply("000", "PAGAM. EFECTUADO"))},
                              {"06", ""},
                          }));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
    EXPECT_EQ(replies.replies[0].reason, "Successful payment");
    Pay(8, 12.50);
    ASSERT_TRUE(Play(rig, {{Purchase(), "06"}, {"", F(PurchaseReply("000", "", '1'))}, {"06", ""}}));
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[1].reply, 1);
    EXPECT_EQ(replies.replies[1].reason, "Last transaction data returned with success");
    EXPECT_TRUE(LogHidesCard(log.Finish(), kCard));
}

TEST_F(PetrotecTest, RefusalsAndLinkFailuresAnswerOnceWithTheTerminalsText) {
    Mount("0");
    struct Case {
        const char* name;
        std::vector<Step> script;
        const char* reason;
    };
    // Every case but the accepted status keeps the terminal unready, so each starts with the status.
    const std::vector<Case> cases = {
        {"status refused", {{kStatus, "06"}, {"", F("M000005")}, {"06", ""}}, "Terminal busy"},
        {"terminal error", {{kStatus, "06"}, {"", F("8")}, {"06", ""}}, "Pinpad error"},
        {"three NAKs", {{kStatus, "15"}, {kStatus, "15"}, {kStatus, "15", 10}}, "Terminal Period Close"},
        {"silence",
         {{kStatus, "", 4010}, {kStatus, "", 4010}, {kStatus, "", 4010}},
         "Terminal is not responding"},
        {"status never answered", {{kStatus, "06", 30010}}, "Communication Timeout"},
        {"declined",
         {{kStatus, "06"},
          {"", kReady},
          {"06" + PurchaseAt(5), "06"},
          {"", F(PurchaseReply("009", "CARTAO RECUSADO"))},
          {"06", ""}},
         "Card error"},
        {"cancelled on the terminal",
         {{PurchaseAt(6), "06"}, {"", F(PurchaseReply("006", ""))}, {"06", ""}},
         "Cancelled by the operator, client or POS"},
    };
    int id = 1;
    QuestionAnswer answer(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies.replies.clear();
        Pay(id++, 12.50);
        ASSERT_TRUE(Play(rig, c.script));
        rig.Advance(100);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, 0);
        EXPECT_FALSE(replies.replies[0].has_paid);
        EXPECT_EQ(replies.replies[0].reason, c.reason);
        EXPECT_FALSE(terminal->IsBusy());
        EXPECT_EQ(rig.TakeSent(), "");
    }
    EXPECT_TRUE(answer.questions.empty());
}

TEST_F(PetrotecTest, ReceiptsLeftToTheTerminalSkipTheStatusAndOtherRepliesAreIgnored) {
    Mount("1");
    Pay(1, 12.50);
    // A period reply and a letters-only message while the purchase waits: the first is acknowledged
    // and ignored, the second neither acknowledged nor refused.
    ASSERT_TRUE(Play(rig, {
                              {Purchase('1'), "06"},
                              {"", F("T001000000ACCEPTED")},
                              {"06", F("ABC")},
                              {"", F(PurchaseReply("000", "PAGAM. EFECTUADO", '1'))},
                              {"06", ""},
                          }));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
}

TEST_F(PetrotecTest, PeriodClosesAndSilenceAfterThePurchase) {
    Mount("1");
    terminal->HandleCommand(NewEpayCommand("epay_close", 1), true, replies.Callback());
    ASSERT_TRUE(Play(rig, {{F("T001001"), "06"}, {"", F("T001000000ACCEPTED")}, {"06", ""}}));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
    // The control message 3 closes and reopens; busy meanwhile.
    const uint8_t close_open = 3;
    EXPECT_EQ(terminal->Control({&close_open, 1}), 0);
    EXPECT_EQ(terminal->Control({&close_open, 1}), 5);
    ASSERT_TRUE(Play(rig, {{F("T001002"), "06"}, {"", F("T001000000ACCEPTED")}, {"06", ""}}));
    EXPECT_FALSE(terminal->IsBusy());
    QuestionAnswer answer(true);
    Pay(2, 12.50);
    ASSERT_TRUE(Play(rig, {{Purchase('1'), "06", 30100}}));
    ASSERT_EQ(answer.questions.size(), 1u);
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[1].reply, 1);
    EXPECT_DOUBLE_EQ(replies.replies[1].paid, 12.5);
    EXPECT_EQ(replies.replies[1].reason, "Communication Timeout");
}

// After a restart, with the site's device-money records.
class PetrotecRestartTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        OpenDeviceMoneySite(site);
        DeviceConfig config;
        config.SetString("NAME", "Petrotec");
        config.SetInt("TIME_OUT", 30);
        terminal = &rig.MountChild(std::make_unique<Petrotec>(), config, Petrotec::kTypeId);
        rig.Poll(2);
    }
    // The record of a 12.50 payment sent with control number 123.
    uint32_t OpenRecord() {
        const uint32_t number = OpenDeviceMoney(PaymentRecord(*terminal));
        NoteDeviceReference(terminal->InstanceId(), "123");
        return number;
    }
    static std::vector<std::string> Errors() { return TakeBufferedTexts(BufferedMessage::Kind::Error); }

    SiteTables site;
    DeviceRig rig;
    Petrotec* terminal = nullptr;
};

TEST_F(PetrotecRestartTest, AReplyLeftOnTheLineSettlesTheUnsettledPaymentItBelongsTo) {
    struct Case {
        const char* name;
        int control;  // in the reply
        const char* result;
        DeviceMoneyOutcome::Answer answer;
        double taken;
        bool told;  // the operator hears of a reply that belongs to no payment
    };
    const Case cases[] = {
        {"approved", 123, "000", DeviceMoneyOutcome::Answer::Approved, 12.5, false},
        {"refused", 123, "005", DeviceMoneyOutcome::Answer::Refused, 0, false},
        {"another request's approval", 77, "000", DeviceMoneyOutcome::Answer::Unknown, 0, true},
        {"nothing", -1, "", DeviceMoneyOutcome::Answer::Unknown, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearBufferedMessages();
        const std::optional<DeviceMoneyRecord> record = FindDeviceMoney(OpenRecord());
        ASSERT_TRUE(record);
        std::vector<DeviceMoneyOutcome> told;
        ASSERT_TRUE(
            terminal->SettleDeviceMoney(*record, [&](const DeviceMoneyOutcome& o) { told.push_back(o); }));
        EXPECT_TRUE(terminal->IsBusy());
        std::string left;
        if (c.control >= 0) {
            Drawn(c.control);
            left = F(PurchaseReply(c.result, "PAGAM. EFECTUADO"));
        }
        // The reply is taken (ACK after the link's pause), never refused with NAK.
        ASSERT_TRUE(rig.Play({{"", left, 100}, {left.empty() ? "" : "06", "", 16000}}));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].answer, c.answer);
        EXPECT_DOUBLE_EQ(told[0].taken, c.taken);
        EXPECT_FALSE(terminal->IsBusy());
        const std::vector<std::string> errors = Errors();
        ASSERT_EQ(errors.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_NE(errors[0].find("no payment awaits: approved, 12.50 (control 077)"), std::string::npos);
        }
        CloseDeviceMoney(record->number, DeviceMoneyState::Told);
    }
    // Once nothing is listening, the open record takes its approval all the same.
    const uint32_t number = OpenRecord();
    Drawn(123);
    ASSERT_TRUE(rig.Play({{"", F(PurchaseReply("000", "PAGAM. EFECTUADO")), 100}, {"06", ""}}));
    EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Approved);
    EXPECT_DOUBLE_EQ(FindDeviceMoney(number)->taken, 12.5);
    HandBackForAMovedTable(rig.clock, number);
    // A status reply outside an operation is still refused.
    ASSERT_TRUE(rig.Play({{"", kReady, 100}, {"15", ""}}));
}

// "No" to the time-out question gives the payment up; the terminal's approval that still comes,
// alone or in the middle of the next purchase, is recorded on it before it is acknowledged.
TEST_F(PetrotecRestartTest, AnApprovalAfterTheOperatorGaveUpIsRecordedOnThatPayment) {
    M000ControlNumbers numbers;
    ReplyRecorder replies;
    QuestionAnswer answer(false);
    const auto pay = [&](int id) {
        DeviceMoneyRecord record;
        record.transaction = String::Format("TX-%d", id);
        record.table = 3;
        record.amount = 12.5;
        record.device = terminal->InstanceId();
        const uint32_t number = OpenDeviceMoney(record);
        terminal->HandleCommand(EpayRequest("epay", id, 12.5), true, replies.Callback());
        return number;
    };
    const auto purchase = [&] { return F(*M000PurchaseRequest('1', Drawn(numbers.Next()), 1250)); };

    for (const bool amid_next : {false, true}) {
        SCOPED_TRACE(amid_next ? "amid the next purchase" : "alone");
        ClearBufferedMessages();
        replies.replies.clear();
        const uint32_t given_up = pay(1);
        ASSERT_TRUE(Play(rig, {{purchase(), "06", 30100}}));
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, 0);
        const DeviceMoneyRecord record = *FindDeviceMoney(given_up);
        EXPECT_EQ(record.state, DeviceMoneyState::GivenUp);
        EXPECT_EQ(record.reference, String(Control()));
        const std::string late = F(PurchaseReply("000", "PAGAM. EFECTUADO"));

        if (!amid_next) {
            ASSERT_TRUE(rig.Play({{"", late, 100}, {"06", ""}}));
        } else {
            const uint32_t next = pay(2);
            const std::string next_purchase = purchase();
            const std::string own = F(PurchaseReply("000", "PAGAM. EFECTUADO", '1'));
            ASSERT_TRUE(rig.Play({{next_purchase, "06"}, {"", late}, {"06", own}, {"06", ""}}));
            ASSERT_EQ(replies.replies.size(), 2u);
            EXPECT_EQ(replies.replies[1].reply, 1);
            EXPECT_EQ(FindDeviceMoney(next)->state, DeviceMoneyState::Approved);
            CloseDeviceMoney(next, DeviceMoneyState::Booked);
        }
        EXPECT_EQ(FindDeviceMoney(given_up)->state, DeviceMoneyState::Approved);
        EXPECT_DOUBLE_EQ(FindDeviceMoney(given_up)->taken, 12.5);
        EXPECT_EQ(Errors(), std::vector<std::string>{}) << "a late answer that found its payment is no stray";
        HandBackForAMovedTable(rig.clock, given_up);
    }
}

}  // namespace
