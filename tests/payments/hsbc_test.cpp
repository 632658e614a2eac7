/*
 * Runs the HsbcTerminal driver against a scripted terminal, from the request text to the reply,
 * the printed copies and the questions put to the operator. The link uses enquiry (05), ACK (06),
 * NAK (15) and end of transmission (04): a side enquires before it sends, and a block is
 * acknowledged or asked for again. PaymentExchange holds the steps that requests have in common,
 * and a test appends what follows. Fixture tests call Mount first, because it creates the terminal
 * and picks the model: 0 answers from the result code alone, while 1 goes on to fetch and print a
 * receipt. After an accepted payment, a failure while fetching that receipt still gives the
 * accepted reply.
 */
#include "payments/hsbc/hsbc_terminal.h"

#include <gtest/gtest.h>

#include "devices/protocol/card_mask.h"
#include "documents/delivery/print_delivery.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "payments/terminal/terminal_wait_box.h"
#include "sales/payment/device_money.h"
#include "support/log_capture.h"
#include "support/receipt_printers.h"
#include "terminal_rig.h"

namespace {

// STX, the text, ETX (or ETB), and the XOR of everything after STX.
std::string Block(std::string_view text, bool last = true, bool spoil = false) {
    std::string frame = "\x02" + std::string(text) + (last ? '\x03' : '\x17');
    uint8_t check = 0;
    // Starts at 1 to leave STX out, but takes in the end byte. The text "0" gives 30 xor 03 = 33
    // in hex, so the frame is 02 30 03 33.
    for (size_t i = 1; i < frame.size(); ++i) check ^= static_cast<uint8_t>(frame[i]);
    // Since 5a is not zero, a spoiled check can never equal the right one; 33 becomes 69.
    frame += static_cast<char>(spoil ? check ^ 0x5a : check);
    return RigHex(frame);
}
// The result code is the third character, after "00"; forty blanks fill the rest of the answer.
std::string Fixed(char code) { return Block(std::string("00") + code + std::string(40, ' ')); }

// The text is 99, the amount in cents as eight digits, six more digits, a request word filled with
// blanks to ten characters, and A010B012. A purchase leaves the word blank and has 200826 where
// TICKET and REVERSAL have 100826.
const std::string kPurchase = Block("9900001250200826          A010B012");
const std::string kTicket = Block("9900001250100826TICKET    A010B012");
const std::string kReversal = Block("9900001250100826REVERSAL  A010B012");
const char* const kCard = "4761739001010010";

// The merchant copy asks for a signature; the customer copy shows the verification result. The
// terminal sends the RECEIPT elements side by side; some answers wrap them in one element.
std::vector<std::string> Receipts(bool wrapped) {
    // The text is cut inside the PAN element: the first part ends after its opening tag and the
    // second begins with the card number. No part is complete XML by itself, so the driver has to
    // join the blocks before it reads them.
    std::vector<std::string> parts = {
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><RECEIPTS><RECEIPT STYPE=\"MERCHANT\">"
        "<LF ID=\"1\" ID_NAME=\"HEADER\" W=\"YES\">HSBC MERCHANT</LF><LF ID=\"5\" ID_NAME=\"PAN\">",
        std::string(kCard) +
            "</LF><LO>LS</LO><LF ID=\"20\" ID_NAME=\"CVM RESULT\" B=\"YES\">PLEASE SIGN</LF>"
            "<LF ID=\"31\" ID_NAME=\"SIGNATURE BOX\">X__________</LF></RECEIPT>",
        "<RECEIPT STYPE=\"CUSTOMER\"><LF ID=\"1\" ID_NAME=\"HEADER\">HSBC CUSTOMER</LF>"
        "<LF ID=\"20\" ID_NAME=\"CVM RESULT\">SIGNATURE VERIFIED</LF></RECEIPT></RECEIPTS>",
    };
    if (!wrapped) {
        // The counts are the lengths of the two tags, 10 and 11 characters. What remains has two
        // RECEIPT elements at the top level, which a single XML document does not allow, so the
        // driver must cope with that form as well.
        parts[0].erase(parts[0].find("<RECEIPTS>"), 10);
        parts[2].erase(parts[2].find("</RECEIPTS>"), 11);
    }
    return parts;
}

// Records the texts of the wait boxes the driver opens, for a test's life.
struct BoxWatch {
    BoxWatch() {
        SetTerminalWaitStandIn([this](const TerminalWaitBox& box) { texts.push_back(box.text); });
    }
    ~BoxWatch() { SetTerminalWaitStandIn(nullptr); }
    std::vector<std::string> texts;
};

class HsbcTest : public ::testing::Test {
  protected:
    // terminal is null until this has run. The 30 s of TIME_OUT are what the 31000 ms waits in the
    // tests go past. Clearing the messages last keeps anything queued while mounting out of a
    // test's results.
    void Mount(int model) {
        DeviceConfig config;
        config.SetInt("TIME_OUT", 30);
        config.SetInt("MODEL", model);
        terminal = &rig.MountChild(std::make_unique<HsbcTerminal>(), config, HsbcTerminal::kTypeId);
        rig.Poll(2);
        SetPrinterDevices(&printers);
        ClearBufferedMessages();
    }
    // The body runs before the members are destroyed, so the hook is cleared while printers still
    // exists.
    ~HsbcTest() override { SetPrinterDevices(nullptr); }
    void Pay(int id, double value) {
        terminal->HandleCommand(EpayRequest("epay", id, value), true, replies.Callback());
    }
    std::string Printed() const {
        // The tickets run together into one text, so a search finds a phrase on whichever copy
        // carries it but shows nothing about which copy that was.
        std::string all;
        if (printers.routed.empty()) return all;
        for (const std::string& ticket : printers.TicketsOn(printers.routed[0].printer)) all += ticket;
        return all;
    }
    // The payment message out and its answer in, up to our ACK of the answer.
    static std::vector<Step> PaymentExchange(const std::string& request, const std::string& answer) {
        // The driver's 04 gives up the line, and the terminal's 05 then asks to send the answer.
        // The ACK of that answer is left to the caller because it varies: alone when the exchange
        // ends, or joined with a new enquiry as "06 05" when the driver goes straight on.
        return {{"05", "06"}, {request, "06"}, {"04", "05"}, {"06", answer}};
    }

