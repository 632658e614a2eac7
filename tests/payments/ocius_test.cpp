#include "payments/ocius/ocius_terminal.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "terminal_rig.h"

namespace {

constexpr const char* kCard = "4761739001010119";

std::string Request(const char* amount) {
    return RigHex(std::string("T,001,01,0000,,,,,,,") + amount + ",0.00,,,,,,,,,,,,10006929");
}
// ACK CR LF, the record, CR LF.
std::string Answer(std::string_view record) { return RigHex("\x06\r\n" + std::string(record) + "\r\n"); }
// A record of 24 fields with the result code first, the text in the eighteenth and the card number,
// which the till does not read, in the fifth.
std::string Record(std::string_view code, std::string_view text) {
    std::string record(code);
    for (int i = 1; i < 24; ++i) record += "," + std::string(i == 17 ? text : i == 4 ? kCard : "");
    return record;
}

class OciusTest : public ::testing::Test {
  protected:
    OciusTest() {
        DeviceConfig config;
        config.SetInt("TIME_OUT", 30);
        terminal = &rig.MountChild(std::make_unique<OciusTerminal>(), config, OciusTerminal::kTypeId);
        rig.Poll(2);
    }
    void Pay(int id, double value) {
        terminal->HandleCommand(EpayRequest("epay", id, value), true, replies.Callback());
    }

    ReplyRecorder replies;
    DeviceRig rig;
    OciusTerminal* terminal = nullptr;
};

TEST_F(OciusTest, EachAnswerGivesOneReplyWithTheTerminalsText) {
    LogCapture log(5);
    struct Case {
        const char* name;
        double value;
        const char* amount;
        std::string answer;
        int reply;
        const char* reason;
    };
    const Case cases[] = {
        {"approved", 12.5, "12.50", Answer(Record("0", "APPROVED")), 1, "APPROVED"},
        {"declined 00", 12.5, "12.50", Answer(Record("00", "DECLINED")), 0, "DECLINED"},
        {"declined 05", 12.5, "12.50", Answer(Record("05", "NOT AUTHORISED")), 0, "NOT AUTHORISED"},
        {"a refund, approved with fewer fields", -3, "-3.00", Answer("0,1,2"), 1, ""},
        {"an empty record", 1, "1.00", Answer(""), 0, ""},
        {"noise before the answer", 1, "1.00", "41 06 41" + Answer(Record("0", "OK")), 1, "OK"},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies.replies.clear();
        Pay(id, c.value);
        ASSERT_TRUE(rig.Play({{Request(c.amount), c.answer}, {"", "", 10}}));
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].id, id);
        EXPECT_EQ(replies.replies[0].reply, c.reply);
        EXPECT_EQ(replies.replies[0].reason, c.reason);
        if (c.reply == 1) {
            EXPECT_DOUBLE_EQ(replies.replies[0].paid, c.value);
        }
        EXPECT_FALSE(terminal->IsBusy());
        ++id;
    }
    EXPECT_TRUE(LogHidesCard(log.Finish(), kCard));
}

TEST_F(OciusTest, ASilentTerminalIsAskedOnceAndTheLateAnswerIsDropped) {
    Pay(1, 12.50);
    ASSERT_TRUE(rig.Play({{Request("12.50"), ""}}));
    Pay(2, 1.00);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reason, "Terminal busy. Try again later");
    rig.Advance(29000);
    EXPECT_EQ(replies.replies.size(), 1u);
    rig.Advance(1100);
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[1].id, 1);
    EXPECT_EQ(replies.replies[1].reply, 0);
    EXPECT_EQ(replies.replies[1].reason, "Terminal is not responding");
    rig.Answer(RigBytes(Answer(Record("0", "APPROVED"))));
    rig.Advance(100);
    EXPECT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(rig.TakeSent(), "");
}

TEST_F(OciusTest, OnlyEpayStartsAPaymentAndOtherNamesAreAnswered) {
    terminal->HandleCommand(NewEpayCommand("EPAY", 1), true, replies.Callback());
    terminal->HandleCommand(NewEpayCommand("query", 2), true, replies.Callback());
    ASSERT_EQ(replies.replies.size(), 2u);
    for (const RecordedReply& reply : replies.replies) EXPECT_EQ(reply.reply, 0);
    rig.Advance(100);
    EXPECT_EQ(rig.TakeSent(), "");
}

}  // namespace
