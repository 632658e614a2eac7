/*
 * Plays scripted exchanges against a Unicre card terminal device and checks both the bytes it
 * sends and the replies the till gets back. The helpers build frames as hex text, a fixture mounts
 * the device on a rig, and a test then starts a command, plays the steps and reads the recorded
 * replies. The tests draw control numbers from a sequence of their own that runs in step with the
 * device's, so a number has to be drawn once for each request the device sends, in the same order.
 * Replies built afterwards echo the number drawn last.
 */
#include "payments/unicre/unicre.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "payments/unicre/unicre_slips.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_table.h"
#include "support/log_capture.h"
#include "support/master_folder.h"
#include "support/site_tables.h"
#include "terminal_rig.h"

namespace {

const FrameRule kRule = M000FrameRule();
std::string F(std::string_view message) { return FrameHex(kRule, message); }
// Pads with spaces or cuts, so the result is exactly the width asked for. Reply fields are found
// by offset alone, and a text one character too long would shift every field behind it.
std::string Fixed(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

constexpr const char* kCard = "4761739001010119";
const std::string kStatus = F("M00002G8");
// The three digits after M000 are the status code. With 000 the device goes on to its request;
// 005, used further down, ends the operation instead.
const std::string kReady = F("M000000TERMINAL READY  ");

// A purchase reply "P151" with this response code and operator message; receipt code 0 (the till
// prints).
// The control number of the request drawn last: the terminal echoes it in its reply.
int drawn_control = 123;
// Stores the number and returns it, so it can wrap the drawing inside the request that is being
// built. The elements of a braced list are evaluated from left to right, so a Purchase() in an
// earlier step sets the number that the reply in a later step echoes.
int Drawn(int control) { return drawn_control = control; }
std::string Control() {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", drawn_control);
    return text;
}

// The head takes 13 characters: P15100, the receipt code at offset 6, the control number at 7 to 9
// and the response at 10 to 12. The amount is fixed at 000000001250 cents, 12.50, whatever was
// asked for, and the closing 26 blanks stand for an empty signature line.
std::string PurchaseReply(const char* response, const char* message, char receipt = '0') {
    return std::string("P15100") + receipt + Control() + response + Fixed(message, 16) +
           Fixed("CAFE CENTRAL", 24) + Fixed("RUA AUGUSTA 1", 24) + Fixed("000000012345678", 15) +
           Fixed("000000000087654", 15) + "241207143005" + kCard + Fixed("VISA", 16) +
           Fixed("MARIA SILVA", 26) + "2512" + "004711" + "000123456789" + "A1B2C3" + "000000001250" +
           std::string(26, ' ');
}

class UnicreTest : public ::testing::Test {
  protected:
    // TIME_OUT counts seconds: the steps that are meant to outlast it wait 30010 or 30100 ms.
    UnicreTest() {
        DeviceConfig config;
        config.SetString("NAME", "Ingenico Unicre");
        config.SetInt("TIME_OUT", 30);
        config.SetString("PRINT_RECEIPT", "1");
        terminal = &rig.MountChild(std::make_unique<Unicre>(), config, Unicre::kTypeId);
        rig.Poll(2);
    }
    // The purchase the terminal is sent for 12.50: the device draws its control numbers in order.
    std::string Purchase() { return F(*M000PurchaseRequest('1', Drawn(numbers.Next()), 1250)); }
    // Only starts the payment. The answer reaches the recorder while the script plays, except for
    // a request refused at once, which is answered before this returns.
    void Pay(int id, double value) {
        terminal->HandleCommand(EpayRequest("epay", id, value), true, replies.Callback());
    }

    // Mirrors the device's own sequence. A request that is sent without a draw here, or a draw
    // without a request, makes the later expected frames differ.
    M000ControlNumbers numbers;
    // Declared before the rig and so destroyed after it: the device that was given the callback
    // goes first.
    ReplyRecorder replies;
    DeviceRig rig;
    // Points at the device owned by the rig.
    Unicre* terminal = nullptr;
};

TEST(UnicreLink, RequestsCutRepliesAndReasons) {
    // A frame is 02, the text, 03 and a check byte, which is the exclusive or of the text and the
    // 03. The text M00002G8 folds to 00, so the check is 03 as well.
    EXPECT_EQ(F("M00002G8"),
              "024d30303030324738"
              "0303");
    // Control number 123 stands at offset 7, and the 1234 cents close the text as eight digits,
    // 00001234.
    EXPECT_EQ(F(*M000PurchaseRequest('1', 123, 1234)), RigHex("\x02P05100112302978200001234\x03") + "64");
    // A chip reply carries its three fields; a plain one puts issuerName at 135 and totalAmount at 205.
    const std::string plain = PurchaseReply("000", "");
    const CutRecord fields(plain, Unicre::PurchaseFields());
    // The widths in front add up to it: 13 for the head, 16 for the message, 24 + 24 + 15 + 15 for
    // the merchant's fields, 12 for the date and time and 16 for the card.
    EXPECT_EQ(fields.Find("issuerName")->offset, 135);
    // Another 70 characters on: 16 + 26 + 4 + 6 + 12 + 6.
    EXPECT_EQ(fields.Find("totalAmount")->offset, 205);
    EXPECT_FALSE(fields.Has("signatureLine"));  // blanks: no signature line
    // Field names are found whatever their case; the same field is called cardNumber in the
    // masking test.
    EXPECT_EQ(fields.Text("CARDNUMBER"), kCard);
    EXPECT_EQ(fields.Number("cardExpiredDate"), 2512);
    struct Case {
        int code;
        const char* message;
        const char* reason;
    };
    // For code 9 the number at the end of the message picks the reason: 116 has a text of its own,
    // 777 falls back to the host's refusal. Code 8 goes by the message too, while code 42 gives
    // the unknown error in spite of its text.
    const Case cases[] = {
        {9, "DECLINED     116", "Insufficient funds"}, {9, "DECLINED     777", "Refused by Host"},
        {8, "CONNECTION ERROR", "Connection Error"},   {8, "CONNECTION ER 22", "CONNECTION ERROR"},
        {42, "ANYTHING        ", "Unknown error"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(UnicreReasonText(c.code, c.message).CStr()), c.reason);
    // The refund's date and time: the year is the last two digits of the date's year.
    EXPECT_EQ(UnicreRefundData(12.5, 4711, 815, "07/03/2024", "14:05:09"),
              "00001250004711000815240307140509");
    // The data above is 1250 cents in eight digits, 4711 and 815 in six digits each, then 240307
    // and 140509, year first. A zero amount gives no data at all instead of a row of zeros.
    EXPECT_EQ(UnicreRefundData(0, 1, 1, "07/03/2024", "14:05:09"), std::nullopt);
}

TEST(UnicreLink, TheReceiptShowsOnlyTheLastFourCardDigits) {
    const std::string reply = PurchaseReply("000", "");
    PrintJob slip = UnicrePurchaseSlip(CutRecord(reply, Unicre::PurchaseFields()));
    const String text = slip.Serialize();
    EXPECT_NE(text.View().find("************0119"), std::string_view::npos);
    // The stars alone would not prove it, since the full number could still be printed elsewhere
    // on the slip.
    EXPECT_EQ(text.View().find("47617390"), std::string_view::npos);
    EXPECT_NE(text.View().find("TOTAL             12.50"), std::string_view::npos);
    // The log form of the reply hides the number, the holder and the expiry.
    const char* card[] = {"cardNumber"};
    // Two degrees of masking: the card field keeps its last four digits, while these fields are
    // hidden whole.
    const char* hidden[] = {"cardholderName", "cardExpiredDate"};
    const std::string logged = MaskedMessage(reply, CutRecord(reply, Unicre::PurchaseFields()), card, hidden);
    EXPECT_EQ(logged.find(kCard), std::string::npos);
    EXPECT_NE(logged.find("************0119"), std::string::npos);
    EXPECT_EQ(logged.find("MARIA"), std::string::npos);
    // Masking replaces character by character, so the offsets of the other fields still hold in
    // the logged text.
    EXPECT_EQ(logged.size(), reply.size());
}

TEST_F(UnicreTest, TheStatusThenThePurchasePaysTheAmountAsked) {
    Pay(7, 12.50);
    // A step gives the bytes the device must have sent, then the terminal's answer, and optionally
    // the milliseconds that pass afterwards. 06 is an acknowledgement and 15 a refusal. The 06 in
    // front of the purchase acknowledges the ready frame and goes out together with the request.
    ASSERT_TRUE(Play(rig, {
                              {kStatus, "06"},
                              {"", kReady},
                              {"06" + Purchase(), "06"},
                              {"", F(PurchaseReply("000", "APROVADO"))},
                              {"06", ""},
                          }));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 7);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
    EXPECT_EQ(replies.replies[0].reason, "Operation process successfully");
    EXPECT_FALSE(terminal->IsBusy());
}

TEST_F(UnicreTest, RefusalsAndLinkFailuresAnswerOnceWithTheTerminalsText) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        const char* reason;
    };
    // The purchase goes out only after a ready status, so the last five scripts never contain it.
    // An unacknowledged status is repeated after about 4 seconds and given up after the third try,
    // some 12 seconds in. Once it is acknowledged the device waits for the full 30 seconds of
    // TIME_OUT.
    const std::vector<Case> cases = {
        {"declined",
         {{kStatus, "06"},
          {"", kReady},
          {"06" + Purchase(), "06"},
          {"", F(PurchaseReply("009", "DECLINED     116"))},
          {"06", ""}},
         "Insufficient funds"},
        {"cancelled on the terminal",
         {{kStatus, "06"},
          {"", kReady},
          {"06" + Purchase(), "06"},
          {"", F(PurchaseReply("006", ""))},
          {"06", ""}},
         "Cancelled by the operator or client"},
        {"status refused",
         {{kStatus, "06"}, {"", F("M000005TERMINAL BUSY   ")}, {"06", ""}},
         "Terminal busy"},
        {"terminal error",
         {{kStatus, "06"}, {"", F("X999004NOT OPEN        ")}, {"06", ""}},
         "Not open M000"},
        {"three NAKs", {{kStatus, "15"}, {kStatus, "15"}, {kStatus, "15", 10}}, "Terminal Period Close"},
        {"silence",
         {{kStatus, "", 4010}, {kStatus, "", 4010}, {kStatus, "", 4010}},
         "Terminal is not responding"},
        {"status never answered", {{kStatus, "06", 30010}}, "Communication Timeout"},
    };
    int id = 1;
    // Armed to answer yes, so a question asked by mistake would turn a refusal into a payment.
    // None is due here: the purchase was either never sent or clearly answered.
    QuestionAnswer answer(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies.replies.clear();
        Pay(id++, 12.50);
        ASSERT_TRUE(Play(rig, c.script));
        // Gives a second answer or a stray resend the time to show up before the counts are
        // checked.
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

TEST_F(UnicreTest, AReplyWithABadCheckIsRefusedAsAnLcrErrorAndItsRepeatPays) {
    LogCapture log(5);
    Pay(3, 12.50);
    // Drawn before the reply is built, because the reply has to echo this purchase's number.
    const std::string purchase = Purchase();
    const std::string reply = F(PurchaseReply("000", "APROVADO"));
    // The same frame with its check byte spoiled.
    std::string spoiled = reply;
    // The last two hex digits are the check byte. It becomes 00, or 01 if it was 00 already, so
    // the spoiled frame differs from the good one whatever the check was.
    spoiled.replace(spoiled.size() - 2, 2, reply.substr(reply.size() - 2) == "00" ? "01" : "00");
    ASSERT_TRUE(Play(rig, {
                              {kStatus, "06"},
                              {"", kReady},
                              {"06" + purchase, "06"},
                              {"", spoiled},
                              {"15", reply},
                              {"06", ""},
                          }));
    const std::string out = log.Finish();
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_NE(out.find("LCR error --> NAK"), std::string::npos) << out;
    EXPECT_NE(out.find("<-- ACK"), std::string::npos);
    EXPECT_NE(out.find("--> ACK"), std::string::npos);
}

// The first approval is built before Purchase() draws, so it carries an older number, and it
// arrives before any purchase has been sent. Each foreign frame gets its 06, and the device goes
// on waiting.
TEST_F(UnicreTest, AReplyToAnotherRequestIsAcknowledgedAndIgnored) {
    Pay(1, 12.50);
    // A repeated purchase reply during the status step, and a reconciliation reply while the purchase
    // waits, pay nothing; the purchase's own refusal decides.
    ASSERT_TRUE(Play(rig, {
                              {kStatus, "06"},
                              {"", F(PurchaseReply("000", "APROVADO"))},
                              {"06", kReady},
                              {"06" + Purchase(), "06"},
                              {"", F("P00100012300000000000000000000")},
                              {"06", F("M001000AGUARDE CARTAO")},
                              {"06", F(PurchaseReply("009", "DECLINED     116"))},
                              {"06", ""},
                          }));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 0);
    EXPECT_EQ(replies.replies[0].reason, "Insufficient funds");
}

TEST_F(UnicreTest, RepliesOfAnotherKindOrRequestPayNothingAndAreTold) {
    LogCapture log(5);
    struct Case {
        const char* name;
        int control_offset;  // from the purchase's own control number
        bool refund;
        const char* told;
    };
    // The first row keeps the purchase's own control number, so only the kind of message gives it
    // away. The second keeps the kind and moves the number on by one.
    const Case cases[] = {
        {"a refund reply", 0, true, "a refund reply: money may have gone back to a card"},
        {"another purchase's reply", 1, false, "a purchase reply"},
    };
    int id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies.replies.clear();
        // The message queue outlives a round of the loop, and the check for exactly one message
        // below needs it empty at the start.
        ClearBufferedMessages();
        Pay(id++, 12.50);
        const std::string purchase = Purchase();
        const int own = drawn_control;
        // The stray frame is built while the shifted number is in place: with 7 drawn and an
        // offset of 1 it echoes 8. The remainder keeps the number within three digits. The own
        // number is put back afterwards, for the real reply has to match it.
        drawn_control = (own + c.control_offset) % 999;
        const std::string stray =
            c.refund ? F("P16100" + std::string("0") + Control() + "000" + Fixed("DEVOLUCAO", 16))
                     : F(PurchaseReply("000", "APROVADO"));
        drawn_control = own;
        ASSERT_TRUE(Play(
            rig, {{kStatus, "06"}, {"", kReady}, {"06" + purchase, "06"}, {"", stray}, {"06", "", 1000}}));
        EXPECT_TRUE(replies.replies.empty());
        // One second after the stray frame the purchase is still open, so the real approval can
        // still pay it.
        EXPECT_TRUE(terminal->IsBusy());
        ASSERT_EQ(BufferedMessageCount(), 1u);
        EXPECT_NE(std::string(TakeBufferedMessage()->text.CStr()).find(c.told), std::string::npos);
        ASSERT_TRUE(Play(rig, {{"", F(PurchaseReply("000", "APROVADO"))}, {"06", ""}}));
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, 1);
    }
    // A reply the driver does not know, with the card number in it, is logged masked too.
    replies.replies.clear();
    Pay(40, 12.50);
    const std::string purchase = Purchase();
    ASSERT_TRUE(Play(rig, {{kStatus, "06"},
                           {"", kReady},
                           {"06" + purchase, "06"},
                           {"", F("P101000" + Control() + "000" + kCard + "2512")},
                           {"06", ""}}));
    // This frame carries the purchase's own number, and unlike the strays above it ends the
    // purchase, as a refusal.
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 0);
    EXPECT_TRUE(LogHidesCard(log.Finish(), kCard));
}