    ReceiptPrinters printers;
    ReplyRecorder replies;
    DeviceRig rig;
    HsbcTerminal* terminal = nullptr;
};

// Amounts are given in cents, so 1234 becomes 00001234. A purchase and a refund both leave the
// word blank and differ only in 200826 against 201826.
TEST(HsbcRequest, TheMessageCarriesTheAmountAndTheRequestWord) {
    EXPECT_EQ(HsbcTerminal::BuildRequest(HsbcTerminal::Kind::Purchase, 1234),
              "9900001234200826          A010B012");
    EXPECT_EQ(HsbcTerminal::BuildRequest(HsbcTerminal::Kind::Refund, 500),
              "9900000500201826          A010B012");
    EXPECT_EQ(HsbcTerminal::BuildRequest(HsbcTerminal::Kind::Receipt, 1234),
              "9900001234100826TICKET    A010B012");
    // Four groups split by blanks are masked as one card number, keeping the blanks and the last
    // four digits. The date and the amount stay as they are.
    EXPECT_EQ(MaskCardNumbersIn("PAN 4761 7390 0101 0010 on 12/2026, 1250"),
              "PAN **** **** **** 0010 on 12/2026, 1250");
}

// Code 0 accepts, 4 refuses and 6 reports a cancel; the last two reply 0. A negative value goes
// out as a refund without its sign: -5.00 is 00000500 with 201826. One terminal serves all the
// cases, so each must leave it idle.
TEST_F(HsbcTest, TheIct220AnswersFromThePaymentsResultCode) {
    Mount(0);
    struct Case {
        double value;
        std::string request;
        char code;
        int reply;
        const char* reason;
    };
    const Case cases[] = {
        {12.50, kPurchase, '0', 1, "Transaction accepted"},
        {12.50, kPurchase, '4', 0, "Transaction refused"},
        {12.50, kPurchase, '6', 0, "Cancelled by operator"},
        {-5.00, Block("9900000500201826          A010B012"), '0', 1, "Transaction accepted"},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        replies.replies.clear();
        Pay(id, c.value);
        std::vector<Step> script = PaymentExchange(c.request, Fixed(c.code));
        // Model 0 stops here, with the ACK and the terminal's 04; no receipt is requested, which
        // is why nothing is routed to a printer.
        script.push_back({"06", "04"});
        ASSERT_TRUE(Play(rig, script));
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].id, id);
        EXPECT_EQ(replies.replies[0].reply, c.reply);
        EXPECT_EQ(replies.replies[0].reason, c.reason);
        EXPECT_FALSE(terminal->IsBusy());
        ++id;
    }
    EXPECT_TRUE(printers.routed.empty());
}

