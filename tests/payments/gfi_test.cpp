/*
 * Plays the far end of a card terminal link and checks what the Gfi driver sends, replies, prints
 * and asks. Pay hands the driver a request; a script of steps then gives the hex expected from the
 * driver, what the terminal sends back and, in some steps, a time in milliseconds. Replies, slips,
 * questions and buffered messages land in recorders that are compared afterwards. Several tests
 * run more than one payment on the same mounted terminal, so the recorders are cleared or read
 * further on between payments, and the driver must be idle before the next one starts.
 */
#include "payments/gfi/gfi.h"

#include <gtest/gtest.h>

#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "payments/terminal/dle_link.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_table.h"
#include "support/log_capture.h"
#include "support/master_folder.h"
#include "support/receipt_printers.h"
#include "support/site_tables.h"
#include "terminal_rig.h"

namespace {

const FrameRule kRule = DleFrameRule(/*end_always=*/true);

std::string F(std::string_view payload) { return FrameHex(kRule, payload); }

// The amount travels as eight digits of cents, so 12.50 is 00001250. print_receipt is the raw byte
// value 1 or 2, not the character for that digit.
std::string PurchaseMessage(char print_receipt, std::string_view cents) {
    return std::string("GS06") + '\x02' + print_receipt + std::string(cents);
}
const std::string kStatusQuery = std::string("GS12") + '\x01';

// A status answer: result, "GS12", filler and the status byte at offset 18.
std::string Status(uint8_t status) { return "00GS12" + std::string(12, '0') + static_cast<char>(status); }
// A purchase answer: result, "GS06", filler to the receipt text at offset 65.
std::string Answer(std::string_view result, std::string_view receipt = "") {
    // 2 + 4 + 59 = 65, so the filler length has to follow any change to the fields before it.
    return std::string(result) + "GS06" + std::string(59, ' ') + std::string(receipt);
}

constexpr char kCard[] = "4761739001010010";

class GfiTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        SetPrinterDevices(&printers);
        Mount(2);
    }
    // The printer hook is cleared while printers still exists; otherwise it would go on pointing
    // at a member of a finished fixture.
    void TearDown() override {
        SetPrinterDevices(nullptr);
        MasterFolderTest::TearDown();
    }
    // A second Mount replaces the whole rig and with it the terminal, so a terminal pointer taken
    // earlier is dead. The rig owns the driver, and terminal only borrows it.
    void Mount(int print_receipt) {
        rig = std::make_unique<DeviceRig>();
        DeviceConfig config;
        config.SetString("NAME", "GFI");
        config.SetInt("TIME_OUT", 30);
        config.SetInt("PRINT_RECEIPT", print_receipt);
        terminal = &rig->MountChild(std::make_unique<Gfi>(), config, Gfi::kTypeId);
        rig->Poll(2);
    }
    void Pay(int id, double value) {
        terminal->HandleCommand(EpayRequest("epay", id, value), true, replies.Callback());
    }
    std::vector<std::string> Slips() const {
        std::vector<std::string> all;
        // Reads just the printer of the first routed entry. With nothing routed the list is empty,
        // where taking routed[0] would be undefined.
        if (!printers.routed.empty()) all = printers.TicketsOn(printers.routed[0].printer);
        return all;
    }
    static std::vector<std::string> Warnings() { return TakeBufferedTexts(BufferedMessage::Kind::Warning); }

    ReceiptPrinters printers;
    // Members are destroyed in reverse order, so the rig and its terminal go before this recorder,
    // whose callbacks the terminal was given.
    ReplyRecorder replies;
    std::unique_ptr<DeviceRig> rig;
    Gfi* terminal = nullptr;
};