TEST_F(UnicreTest, AfterARestartTheLastReceiptIsAskedForAndTheOperatorJudges) {
    DeviceMoneyRecord record;
    record.amount = 12.5;
    std::vector<DeviceMoneyOutcome> told;
    // True means that the device took the question on; the outcome comes through the callback once
    // the script has played.
    ASSERT_TRUE(terminal->SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { told.push_back(o); }));
    const std::string last = F(M000RequestHead("P099", '1', Drawn(numbers.Next())).substr(0, 12));
    // The purchase is never sent again; the last receipt is asked for, and its answer decides nothing.
    ASSERT_TRUE(Play(rig, {{kStatus, "06"},
                           {"", kReady},
                           {"06" + last, "06"},
                           {"", F("P099001" + Control() + "000" + Fixed("", 16))},
                           {"06", ""}}));
    ASSERT_EQ(told.size(), 1u);
    // Even a last receipt with response 000 leaves the outcome unknown, because it is not taken as
    // proof that this payment went through.
    EXPECT_EQ(told[0].answer, DeviceMoneyOutcome::Answer::Unknown);
    EXPECT_TRUE(replies.replies.empty());
    EXPECT_FALSE(terminal->IsBusy());
}

TEST_F(UnicreTest, SilenceAfterThePurchaseWasTakenAsksTheOperator) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        QuestionAnswer answer(yes);
        replies.replies.clear();
        Pay(yes ? 11 : 10, 12.50);
        // The terminal acknowledged the purchase and then stayed silent past the 30 seconds, so
        // the card may have been charged. That is why the operator is asked here, while a time-out
        // in the status step is simply refused.
        ASSERT_TRUE(Play(rig, {{kStatus, "06"}, {"", kReady}, {"06" + Purchase(), "06", 30100}}));
        ASSERT_EQ(answer.questions.size(), 1u);
        EXPECT_EQ(answer.questions[0], "Communication Timeout. Do you want to close table?");
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, yes ? 1 : 0);
        EXPECT_EQ(replies.replies[0].reason, "Communication Timeout");
        // The purchase is not sent again after either answer, which could charge the card twice.
        EXPECT_EQ(rig.TakeSent(), "");
    }
}