// The merchant copy prints in every run. With the signature accepted, the exchange ends and the
// customer's copy is offered. With it refused, the driver sends a reversal, prints the customer's
// copy unasked with a void box and the refusal in place of the verification text, and replies 0
// with nothing paid.
TEST_F(HsbcTest, AReceiptInThreeBlocksWithOneBadPrintsWholeAndTheSignatureDecides) {
    LogCapture log(5);
    Mount(1);
    for (const bool wrapped : {true, false}) {
        for (const bool signature_ok : {true, false}) {
            SCOPED_TRACE(signature_ok ? "signature OK" : "signature refused");
            SCOPED_TRACE(wrapped ? "receipts in one element" : "receipts side by side");
            const std::vector<std::string> receipts = Receipts(wrapped);
            // One value answers every question of the run, so true accepts the signature and also
            // prints the customer's copy.
            QuestionAnswer answer(signature_ok);
            replies.replies.clear();
            printers.routed.clear();
            Pay(1, 12.50);
            std::vector<Step> script = PaymentExchange(kPurchase, Fixed('0'));
            // A block with a bad check gets 15 and comes again, while the blocks acknowledged
            // before it are kept. The parts must be joined in order, without the spoiled copies,
            // for the receipt to be readable.
            const std::vector<Step> receipt = {
                {"06 05", "06"},  // our ACK of the answer, then ENQ of the receipt request
                {kTicket, "06"},
                {"04", "05"},
                {"06", Block(receipts[0], false)},
                {"06", Block(receipts[1], false, true)},  // a bad check: only this block is asked again
                {"15", Block(receipts[1], false)},
                {"06", Block(receipts[2], true, true)},  // the last block, bad once too
                {"15", Block(receipts[2], true)},
            };
            script.insert(script.end(), receipt.begin(), receipt.end());
            if (signature_ok) {
                script.push_back({"06", "04"});
            } else {
                // The ACK of the last receipt block goes out together with the enquiry for the
                // reversal, so the terminal's 04 comes only after the reversal's own answer.
                const std::vector<Step> reversal = {
                    {"06 05", "06"}, {kReversal, "06"}, {"04", "05"}, {"06", Fixed('0')}, {"06", "04"}};
                script.insert(script.end(), reversal.begin(), reversal.end());
            }
            ASSERT_TRUE(Play(rig, script));
            ASSERT_EQ(replies.replies.size(), 1u);
            EXPECT_EQ(replies.replies[0].reply, signature_ok ? 1 : 0);
            EXPECT_EQ(replies.replies[0].reason,
                      signature_ok ? "Transaction accepted" : "SIGNATURE NOT ACCEPTED");
            EXPECT_EQ(replies.replies[0].has_paid, signature_ok);
            // A refused signature reverses the sale; an accepted one offers the customer's copy.
            ASSERT_EQ(answer.questions.size(), signature_ok ? 2u : 1u);
            EXPECT_EQ(answer.questions[0], "Signature OK?");
            if (signature_ok) {
                EXPECT_EQ(answer.questions[1], "Do you want to print customer receipt?");
            }
            const std::string printed = Printed();
            EXPECT_NE(printed.find("PLEASE SIGN"), std::string::npos) << printed;
            EXPECT_NE(printed.find("X__________"), std::string::npos) << printed;
            EXPECT_NE(printed.find("************0010"), std::string::npos) << printed;
            // The second block carries the number in full, so the masked form has to be the only
            // one that reaches paper.
            EXPECT_EQ(printed.find(kCard), std::string::npos) << printed;
            EXPECT_NE(printed.find("HSBC CUSTOMER"), std::string::npos) << printed;
            if (signature_ok) {
                EXPECT_NE(printed.find("SIGNATURE VERIFIED"), std::string::npos) << printed;
            } else {
                EXPECT_NE(printed.find("*        VOID         *"), std::string::npos) << printed;
                EXPECT_NE(printed.find("SIGNATURE NOT ACCEPTED"), std::string::npos) << printed;
                EXPECT_EQ(printed.find("SIGNATURE VERIFIED"), std::string::npos) << printed;
            }
            EXPECT_FALSE(terminal->IsBusy());
        }
    }
    EXPECT_TRUE(LogHidesCard(log.Finish(), kCard));
}

