#include "payments/s900/petrotec_s900.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "terminal_rig.h"

namespace {

const FrameRule kRule = S900FrameRule();

std::string Body(std::string_view text) { return FrameHex(kRule, text); }
std::string Request(char letter, const std::string& amount) {
    const std::vector<uint8_t> body = S900RequestBody("0001", letter, amount);
    return Body(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

// Answers as the terminal gives them: "OK" at 4, 'K' or 'E' at 13, "33" four bytes before the end.
const std::string kStarted = Body("0001OK");
const std::string kWorking = Body("0001-----------------33--");
const std::string kPaid = Body("0001---------K-");
const std::string kCardError = Body("0001---------E-CARTAO RECUSADO");
constexpr const char* kCard = "4761739001010119";

class PetrotecS900Test : public ::testing::Test {
  protected:
    // The stored settings; none for the defaults.
    void Mount(std::initializer_list<std::pair<const char*, int>> numbers = {}) {
        DeviceConfig config;
        config.SetString("NAME", "TPA Petrotec S900");
        config.SetString("ID_TPA", "0001");
        for (const auto& [key, value] : numbers) config.SetInt(key, value);
        terminal =
            &rig.MountChild(std::make_unique<PetrotecS900Terminal>(), config, PetrotecS900Terminal::kTypeId);
        rig.Poll(2);
    }
    void Pay(int id, double value) {
        terminal->HandleCommand(EpayRequest("epay", id, value), true, replies.Callback());
    }

    ReplyRecorder replies;
    DeviceRig rig;
    PetrotecS900Terminal* terminal = nullptr;
};

TEST(PetrotecS900Frames, RequestsAndAnswersReadOnlyInsideTheirLength) {
    EXPECT_EQ(Request('!', "1250"),
              "11000000"
              "303030311e211e1e313235301e00000000");
    EXPECT_EQ(Request('?', ""),
              "0d000000"
              "303030311e3f1e1e1e00000000");
    struct Case {
        std::string body;
        S900Result result;
        std::string message;
    };
    const Case cases[] = {
        {"0001OK", S900Result::Accepted, ""},
        {"0001---------K-", S900Result::Accepted, ""},
        {"0001---------E-ABCDE", S900Result::Error, "ABCDE"},
        {"0001------------33--", S900Result::InProgress, ""},
        {"0001O", S900Result::None, ""},      // no byte 5: never "OK"
        {"0001-----", S900Result::None, ""},  // no byte 13
        {"33", S900Result::None, ""},         // "33" before the body's start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const S900Answer answer =
            ReadS900Answer({reinterpret_cast<const uint8_t*>(c.body.data()), c.body.size()});
        EXPECT_EQ(answer.result, c.result);
        EXPECT_EQ(answer.message, c.message);
    }
}

TEST_F(PetrotecS900Test, WithTheDefaultSettingsAPaymentInProgressIsAskedAboutUntilItIsPaid) {
    LogCapture log(5);
    Mount();
    Pay(7, 12.50);
    // The last answer carries the card number after its result, where the till reads nothing.
    ASSERT_TRUE(rig.Play({
        {Request('!', "1250"), kStarted, 3010},
        {Request('?', ""), kWorking, 3010},
        {Request('?', ""), kWorking, 3010},
        {Request('?', ""), Body(std::string("0001---------K-") + kCard), 3010},
    }));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 7);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
    EXPECT_EQ(replies.replies[0].reason, "Transaction Complete");
    EXPECT_FALSE(terminal->IsBusy());
    EXPECT_TRUE(LogHidesCard(log.Finish(), kCard));
    // Connected for the payment, then the unsent bytes dropped and the connection closed.
    std::vector<int> controls;
    for (const std::vector<uint8_t>& control : rig.PeerControls()) controls.push_back(control.at(0));
    EXPECT_EQ(controls, (std::vector<int>{1, 2, 101, 1}));
}

TEST_F(PetrotecS900Test, TheTimeOutBoundsOnlyTheStartAndAPaymentInProgressIsAskedUpToTheCeiling) {
    Mount({{"TIMEOUT", 3}, {"RESULT_CEILING", 20}});
    QuestionAnswer answer(false);
    Pay(1, 12.50);
    const std::string ask = Request('?', "");
    // A minute of "in progress" is far beyond the 3 s the terminal had to take the payment.
    std::vector<Step> script = {{Request('!', "1250"), kStarted, 3010}};
    for (int i = 0; i < 5; ++i) script.push_back({ask, kWorking, 3010});
    script.push_back({ask, kPaid, 3010});
    ASSERT_TRUE(Play(rig, script));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
    EXPECT_TRUE(answer.questions.empty());
    // Past the ceiling the outcome is unknown: the operator is asked, nothing is given up silently.
    replies.replies.clear();
    Pay(2, 12.50);
    script = {{Request('!', "1250"), kStarted, 3010}};
    for (int i = 0; i < 7; ++i) script.push_back({ask, kWorking, 3010});
    ASSERT_TRUE(Play(rig, script));
    ASSERT_EQ(answer.questions.size(), 1u);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 0);
    EXPECT_EQ(replies.replies[0].reason, "Communication Timeout");
}

TEST_F(PetrotecS900Test, AfterARestartTheResultQueryTellsWhatBecameOfAnUnsettledPayment) {
    Mount();
    const std::string ask = Request('?', "");
    struct Case {
        const char* name;
        std::vector<Step> script;
        DeviceMoneyOutcome::Answer answer;
        double taken;
    };
    const std::vector<Case> cases = {
        {"paid while the till was down",
         {{ask, kWorking, 3010}, {ask, kPaid, 3010}},
         DeviceMoneyOutcome::Answer::Approved,
         12.5},
        {"refused", {{ask, kCardError, 3010}}, DeviceMoneyOutcome::Answer::Refused, 0},
        {"silent",
         {{ask, "", 3010}, {ask, "", 3010}, {ask, "", 3010}},
         DeviceMoneyOutcome::Answer::Unknown,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceMoneyRecord record;
        record.amount = 12.5;
        std::vector<DeviceMoneyOutcome> told;
        ASSERT_TRUE(
            terminal->SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { told.push_back(o); }));
        // No payment is sent again: the terminal is only asked.
        ASSERT_TRUE(Play(rig, c.script));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].answer, c.answer);
        EXPECT_DOUBLE_EQ(told[0].taken, c.taken);
        EXPECT_TRUE(replies.replies.empty());
        EXPECT_FALSE(terminal->IsBusy());
    }
    // A refund record is not the result query's to settle.
    DeviceMoneyRecord refund;
    refund.kind = DeviceMoneyKind::CardRefund;
    EXPECT_FALSE(terminal->SettleDeviceMoney(refund, [](const DeviceMoneyOutcome&) {}));
}

