#include "payments/netpay/netpay.h"

#include <gtest/gtest.h>

#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "payments/terminal/dle_link.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_table.h"
#include "support/log_capture.h"
#include "support/master_folder.h"
#include "support/receipt_printers.h"
#include "support/site_tables.h"
#include "terminal_rig.h"

namespace {

const FrameRule kRule = DleFrameRule();

std::string F(std::string_view payload) { return FrameHex(kRule, payload); }

constexpr char kCard[] = "4761739001010010";

std::string Sequence(int sequence) {
    return {static_cast<char>(sequence >> 8), static_cast<char>(sequence & 0xFF)};
}

// A REPLY as the terminal sends it: header, date and time, result, card read, card, validity,
// authorisation, signature, amount and the six text lines.
std::string Reply(std::string_view operation, int sequence, int result, int card_read = 1,
                  std::string_view reprinted = "   ") {
    std::string reply = "REPLY" + std::string(operation) + Sequence(sequence) + "0000";
    reply +=
        "12345678"
        "000042"
        "000913" +
        std::string(reprinted) +
        "20261229"
        "1204"
        "  ";
    reply += static_cast<char>(result);
    reply += static_cast<char>(card_read);
    reply += std::string(26, ' ');
    std::string card(kCard);
    card.resize(20, ' ');
    reply += card + "1228" + "A1B2C3" + std::string(20, ' ');
    reply += '\0';  // no signature
    reply += "00001250" + std::string(8, ' ');
    for (int i = 0; i < 6; ++i) {
        std::string line = "CHIP LINE " + std::to_string(i + 1);
        line.resize(32, ' ');
        reply += line;
    }
    return reply;
}

std::string Purchase(int sequence, std::string_view cents) {
    return "PAY" + Sequence(sequence) + std::string(cents);
}

// The slips go to the test printers; spool files land in a temporary site folder.
class NetpayTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        SetPrinterDevices(&printers);
        DeviceConfig config;
        config.SetString("NAME", "Netpay");
        config.SetInt("sequence", 7);
        terminal = &rig.MountChild(std::make_unique<Netpay>(), config, Netpay::kTypeId);
        rig.Poll(2);
    }
    void TearDown() override {
        SetPrinterDevices(nullptr);
        MasterFolderTest::TearDown();
    }
    void Pay(int id, double value) {
        terminal->HandleCommand(EpayRequest("epay", id, value), true, replies.Callback());
    }
    std::vector<std::string> Slips() const {
        std::vector<std::string> all;
        for (const ReceiptPrinters::Routed& job : printers.routed) {
            for (const std::string& ticket : printers.TicketsOn(job.printer)) all.push_back(ticket);
            break;
        }
        return all;
    }
    std::vector<std::string> Errors() {
        std::vector<std::string> texts;
        // The site of these tests names no system printer, which printing reports.
        while (std::optional<BufferedMessage> message = TakeBufferedMessage())
            if (message->text.View() != "Must configure a system printer for the terminal.")
                texts.push_back(message->text.CStr());
        return texts;
    }

    ReceiptPrinters printers;
    ReplyRecorder replies;
    DeviceRig rig;
    Netpay* terminal = nullptr;
};

TEST_F(NetpayTest, AnAcceptedReplyPaysAndPrintsBothCopiesWithTheCardMasked) {
    LogCapture log(5);
    Pay(3, 12.50);
    // The terminal's ACK of the request is not the payment: nothing is answered until its REPLY.
    ASSERT_TRUE(rig.Play({{F(Purchase(7, "00001250")), "06", 5000}}));
    EXPECT_TRUE(replies.replies.empty());
    ASSERT_TRUE(rig.Play({{"", F(Reply("PAY", 7, 0))}, {"06", ""}}));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 3);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
    EXPECT_EQ(terminal->Sequence(), 8);
    const std::vector<std::string> slips = Slips();
    ASSERT_EQ(slips.size(), 2u);  // merchant, then customer
    for (const std::string& slip : slips) {
        EXPECT_EQ(slip.find(kCard), std::string::npos) << slip;
        EXPECT_NE(slip.find("************0010 VAL: 12/28"), std::string::npos) << slip;
        EXPECT_NE(slip.find("P U R C H A S E"), std::string::npos) << slip;
        EXPECT_NE(slip.find("I.C. Chip Card online"), std::string::npos);
        EXPECT_NE(slip.find("CHIP LINE 6"), std::string::npos);
        EXPECT_NE(slip.find("Terminal TML: 12345678"), std::string::npos);
        EXPECT_NE(slip.find("Auth. Code: A1B2C3"), std::string::npos);
    }
    EXPECT_TRUE(LogHidesCard(log.Finish(), kCard));
    // The next purchase carries the next sequence.
    Pay(4, 0.004);
    ASSERT_TRUE(rig.Play({{F(Purchase(8, "00000000")), ""}}));
}