TEST_F(UnicreTest, TheDayCloseRunsTheReconciliation) {
    terminal->HandleCommand(NewEpayCommand("epay_close", 4), true, replies.Callback());
    const std::string reconciliation = F(M000RequestHead("P001", '1', Drawn(numbers.Next())));
    ASSERT_TRUE(Play(rig, {
                              {kStatus, "06"},
                              {"", kReady},
                              {"06" + reconciliation, "06"},
                              {"", F("P001001" + Control() + "000" + Fixed("FECHO EFECTUADO", 16))},
                              {"06", ""},
                          }));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 4);
    EXPECT_EQ(replies.replies[0].reply, 1);
    // A day close succeeds without an amount, so the reply must not claim one.
    EXPECT_FALSE(replies.replies[0].has_paid);
    EXPECT_EQ(replies.replies[0].reason, "Operation process successfully");
}

TEST_F(UnicreTest, CommandsTheTerminalDoesNotRunAreAnsweredAtOnce) {
    terminal->HandleCommand(NewEpayCommand("epay_open", 1), true, replies.Callback());
    terminal->HandleCommand(NewEpayCommand("EPAY", 2), true, replies.Callback());
    Pay(3, -5.00);
    // All three answers are there before the rig has advanced at all.
    ASSERT_EQ(replies.replies.size(), 3u);
    for (const RecordedReply& reply : replies.replies) EXPECT_EQ(reply.reply, 0);
    EXPECT_EQ(replies.replies[0].reason, "Terminal is not responding");
    EXPECT_EQ(replies.replies[2].reason, "Invalid ammount");
    rig.Advance(100);
    EXPECT_EQ(rig.TakeSent(), "");
}

}  // namespace