// In each case the payment was answered with code 0 before the trouble starts, so the reason stays
// "Transaction accepted". A missing or unreadable receipt replies 1. A refused signature replies 0
// even though its reversal failed, and a buffered message tells the operator that the sale was not
// reversed.
TEST_F(HsbcTest, OnceThePaymentIsAnsweredLaterFailuresAnswerItsResult) {
    Mount(1);
    struct Case {
        const char* name;
        bool signature_ok;
        std::vector<Step> tail;  // after the receipt request (or the reversal) is written
        int reply;
        bool warned;
    };
    // The unreadable receipt has a right check, so it is acknowledged and not asked for again;
    // only its XML fails. The reversal's enquiry is tried three times, first joined to the ACK and
    // then twice alone, and 04 ends the attempt.
    const Case cases[] = {
        {"the receipt never comes", true, {{"04", "", 31000}}, 1, false},
        {"unreadable receipt", true, {{"04", "05"}, {"06", Block("<RECEIPT <<")}, {"06", ""}}, 1, false},
        {"the reversal is refused on the link",
         false,
         {{"04", "05"},
          {"06", Block(Receipts(true)[0] + Receipts(true)[1] + Receipts(true)[2])},
          {"06 05", "15"},
          {"05", "15"},
          {"05", "15"},
          {"04", ""}},
         0,
         true},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuestionAnswer answer(c.signature_ok);
        replies.replies.clear();
        // A warning left by an earlier case would otherwise be counted for this one.
        ClearBufferedMessages();
        Pay(id, 12.50);
        std::vector<Step> script = PaymentExchange(kPurchase, Fixed('0'));
        script.push_back({"06 05", "06"});
        script.push_back({kTicket, "06"});
        script.insert(script.end(), c.tail.begin(), c.tail.end());
        ASSERT_TRUE(Play(rig, script));
        rig.Advance(50);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, c.reply);
        EXPECT_EQ(replies.replies[0].reason, "Transaction accepted");
        // No close-table question: the payment's own answer is known.
        for (const std::string& question : answer.questions)
            EXPECT_NE(question, "Communication Timeout. Do you want to close table?");
        bool warned = false;
        // Taking a message removes it, so the loop drains the queue and finds the warning wherever
        // it stands among the others.
        while (std::optional<BufferedMessage> message = TakeBufferedMessage())
            if (message->text.View().starts_with("Transaction Not Reversed")) warned = true;
        EXPECT_EQ(warned, c.warned);
        EXPECT_FALSE(terminal->IsBusy());
        ++id;
    }
}

// The fault arrives between the receipt request and the receipt, when the sale is already
// accepted, so it cannot turn the reply into a failure. A fault present before the request is
// answered as not ready instead.
TEST_F(HsbcTest, APortFaultDuringTheReceiptAnswersThePaymentsResult) {
    Mount(1);
    Pay(1, 12.50);
    std::vector<Step> script = PaymentExchange(kPurchase, Fixed('0'));
    script.push_back({"06 05", "06"});
    script.push_back({kTicket, "06"});
    script.push_back({"04", ""});
    ASSERT_TRUE(Play(rig, script));
    // Set directly on the driver, which notices it on the next polls; the script plays no part in
    // it.
    terminal->status = 0x30001;
    rig.Poll(2);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_EQ(replies.replies[0].reason, "Transaction accepted");
    EXPECT_FALSE(terminal->IsBusy());
    terminal->status = 0;
}