TEST_F(NetpayTest, ASequenceHeldByAnUnsettledPaymentIsSkippedAndTheAnswerIsRecordedBeforeItsAck) {
    SiteTables site;
    OpenDeviceMoneySite(site);
    // A payment of before a restart was sent with sequence 7 and never settled.
    DeviceMoneyRecord earlier;
    earlier.transaction = String("TX-OLD");
    earlier.table = 3;
    earlier.amount = 9.0;
    earlier.device = terminal->InstanceId();
    earlier.terminal = ThisTerminal.number;
    const uint32_t held = OpenDeviceMoney(earlier);
    NoteDeviceReference(terminal->InstanceId(), "7");
    // The new payment's record, opened by its sender before the terminal is asked.
    DeviceMoneyRecord asked = earlier;
    asked.transaction = String("TX-NEW");
    asked.table = 4;
    asked.amount = 12.5;
    const uint32_t number = OpenDeviceMoney(asked);
    Pay(3, 12.50);
    ASSERT_TRUE(rig.Play({{F(Purchase(8, "00001250")), "06"}}));
    EXPECT_EQ(FindDeviceMoney(number)->reference, "8");
    // The reply is in the record by the time it is acknowledged.
    ASSERT_TRUE(rig.Play({{"", F(Reply("PAY", 8, 0))}, {"06", ""}}));
    EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Approved);
    EXPECT_DOUBLE_EQ(FindDeviceMoney(number)->taken, 12.5);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_EQ(FindDeviceMoney(held)->state, DeviceMoneyState::Sent);
}

TEST_F(NetpayTest, AfterARestartTheLastOperationsAnswerSettlesAnUnsettledPayment) {
    struct Case {
        const char* name;
        int result;
        const char* reprinted;
        DeviceMoneyOutcome::Answer answer;
        double taken;
    };
    const Case cases[] = {
        {"approved purchase", 0, "PAY", DeviceMoneyOutcome::Answer::Approved, 12.5},
        {"refused", 1, "PAY", DeviceMoneyOutcome::Answer::Unknown, 0},
        {"a refund came last", 0, "REF", DeviceMoneyOutcome::Answer::Unknown, 0},
    };
    int sequence = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceMoneyRecord record;
        record.amount = 12.5;
        std::vector<DeviceMoneyOutcome> told;
        ASSERT_TRUE(
            terminal->SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { told.push_back(o); }));
        // Only the reprint request goes out: the purchase is never sent again.
        ASSERT_TRUE(rig.Play({{F("RPR" + Sequence(sequence)), "06"},
                              {"", F(Reply("RPR", sequence, c.result, 1, c.reprinted))},
                              {"06", ""}}));
        ++sequence;
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].answer, c.answer);
        EXPECT_DOUBLE_EQ(told[0].taken, c.taken);
        EXPECT_TRUE(replies.replies.empty());
        EXPECT_FALSE(terminal->IsBusy());
    }
}

TEST_F(NetpayTest, EveryOtherEndingIsAFailureWithItsText) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        const char* reason;
    };
    const std::string sent = F(Purchase(7, "00001250"));
    const Case cases[] = {
        {"refused card", {{sent, "06"}, {"", F(Reply("PAY", 7, 5))}, {"06", ""}}, "Payment not successful."},
        {"cancelled on the terminal", {{sent, "06"}, {"", F("CANCL")}, {"06", ""}}, "Operation cancelled"},
        {"terminal busy", {{sent, "06"}, {"", F("BUSY ")}, {"06", ""}}, "Terminal busy. Try again later"},
        {"answer to another operation",
         {{sent, "06"}, {"", F(Reply("REF", 7, 0))}, {"06", ""}},
         "EPay Communication error"},
        // A REPLY that ends before its result byte is never accepted.
        {"answer without result",
         {{sent, "06"}, {"", F(Reply("PAY", 7, 0).substr(0, 51))}, {"06", ""}},
         "Payment not successful."},
        {"three NAKs",
         {{sent, "15"}, {sent, "15"}, {sent, "15", 10}},
         "The Netpay terminal is not responding"},
        {"silence",
         {{sent, "", 2100}, {sent, "", 2100}, {sent, "", 2100}},
         "The Netpay terminal is not responding"},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies.replies.clear();
        Pay(id++, 12.50);
        ASSERT_TRUE(Play(rig, c.script));
        rig.Advance(200);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, 0);
        EXPECT_FALSE(replies.replies[0].has_paid);
        EXPECT_EQ(replies.replies[0].reason, c.reason);
        EXPECT_FALSE(terminal->IsBusy());
        EXPECT_EQ(terminal->Sequence(), 7);
    }
    EXPECT_TRUE(printers.routed.empty());
}