namespace {

TEST_F(UnicreTest, APortFaultAnswersTheRunningPurchaseOnceAndIsMarkedAnnounced) {
    Pay(3, 12.50);
    ASSERT_TRUE(Play(rig, {{kStatus, "06"}, {"", kReady}, {"06" + Purchase(), "06"}}));
    terminal->status = DeviceErrorStatus(PortError::NotReady);
    // The fault is noticed while polling. The further polls show that it is answered once and not
    // at each of them.
    rig.Poll(3);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 0);
    EXPECT_EQ(replies.replies[0].reason,
              "Terminal not ready. Verify terminal configurations and try again later");
    // The announced bit replaces the plain error status while the error itself stays readable in
    // the other bits.
    EXPECT_EQ(terminal->status, kDeviceErrorAnnounced | static_cast<uint32_t>(PortError::NotReady));
    // The port recovers: the next purchase runs from the status step again.
    terminal->status = kDeviceReady;
    Pay(4, 12.50);
    ASSERT_TRUE(Play(rig, {{kStatus, "06"},
                           {"", kReady},
                           {"06" + Purchase(), "06"},
                           {"", F(PurchaseReply("000", "APROVADO"))},
                           {"06", ""}}));
    // The list was not cleared, so the refusal of the first purchase is still in front.
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[1].reply, 1);
}

