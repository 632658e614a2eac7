/*
 * Plays the terminal's side of a card payment against the driver and checks the bytes it sends and
 * the replies it gives the till. Each test mounts a driver in a rig, starts a payment with Pay and
 * runs a script of steps: the hex the driver must have sent, then what the terminal answers, with
 * a wait in milliseconds where time has to pass. The normal exchange is request, ACK (06), result
 * record, ACK back, and it must be finished before the next payment, because a driver still
 * waiting for a result refuses a new one as busy.
 */
#include "payments/ccv/ccv_terminal.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "terminal_rig.h"

namespace {

// STX, the record, ETX and the XOR of the record and the ETX, as the rig's hex text.
std::string F(std::string_view record) {
    std::string frame = "\x02";
    frame += record;
    frame += '\x03';
    uint8_t check = 0;
    // Starts at 1 to leave the STX out of the check; the ETX was appended just before and so is
    // counted.
    for (size_t i = 1; i < frame.size(); ++i) check ^= static_cast<uint8_t>(frame[i]);
    frame += static_cast<char>(check);
    return RigHex(frame);
}

constexpr const char* kCard = "4761739001010119";
// The result code at 26; the bytes after it, which the till does not read, hold the card number.
std::string Answer(char code) { return F("00D1" + std::string(22, '0') + code + " " + kCard + "   "); }

// The request for 12.50: 1250 cents padded to eleven places, between 13 leading characters and 20
// blanks. A test that pays another amount has to build its own record.
const std::string kPurchase =
    F("00C1000000000"
      "00000001250" +
      std::string(20, ' ') + "00000400");

// The recorder is declared before the rig and so destroyed after it: callbacks handed to the
// mounted driver do not outlive what they write to.
class CcvTest : public ::testing::Test {
  protected:
    CcvTest() {
        DeviceConfig config;
        config.SetInt("TIME_OUT", 30);
        terminal = &rig.MountChild(std::make_unique<CcvTerminal>(), config, CcvTerminal::kTypeId);
        rig.Poll(2);
    }
    void Pay(int id, double value) {
        terminal->HandleCommand(EpayRequest("epay", id, value), true, replies.Callback());
    }

    ReplyRecorder replies;
    DeviceRig rig;
    CcvTerminal* terminal = nullptr;
};

TEST_F(CcvTest, TheRequestRecordCarriesTheAmountInElevenPlaces) {
    struct Case {
        double value;
        const char* digits;
    };
    // The amount travels in cents. A minus sign takes one of the eleven places, so -1.50 has ten
    // digits left, and half a cent rounds up to 1.
    for (const Case& c :
         {Case{12.34, "00000001234"}, Case{-1.50, "-0000000150"}, Case{0.005, "00000000001"}}) {
        SCOPED_TRACE(c.digits);
        Pay(1, c.value);
        const std::string record =
            "00C1000000000" + std::string(c.digits) + std::string(20, ' ') + "00000400";
        // Checks the expected text itself: 13 + 11 + 20 + 8 characters. A digit too many in a case
        // would shift the fields behind it.
        ASSERT_EQ(record.size(), 52u);
        ASSERT_TRUE(rig.Play({{F(record), "06"}, {"", Answer('1')}, {"06", ""}}));
    }
}

TEST_F(CcvTest, EachAnswerGivesOneReplyWithItsText) {
    LogCapture log(5);
    struct Case {
        const char* name;
        std::vector<Step> script;
        int reply;
        const char* reason;
    };
    const std::string shorter = F("00D1" + std::string(21, '0'));  // ends before byte 26
    // A NAK (15) or about two seconds of silence makes the driver send the same request again,
    // three times in all before it gives up. The short record has a correct check byte, so it is
    // acknowledged although no result can be read from it.
    const Case cases[] = {
        {"approved", {{kPurchase, "06"}, {"", Answer('0')}, {"06", ""}}, 1, "Successful payment"},
        {"declined",
         {{kPurchase, "06"}, {"", Answer('A')}, {"06", ""}},
         0,
         "Trx still busy with (loyalty) transaction."},
        {"unknown code", {{kPurchase, "06"}, {"", Answer('Z')}, {"06", ""}}, 0, "Unknown error"},
        {"two NAKs, then an ACK",
         {{kPurchase, "15"}, {kPurchase, "15"}, {kPurchase, "06"}, {"", Answer('0')}, {"06", ""}},
         1,
         "Successful payment"},
        {"three NAKs",
         {{kPurchase, "15"}, {kPurchase, "15"}, {kPurchase, "15", 10}},
         0,
         "Terminal is not responding"},
        {"silence",
         {{kPurchase, "", 2100}, {kPurchase, "", 2100}, {kPurchase, "", 2100}},
         0,
         "Terminal is not responding"},
        {"a record too short for its result",
         {{kPurchase, "06"}, {"", shorter}, {"06", ""}},
         0,
         "Unknown error"},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies.replies.clear();
        Pay(id, 12.50);
        ASSERT_TRUE(Play(rig, c.script));
        // Leaves time for a surplus reply or a further request to show up before they are counted.
        rig.Advance(50);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].id, id);
        EXPECT_EQ(replies.replies[0].reply, c.reply);
        EXPECT_EQ(replies.replies[0].reason, c.reason);
        if (c.reply == 1) {
            EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.50);
        }
        EXPECT_FALSE(terminal->IsBusy());
        // Bytes left over here would be taken for the start of the next case's exchange.
        EXPECT_EQ(rig.TakeSent(), "");
        ++id;
    }
    EXPECT_TRUE(LogHidesCard(log.Finish(), kCard));
}