// PRINT_RECEIPT goes out as a byte of the purchase and also decides who prints: with 2 the POS
// prints nothing, with 1 it prints the receipt text of the answer as two equal slips. The log
// capture spans both runs, so the card number must stay out of the log in either.
TEST_F(GfiTest, AnAcceptedPurchasePaysAndThePosPrintsTheTerminalsReceiptTwice) {
    LogCapture log(5);
    for (const int print_receipt : {2, 1}) {
        SCOPED_TRACE(print_receipt);
        Mount(print_receipt);
        // The recorders belong to the fixture and not to the rig, so entries of the first run
        // outlast the new Mount.
        replies.replies.clear();
        printers.routed.clear();
        Pay(1, 12.50);
        // The text holds the full card number and both kinds of line end. The slip must show
        // twelve stars and the last four digits, 0010, with a plain LF after COMPRA.
        const std::string receipt = std::string("COMPRA\r\nCARD ") + kCard + "\nTOTAL 12.50 EUR\n";
        // No status query after start; the terminal's answer is acknowledged at once.
        ASSERT_TRUE(rig->Play({{F(PurchaseMessage(static_cast<char>(print_receipt), "00001250")), "06"},
                               {"", F(Answer("00", receipt))},
                               {"06", ""}}));
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, 1);
        EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
        EXPECT_EQ(replies.replies[0].reason, "Successful payment");
        if (print_receipt == 2) {
            EXPECT_TRUE(printers.routed.empty());
            continue;
        }
        const std::vector<std::string> slips = Slips();
        ASSERT_EQ(slips.size(), 2u);
        EXPECT_EQ(slips[0], slips[1]);
        EXPECT_NE(slips[0].find("COMPRA\nCARD ************0010\nTOTAL 12.50 EUR"), std::string::npos)
            << slips[0];
    }
    EXPECT_TRUE(LogHidesCard(log.Finish(), kCard));
}

// The cases share one terminal and run in order. Each has to end with one reply and an idle
// driver, or the next Pay would be turned away as busy.
TEST_F(GfiTest, RefusalsNoticesAndLinkFailuresGiveTheirTexts) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        int reply;
        const char* reason;
    };
    const std::string sent = F(PurchaseMessage('\x02', "00001250"));
    // NAKs and silence both allow three sends of the same purchase but end in different texts.
    // Result 90 is a success like 00. For result 75 the reason is the text that came with the
    // refusal, without the two blanks ahead of it.
    const Case cases[] = {
        // ETX and DLE bytes inside an answer are not part of it.
        {"answer holding an ETX",
         {{sent, "06"}, {"", F(std::string("0") + '\x03' + "0GS" + '\x10' + "06")}, {"06", ""}},
         1,
         "Successful payment"},
        {"receipt not had", {{sent, "06"}, {"", F(Answer("90"))}, {"06", ""}}, 1, "Successful payment"},
        {"refused by SIBS",
         {{sent, "06"}, {"", F("75GS06  SALDO INSUFICIENTE")}, {"06", ""}},
         0,
         "SALDO INSUFICIENTE"},
        {"cancelled",
         {{sent, "06"}, {"", F(Answer("71"))}, {"06", ""}},
         0,
         "Cancelled by the operator, client or POS"},
        {"unknown result", {{sent, "06"}, {"", F(Answer("XY"))}, {"06", ""}}, 0, "Unknown error"},
        // A notice is shown and the purchase waits on for its answer.
        {"fallback notice",
         {{sent, "06"}, {"", F(Answer("FM"))}, {"06", F(Answer("00"))}, {"06", ""}},
         1,
         "Successful payment"},
        {"three NAKs", {{sent, "15"}, {sent, "15"}, {sent, "15", 10}}, 0, "Terminal Period Close"},
        {"silence", {{sent, "", 2100}, {sent, "", 2100}, {sent, "", 2100}}, 0, "Terminal is not responding"},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies.replies.clear();
        Pay(id++, 12.50);
        ASSERT_TRUE(Play(*rig, c.script));
        rig->Advance(100);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, c.reply);
        EXPECT_EQ(replies.replies[0].reason, c.reason);
        EXPECT_FALSE(terminal->IsBusy());
    }
    // One warning over all the cases: the FM notice queued it, and no approval, refusal or link
    // failure added another.
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Fallback to magnetic card transaction"});
}