// "No" to the time-out question gives the payment up; the terminal's approval that still comes,
// alone (taken, where any other frame outside an operation is refused) or during the next purchase,
// is recorded on it.
class UnicreLateTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        site.Of<DeviceMoneyFileRecord>();
        OpenDeviceMoneyTable();
        DeviceConfig config;
        config.SetString("NAME", "Ingenico Unicre");
        config.SetInt("TIME_OUT", 30);
        config.SetString("PRINT_RECEIPT", "1");
        terminal = &rig.MountChild(std::make_unique<Unicre>(), config, Unicre::kTypeId);
        rig.Poll(2);
    }
    // The payment record is opened before the command goes out, as the device has to find it when
    // an approval comes late. The number returned leads back to it in the checks.
    uint32_t Pay(int id) {
        DeviceMoneyRecord record;
        record.transaction = String::Format("TX-%d", id);
        record.table = 3;
        record.amount = 12.5;
        record.device = terminal->InstanceId();
        const uint32_t number = OpenDeviceMoney(record);
        terminal->HandleCommand(EpayRequest("epay", id, 12.5), true, replies.Callback());
        return number;
    }
    std::string Purchase() { return F(*M000PurchaseRequest('1', Drawn(numbers.Next()), 1250)); }

    SiteTables site;
    M000ControlNumbers numbers;
    ReplyRecorder replies;
    DeviceRig rig;
    Unicre* terminal = nullptr;
};