// The point of failure decides the result. When the enquiry is refused three times the purchase
// text has never gone out, and the payment fails. Once the purchase is acknowledged its result is
// unknown, so silence leads to a question: yes replies 1 and no replies 0.
TEST_F(HsbcTest, LinkFailuresAndSilenceAfterThePurchase) {
    Mount(0);
    {
        SCOPED_TRACE("three NAKs");
        Pay(1, 12.50);
        ASSERT_TRUE(rig.Play({{"05", "15"}, {"05", "15"}, {"05", "15"}, {"04", ""}}));
        rig.Advance(50);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reason, "Terminal is not responding");
    }
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "silent, closed" : "silent, kept open");
        QuestionAnswer answer(yes);
        replies.replies.clear();
        Pay(2, 12.50);
        ASSERT_TRUE(rig.Play({{"05", "06"}, {kPurchase, "06"}, {"04", ""}}));
        // The second request is turned away while the first still waits, so its reply has index 0
        // and the first payment's comes after it at index 1.
        Pay(3, 1.00);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reason, "Terminal busy. Try again later");
        rig.Advance(31000);
        ASSERT_EQ(answer.questions.size(), 1u);
        EXPECT_EQ(answer.questions[0], "Communication Timeout. Do you want to close table?");
        ASSERT_EQ(replies.replies.size(), 2u);
        EXPECT_EQ(replies.replies[1].reply, yes ? 1 : 0);
        EXPECT_EQ(replies.replies[1].reason, "Communication Timeout");
    }
    // A payment of 0 and a port fault are answered at once.
    replies.replies.clear();
    Pay(4, 0);
    rig.Peer();
    terminal->status = 0x30001;
    Pay(5, 12.50);
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[0].reason, "Terminal is not responding");
    EXPECT_EQ(replies.replies[1].reason,
              "Terminal not ready. Verify terminal configurations and try again later");
}

}  // namespace

namespace {

// The record's 12.5 does not go into the request, which carries 00000000. An answer that is blank
// after "00" confirms nothing, so the outcome is Unknown. It is told through the callback given to
// SettleDeviceMoney, and the payment replies stay empty.
TEST_F(HsbcTest, AfterARestartTheDuplicateIsAskedForAndTheOperatorJudges) {
    Mount(1);
    QuestionAnswer answer(false);
    DeviceMoneyRecord record;
    record.amount = 12.5;
    std::vector<DeviceMoneyOutcome> told;
    ASSERT_TRUE(terminal->SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { told.push_back(o); }));
    // The payment is never sent again: only the duplicate, which the terminal does not confirm here.
    const std::string duplicate = Block("9900000000100826DUPLIC    A010B012");
    std::vector<Step> script = PaymentExchange(duplicate, Block("00" + std::string(80, ' ')));
    script.push_back({"06", "04"});
    ASSERT_TRUE(Play(rig, script));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].answer, DeviceMoneyOutcome::Answer::Unknown);
    EXPECT_TRUE(answer.questions.empty());
    EXPECT_TRUE(replies.replies.empty());
    EXPECT_FALSE(terminal->IsBusy());
}

// Control returns 0 when it starts the report and 5 while one is running, and the turned-away call
// leaves the running exchange as it was. A report belongs to no payment, so no reply is given.
TEST_F(HsbcTest, ControlByteFiveFetchesAndPrintsTheReport) {
    Mount(1);
    const uint8_t report = 5;
    // An LF element prints its text, while VOIDBOX in an LO element prints the framed VOID line
    // checked below.
    const std::string auxiliary =
        "<?xml version=\"1.0\"?><RECEIPTS><RECEIPT STYPE=\"AUXILIARY\"><LF ID=\"1\">TOTALS 12.50</LF>"
        "<LO>VOIDBOX</LO></RECEIPT></RECEIPTS>";
    // Control byte 5 fetches the report on a terminal other than the master.
    const int own_number = ThisTerminal.number;
    ThisTerminal.number = 2;
    EXPECT_EQ(terminal->Control({&report, 1}), 0);
    EXPECT_TRUE(terminal->IsBusy());
    EXPECT_EQ(terminal->Control({&report, 1}), 5);
    ASSERT_TRUE(rig.Play({{"05", "06"},
                          {Block("9900000000100826REPORT    A010B012"), "06"},
                          {"04", "05"},
                          {"06", Block(auxiliary)},
                          {"06", "04"}}));
    ThisTerminal.number = own_number;
    EXPECT_FALSE(terminal->IsBusy());
    const std::string printed = Printed();
    EXPECT_NE(printed.find("TOTALS 12.50"), std::string::npos) << printed;
    EXPECT_NE(printed.find("*        VOID         *"), std::string::npos) << printed;
    EXPECT_TRUE(replies.replies.empty());
}