TEST_F(CcvTest, BadOrUnexpectedFramesAreRefusedAndOthersIgnored) {
    Pay(1, 12.50);
    std::string bad = Answer('0');
    // Changes the last hex digit of the check byte to one that surely differs, so the frame is
    // damaged whatever its XOR was.
    bad[bad.size() - 1] = bad[bad.size() - 1] == '0' ? '1' : '0';
    ASSERT_TRUE(rig.Play({
        {kPurchase, "06"},
        {"", bad},
        {"15", F("00X1" + std::string(30, '0'))},  // not an answer record: no ACK, no NAK
        {"", Answer('0')},
        {"06", ""},
    }));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
    // An answer that comes when none is awaited is refused.
    ASSERT_TRUE(rig.Play({{"", Answer('0')}, {"15", ""}}));
    EXPECT_EQ(replies.replies.size(), 1u);
}

TEST_F(CcvTest, NoAnswerAfterTheAckAsksTheOperatorAndABusyRequestWaitsItsTurn) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        QuestionAnswer answer(yes);
        replies.replies.clear();
        Pay(1, 12.50);
        ASSERT_TRUE(rig.Play({{kPurchase, "06"}}));
        // The second payment is refused at once while the first still waits, so its reply is
        // recorded first and the reply to payment 1 follows as replies[1].
        Pay(2, 1.00);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reason, "Terminal busy. Try again later");
        // One second more than the TIME_OUT of 30. The operator's answer then decides the reply:
        // yes gives 1 with a paid amount, no gives 0 without one, and the reason is the same for
        // both.
        rig.Advance(31000);
        ASSERT_EQ(answer.questions.size(), 1u);
        EXPECT_EQ(answer.questions[0], "Communication Timeout. Do you want to close table?");
        ASSERT_EQ(replies.replies.size(), 2u);
        EXPECT_EQ(replies.replies[1].id, 1);
        EXPECT_EQ(replies.replies[1].reply, yes ? 1 : 0);
        EXPECT_EQ(replies.replies[1].has_paid, yes);
        EXPECT_EQ(replies.replies[1].reason, "Communication Timeout");
    }
}

TEST_F(CcvTest, CommandsItDoesNotRunAreAnsweredAtOnce) {
    terminal->HandleCommand(NewEpayCommand("query", 1), true, replies.Callback());
    // Command names are matched with their case: "EPAY" is not "epay" and starts no payment.
    terminal->HandleCommand(NewEpayCommand("EPAY", 2), true, replies.Callback());
    ASSERT_EQ(replies.replies.size(), 2u);
    for (const RecordedReply& reply : replies.replies) EXPECT_EQ(reply.reply, 0);
    rig.Advance(100);
    EXPECT_EQ(rig.TakeSent(), "");
}

}  // namespace