TEST_F(NetpayTest, StrayAndStandingAnswersNeverDecideAPurchase) {
    // While idle: a late REPLY and a SWTCH are acknowledged and forgotten; RESET sets the sequence to 0.
    ASSERT_TRUE(rig.Play({{"", F(Reply("PAY", 7, 0))}, {"06", F("SWTCH")}, {"06", F("RESET")}, {"06", ""}}));
    EXPECT_EQ(terminal->Sequence(), 0);
    Pay(1, 12.50);
    ASSERT_TRUE(rig.Play({
        {F(Purchase(0, "00001250")), "06"},
        // A REPLY of another sequence gets no ACK; SWTCH and DEBUG are acknowledged and cleared, so
        // the REPLY after them is taken.
        {"", F(Reply("PAY", 6, 0))},
        {"", F("DEBUG")},
        {"06", F("SWTCH")},
        {"06", F(Reply("PAY", 0, 1))},
        {"06", ""},
    }));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reason, "Payment not successful.");
    // A RESET during an operation sends it again with sequence 0.
    Pay(2, 1.00);
    ASSERT_TRUE(rig.Play({{F(Purchase(0, "00000100")), "06"},
                          {"", F("RESET")},
                          {"06" + F(Purchase(0, "00000100")), "06"},
                          {"", F(Reply("PAY", 0, 0))},
                          {"06", ""}}));
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[1].reply, 1);
    // A REPLY whose ACK was lost decides at once: the request is not sent again.
    Pay(3, 1.00);
    ASSERT_TRUE(rig.Play({{F(Purchase(1, "00000100")), F(Reply("PAY", 1, 0))}, {"06", "", 3000}}));
    EXPECT_EQ(rig.TakeSent(), "");
    ASSERT_EQ(replies.replies.size(), 3u);
    EXPECT_EQ(replies.replies[2].reply, 1);
}

TEST_F(NetpayTest, SilenceAfterTheRequestWasTakenAsksTheOperator) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        QuestionAnswer answer(yes);
        replies.replies.clear();
        Pay(yes ? 11 : 10, 12.50);
        ASSERT_TRUE(rig.Play({{F(Purchase(7, "00001250")), "06"}}));
        rig.Advance(241000);
        ASSERT_EQ(answer.questions.size(), 1u);
        EXPECT_EQ(answer.questions[0], "Communication Timeout. Do you want to close table?");
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, yes ? 1 : 0);
        EXPECT_EQ(replies.replies[0].reason, "Communication Timeout");
        // Nothing is left to send: the retry after "No" goes out once.
        EXPECT_EQ(rig.TakeSent(), "");
    }
}

TEST_F(NetpayTest, ARequestDuringAPaymentIsBusyAndThePaymentKeepsItsOwnAnswer) {
    Pay(1, 12.50);
    ASSERT_TRUE(rig.Play({{F(Purchase(7, "00001250")), "06"}}));
    Pay(2, 3.00);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 2);
    EXPECT_EQ(replies.replies[0].reason, "Terminal busy. Try again later");
    ASSERT_TRUE(rig.Play({{"", F(Reply("PAY", 7, 0))}, {"06", ""}}));
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[1].id, 1);
    EXPECT_EQ(replies.replies[1].reply, 1);
}