// Model 0 returns 6, distinct from the 5 of a busy driver, and starts nothing.
TEST_F(HsbcTest, ControlIsRefusedByTheIct220) {
    Mount(0);
    const uint8_t report = 5;
    EXPECT_EQ(terminal->Control({&report, 1}), 6);
    EXPECT_FALSE(terminal->IsBusy());
}

}  // namespace

namespace {

// An operation is two exchanges in a row: its own request, then REPORT once the confirmation word
// has come. In between, the terminal's reply 0406 carries both the end of the first exchange and
// the ACK of the new enquiry, so the driver has to handle two control bytes arriving together.
TEST_F(HsbcTest, TheDayAndBalanceOperationsOfTheMenuGoOnWithTheirReportOnlyWhenConfirmed) {
    Mount(1);
    const std::string auxiliary =
        "<?xml version=\"1.0\"?><RECEIPTS><RECEIPT STYPE=\"AUXILIARY\"><LF ID=\"1\">DAY TOTALS</LF>"
        "</RECEIPT></RECEIPTS>";
    // Three characters and 67 blanks put the word at offset 70, counted from zero. The leading 000
    // is the same for EODOK and EODNO, so a good result code is not enough and the word decides.
    const auto confirmation = [](const char* word) { return Block("000" + std::string(67, ' ') + word); };
    struct Case {
        HsbcTerminal::Kind kind;
        const char* request;
        const char* word;
    };
    const Case cases[] = {
        {HsbcTerminal::Kind::EndOfDay, "9900000000100826EOD       A010B012", "EODOK"},
        {HsbcTerminal::Kind::XBalance, "9900000000100826XBAL      A010B012", "XBALOK"},
        {HsbcTerminal::Kind::ZBalance, "9900000000100826ZBAL      A010B012", "ZBALOK"},
    };
    // The box the operator waits in opens only once the terminal has confirmed.
    BoxWatch watch;
    std::vector<std::string>& boxes = watch.texts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        printers.routed.clear();
        boxes.clear();
        ASSERT_TRUE(terminal->StartMenuOperation(c.kind));
        // A second operation is turned away with false and must not disturb the exchange that the
        // first has begun.
        EXPECT_FALSE(terminal->StartMenuOperation(HsbcTerminal::Kind::ZBalance));
        // The empty answer halts the script after the driver has acknowledged the terminal's
        // enquiry, which leaves a moment to check that no box is open before the confirmation is
        // sent.
        ASSERT_TRUE(Play(rig, PaymentExchange(Block(c.request), "")));
        EXPECT_TRUE(boxes.empty());
        ASSERT_TRUE(Play(rig, {{"", confirmation(c.word)}}));
        rig.Poll(2);
        EXPECT_EQ(boxes, std::vector<std::string>{"Waiting for report..."});
        // The report's enquiry follows our acknowledgement at once.
        ASSERT_TRUE(rig.Play({{"0605", "0406"},
                              {Block("9900000000100826REPORT    A010B012"), "06"},
                              {"04", "05"},
                              {"06", Block(auxiliary)},
                              {"06", "04"}}));
        EXPECT_FALSE(terminal->IsBusy());
        EXPECT_NE(Printed().find("DAY TOTALS"), std::string::npos);
    }
    // An answer without the confirmation word ends the operation with nothing more sent or shown.
    boxes.clear();
    ASSERT_TRUE(terminal->StartMenuOperation(HsbcTerminal::Kind::EndOfDay));
    ASSERT_TRUE(
        Play(rig, PaymentExchange(Block("9900000000100826EOD       A010B012"), confirmation("EODNO"))));
    // After the terminal's 04, three seconds pass with nothing expected from the driver, which
    // shows that no report is requested.
    ASSERT_TRUE(rig.Play({{"06", "04"}, {"", "", 3000}}));
    EXPECT_FALSE(terminal->IsBusy());
    EXPECT_TRUE(replies.replies.empty());
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