// Status byte 0 means not ready and 1 means ready. Both rests are checked from two sides: 4900 ms
// pass with nothing sent, then 200 ms more, 5100 in all, bring the next frame. The purchase goes
// out twice but is answered once, with 9.99 paid.
TEST_F(GfiTest, ANotReadyTerminalIsAskedForItsStatusAfterARestOfFiveSeconds) {
    Pay(1, 9.99);
    ASSERT_TRUE(
        rig->Play({{F(PurchaseMessage('\x02', "00000999")), "06"}, {"", F("00GS12" + Status(0).substr(6))}}));
    // A status answer (here unasked) that reports the terminal busy: nothing goes out for 5 s,
    // then a status query; a ready status sends the purchase after another rest.
    ASSERT_TRUE(rig->Play({{"06", "", 4900}, {"", ""}}));
    rig->Advance(200);
    ASSERT_TRUE(rig->Play({{F(kStatusQuery), "06"}, {"", F(Status(1))}, {"06", "", 4900}}));
    EXPECT_EQ(rig->TakeSent(), "");
    rig->Advance(200);
    ASSERT_TRUE(
        rig->Play({{F(PurchaseMessage('\x02', "00000999")), "06"}, {"", F(Answer("00"))}, {"06", ""}}));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_DOUBLE_EQ(replies.replies[0].paid, 9.99);
}

// Once the purchase is acknowledged its result is unknown, so silence does not make the driver
// send it again. After the 30 s of TIME_OUT the operator decides: yes replies 1 and no replies 0,
// with the same reason.
TEST_F(GfiTest, SilenceAfterThePurchaseWasTakenAsksTheOperator) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        // A new object for each pass starts with an empty list, so one question is expected each
        // time. It must be in place before the time is advanced, when the question comes.
        QuestionAnswer answer(yes);
        replies.replies.clear();
        Pay(yes ? 11 : 10, 12.50);
        ASSERT_TRUE(rig->Play({{F(PurchaseMessage('\x02', "00001250")), "06"}}));
        rig->Advance(31000);
        ASSERT_EQ(answer.questions.size(), 1u);
        EXPECT_EQ(answer.questions[0], "Communication Timeout. Do you want to close table?");
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, yes ? 1 : 0);
        EXPECT_EQ(replies.replies[0].reason, "Communication Timeout");
        EXPECT_EQ(rig->TakeSent(), "");
    }
}

// The cancel returns 0 and drops the payment without calling its callback. Going 31 s on passes
// the 30 s timeout, which shows that no late reply or frame follows.
TEST_F(GfiTest, ACancelEndsThePurchaseAtOnce) {
    Pay(1, 12.50);
    ASSERT_TRUE(rig->Play({{F(PurchaseMessage('\x02', "00001250")), "06"}}));
    EXPECT_EQ(terminal->CancelCommand("epay", 1), 0);
    EXPECT_FALSE(terminal->IsBusy());
    rig->Advance(31000);
    EXPECT_TRUE(replies.replies.empty());
    EXPECT_EQ(rig->TakeSent(), "");
}

// The replies are not cleared here, so their indexes follow arrival: the busy reply to request 2,
// then the answer to payment 1, then the refusal of request 3.
TEST_F(GfiTest, ARequestDuringAPaymentIsBusyAndThePaymentKeepsItsOwnAnswer) {
    Pay(1, 12.50);
    ASSERT_TRUE(rig->Play({{F(PurchaseMessage('\x02', "00001250")), "06"}}));
    Pay(2, 3.00);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 2);
    EXPECT_EQ(replies.replies[0].reason, "Terminal busy. Try again later");
    ASSERT_TRUE(rig->Play({{"", F(Answer("00"))}, {"06", ""}}));
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[1].id, 1);
    EXPECT_EQ(replies.replies[1].reply, 1);
    // A status answer while nothing is awaited is refused; an amount beyond eight digits is refused
    // at once.
    ASSERT_TRUE(rig->Play({{"", F(Status(0x01))}, {"15", ""}}));
    Pay(3, -1.00);
    ASSERT_EQ(replies.replies.size(), 3u);
    EXPECT_EQ(replies.replies[2].reason, "Invalid ammount");
}