TEST_F(UnicreLateTest, AnApprovalAfterTheOperatorGaveUpIsRecordedOnThatPayment) {
    QuestionAnswer answer(false);
    for (const bool amid_next : {false, true}) {
        SCOPED_TRACE(amid_next ? "amid the next purchase" : "alone");
        replies.replies.clear();
        const uint32_t given_up = Pay(1);
        ASSERT_TRUE(Play(rig, {{kStatus, "06"}, {"", kReady}, {"06" + Purchase(), "06", 30100}}));
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(FindDeviceMoney(given_up)->state, DeviceMoneyState::GivenUp);
        // Built before another purchase draws a number, so it echoes the one the operator gave up,
        // also when it arrives amid the next purchase.
        const std::string late = F(PurchaseReply("000", "APROVADO", '1'));
        if (!amid_next) {
            // A status reply is still refused; the approval is taken.
            ASSERT_TRUE(Play(rig, {{"", kReady, 100}, {"15", late, 100}, {"06", ""}}));
        } else {
            const uint32_t next = Pay(2);
            const std::string next_purchase = Purchase();
            ASSERT_TRUE(Play(rig, {{kStatus, "06"},
                                   {"", kReady},
                                   {"06" + next_purchase, "06"},
                                   {"", late},
                                   {"06", F(PurchaseReply("000", "APROVADO", '1'))},
                                   {"06", ""}}));
            // The late approval adds no reply of its own: there is the refusal of the first
            // payment and the approval of the second.
            ASSERT_EQ(replies.replies.size(), 2u);
            EXPECT_EQ(replies.replies[1].reply, 1);
            CloseDeviceMoney(next, DeviceMoneyState::Booked);
        }
        EXPECT_EQ(FindDeviceMoney(given_up)->state, DeviceMoneyState::Approved);
        HandBackForAMovedTable(rig.clock, given_up);
    }
}

}  // namespace