TEST_F(PetrotecS900Test, AnInProgressAnswerToThePaymentIsNeverAnsweredWithTheRequestAgain) {
    Mount();
    Pay(1, 12.50);
    ASSERT_TRUE(rig.Play({
        {Request('!', "1250"), kWorking, 3010},
        {Request('?', ""), kPaid, 3010},
    }));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
}

TEST_F(PetrotecS900Test, RefusalsAndSilenceAnswerOnceWithTheirText) {
    Mount();
    struct Case {
        const char* name;
        std::vector<Step> script;
        const char* reason;
    };
    const std::string pay = Request('!', "1250");
    const std::string ask = Request('?', "");
    const Case cases[] = {
        {"refused at the start", {{pay, kCardError, 3010}}, "Error starting new transaction."},
        {"refused while asked",
         {{pay, kStarted, 3010}, {ask, kCardError, 3010}},
         "TPA ERROR Message: CARTAO RECUSADO"},
        {"never answered", {{pay, "", 3010}, {pay, "", 3010}, {pay, "", 3010}}, "Terminal is not responding"},
        // A length beyond the body buffer is dropped; the answer after it is read whole.
        {"a length out of bounds", {{pay, "ffffff7f" + kCardError, 3010}}, "Error starting new transaction."},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies.replies.clear();
        Pay(id++, 12.50);
        ASSERT_TRUE(Play(rig, c.script));
        rig.Advance(10);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, 0);
        EXPECT_FALSE(replies.replies[0].has_paid);
        EXPECT_EQ(replies.replies[0].reason, c.reason);
        EXPECT_FALSE(terminal->IsBusy());
        EXPECT_EQ(rig.TakeSent(), "");
    }
}

TEST_F(PetrotecS900Test, ATerminalSilentAfterTakingThePaymentAsksTheOperator) {
    Mount();
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        QuestionAnswer answer(yes);
        replies.replies.clear();
        Pay(yes ? 2 : 1, 12.50);
        const std::string ask = Request('?', "");
        ASSERT_TRUE(rig.Play(
            {{Request('!', "1250"), kStarted, 3010}, {ask, "", 3010}, {ask, "", 3010}, {ask, "", 3010}}));
        ASSERT_EQ(answer.questions.size(), 1u);
        EXPECT_EQ(answer.questions[0], "Communication Timeout. Do you want to close table?");
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, yes ? 1 : 0);
        EXPECT_EQ(replies.replies[0].reason, "Communication Timeout");
    }
}

TEST_F(PetrotecS900Test, ThePaymentsOwnTimeEndsItAndBusyOrOtherCommandsAreAnsweredAtOnce) {
    Mount({{"TIMEOUT", 5}, {"ATTEMPTS", 60}});
    Pay(1, 12.50);
    terminal->HandleCommand(EpayRequest("epay", 2, 1.0), true, replies.Callback());
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 2);
    EXPECT_EQ(replies.replies[0].reason, "Terminal busy. Try again later");
    ASSERT_TRUE(rig.Play({{Request('!', "1250"), "", 3010}, {Request('!', "1250"), "", 3010}}));
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[1].id, 1);
    EXPECT_EQ(replies.replies[1].reason, "Transaction Time is Over! Aborting current operation...");
    terminal->HandleCommand(NewEpayCommand("epay_close", 3), true, replies.Callback());
    terminal->HandleCommand(NewEpayCommand("query", 4), true, replies.Callback());
    ASSERT_EQ(replies.replies.size(), 4u);
    EXPECT_EQ(replies.replies[3].reason, "Terminal is not responding");
    EXPECT_FALSE(terminal->IsBusy());
}

}  // namespace