// Settling only listens: no purchase or query goes out, and the driver just acknowledges what the
// terminal still sends. A notice such as RO does not settle the payment; the answer after it does.
TEST_F(GfiTest, AfterARestartAPurchaseAnswerLeftOnTheLineIsTakenForTheUnsettledPayment) {
    SiteTables site;
    OpenDeviceMoneySite(site);
    const DeviceMoneyRecord asked = PaymentRecord(*terminal);
    struct Case {
        const char* name;
        std::string left;  // what the terminal still sends
        DeviceMoneyOutcome::Answer answer;
        double taken;
        // One 06 for each frame left on the line, so a notice and the end give two and silence
        // gives none.
        const char* ack;
    };
    const Case cases[] = {
        {"approved", F(Answer("00")), DeviceMoneyOutcome::Answer::Approved, 12.5, "06"},
        {"approved without receipt", F(Answer("90")), DeviceMoneyOutcome::Answer::Approved, 12.5, "06"},
        {"refused by SIBS", F(Answer("75") + "RECUSADO"), DeviceMoneyOutcome::Answer::Refused, 0, "06"},
        {"a notice, then the end", F(Answer("RO")) + F(Answer("00")), DeviceMoneyOutcome::Answer::Approved,
         12.5, "0606"},
        {"nothing", "", DeviceMoneyOutcome::Answer::Unknown, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DeviceMoneyRecord> record = FindDeviceMoney(OpenDeviceMoney(asked));
        ASSERT_TRUE(record);
        std::vector<DeviceMoneyOutcome> told;
        ASSERT_TRUE(
            terminal->SettleDeviceMoney(*record, [&](const DeviceMoneyOutcome& o) { told.push_back(o); }));
        EXPECT_TRUE(terminal->IsBusy());
        // The outcome must be told within these 16 s. Silence gives Unknown with 0 taken, never a
        // refusal, because the payment may have gone through.
        ASSERT_TRUE(rig->Play({{"", c.left, 100}, {c.ack, "", 16000}}));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].answer, c.answer);
        EXPECT_DOUBLE_EQ(told[0].taken, c.taken);
        EXPECT_FALSE(terminal->IsBusy());
        // Closing the record keeps it from being the open one that takes the approval played after
        // the loop.
        CloseDeviceMoney(record->number, DeviceMoneyState::Told);
    }
    // Once nothing is listening: an open record takes the approval; without one the operator is told.
    const uint32_t number = OpenDeviceMoney(asked);
    ASSERT_TRUE(rig->Play({{"", F(Answer("00")), 100}, {"06", ""}}));
    EXPECT_EQ(FindDeviceMoney(number)->state, DeviceMoneyState::Approved);
    // From here the record no longer takes an answer, so the next approval has no payment to go to
    // and becomes an error message.
    HandBackForAMovedTable(rig->clock, number);
    ClearBufferedMessages();
    ASSERT_TRUE(rig->Play({{"", F(Answer("00")), 100}, {"06", ""}}));
    const std::vector<std::string> errors = TakeBufferedTexts(BufferedMessage::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("answered a purchase that no payment awaits: approved"), std::string::npos);
    // A status answer outside an exchange is still refused.
    ASSERT_TRUE(rig->Play({{"", F(Status(0x01)), 100}, {"15", ""}}));
}

}  // namespace