TEST_F(NetpayTest, ACancelledRequestStillShowsWhatTheTerminalDid) {
    for (const int result : {1, 0}) {
        SCOPED_TRACE(result);
        printers.routed.clear();
        replies.replies.clear();
        Pay(5 + result, 12.50);
        ASSERT_TRUE(rig.Play({{F(Purchase(7, "00001250")), "06"}}));
        EXPECT_EQ(terminal->CancelCommand("epay", 5 + result), 0);
        EXPECT_TRUE(terminal->IsBusy());  // the terminal still runs the purchase
        ASSERT_TRUE(rig.Play({{"", F(Reply("PAY", 7, result))}, {"06", ""}}));
        EXPECT_TRUE(replies.replies.empty());
        EXPECT_FALSE(terminal->IsBusy());
        if (result != 0) {
            EXPECT_EQ(Errors(), std::vector<std::string>{"Payment not successful."});
            EXPECT_TRUE(printers.routed.empty());
        } else {
            EXPECT_EQ(Slips().size(), 2u);
        }
    }
}

TEST_F(NetpayTest, MenuOperationsSendTheirMessagesAndPrintTheirReports) {
    Netpay::RefundData refund;
    refund.amount = 5.00;
    ASSERT_TRUE(terminal->StartRefund(refund));
    // A second operation is refused while the first runs.
    EXPECT_FALSE(terminal->StartReprint());
    EXPECT_EQ(Errors(), std::vector<std::string>{"Terminal busy. Try again later"});
    // Without TML, date and authorisation those fields are NUL bytes.
    ASSERT_TRUE(rig.Play({{F("REF" + Sequence(7) + "00000500" + std::string(22, '\0')), "06"},
                          {"", F(Reply("REF", 7, 0, 0))},
                          {"06", ""}}));
    std::vector<std::string> slips = Slips();
    ASSERT_EQ(slips.size(), 2u);
    EXPECT_EQ(slips[0], slips[1]);
    EXPECT_NE(slips[0].find("R E F U N D"), std::string::npos);
    EXPECT_NE(slips[0].find("I.C. MAG"), std::string::npos);
    EXPECT_EQ(slips[0].find("CHIP LINE"), std::string::npos);
    EXPECT_EQ(slips[0].find(kCard), std::string::npos);
    EXPECT_EQ(terminal->Sequence(), 8);

    refund.tml = 12345678;
    refund.date = "20261228";
    refund.auth_code = "1B2";
    ASSERT_TRUE(terminal->StartRefund(refund));
    ASSERT_TRUE(rig.Play({{F("REF" + Sequence(8) +
                             "00000500"
                             "12345678"
                             "20261228"
                             "0001B2"),
                           "06"},
                          {"", F(Reply("REF", 8, 3))},
                          {"06", ""}}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"Refund not possible."});

    // Account close: commission 0, total 100.00 and 97.50 to collect show a commission of 2.50.
    printers.routed.clear();
    ASSERT_TRUE(terminal->StartAccountClose());
    std::string account = Reply("COP", 8, 0).substr(0, 52);
    account +=
        "0000010000"
        "002"
        "0000000000"
        "000"
        "0000010000"
        "00000000"
        "0000009750";
    account += '\x10';
    ASSERT_TRUE(rig.Play({{F("COP" + Sequence(8)), "06"}, {"", F(account)}, {"06", ""}}));
    slips = Slips();
    ASSERT_EQ(slips.size(), 1u);
    EXPECT_NE(slips[0].find("A C C O U N T"), std::string::npos);
    EXPECT_NE(slips[0].find("Total Comission"), std::string::npos);
    EXPECT_NE(slips[0].find("2$50"), std::string::npos) << slips[0];
    EXPECT_NE(slips[0].find("97$50"), std::string::npos);

    // A reprint of a purchase prints its two copies.
    printers.routed.clear();
    ASSERT_TRUE(terminal->StartReprint());
    ASSERT_TRUE(
        rig.Play({{F("RPR" + Sequence(9)), "06"}, {"", F(Reply("RPR", 9, 0, 1, "PAY"))}, {"06", ""}}));
    EXPECT_EQ(Slips().size(), 2u);
    EXPECT_EQ(terminal->Sequence(), 10);
}

TEST(NetpayLink, TheRprMessageGoesOutAsFramedOnTheWire) {
    const std::string rpr = std::string("RPR") + '\x00' + '\x05';
    EXPECT_EQ(F(rpr),
              "1002525052000510"
              "0346");
    // A 0x10 is doubled and the check stays that of the message.
    EXPECT_EQ(F(std::string("A") + '\x10'),
              "100241101010"
              "0342");
}

}  // namespace
