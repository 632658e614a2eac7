/*
 * Drives SvdiTerminal over a scripted link and checks what the till gets back. A test hands the
 * terminal a command, the rig compares the outgoing request with RequestHex, feeds in a record
 * made by Reply, and moves the clock; the recorder, the printers and the operator hooks then show
 * the outcome. The two SvdiRecords tests need no terminal and check the text builders and readers
 * alone. The operator hooks and printer devices are process-wide, so the fixture and
 * QuestionAnswer put them back. Within a test, commands run one at a time: the next one may start
 * only after the previous exchange has been played out.
 */
#include "payments/svdi/svdi_terminal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "devices/protocol/wire.h"
#include "foundation/messages/message_queue.h"
#include "sales/payment/device_money.h"
#include "support/log_capture.h"
#include "support/receipt_printers.h"
#include "terminal_rig.h"
#include "ui/input/card_data.h"

namespace {

const char* const kCard = "4761739001010119";

// Spells a whole request as the rig's hex text, two digits a byte. The result of BuildFixedRequest
// is dereferenced unchecked, so pass only arguments it accepts. sub_code is a raw character: the
// default is the digit '0', not the byte 0.
std::string RequestHex(char kind, int64_t cents, std::string_view data = "", char sub_code = '0') {
    const FixedRequest request = *BuildFixedRequest(kind, sub_code, cents, data);
    return RigHex(std::string_view(reinterpret_cast<const char*>(request.data()), request.size()));
}

// One entry of a reply's data block. The length goes into a single byte, so a value must stay
// within 255 characters.
struct Item {
    std::string tag, value;
};

// A reply record: return code, receipt, items; lengths may be forced to lie.
std::string Reply(int32_t code, std::string_view receipt, std::vector<Item> items = {},
                  std::optional<uint32_t> receipt_length = std::nullopt) {
    WireWriter w;
    w.U32(static_cast<uint32_t>(code));
    // A forced length changes only this number, not the text written after it, so a record can
    // claim more receipt than it holds.
    w.U32(receipt_length.value_or(static_cast<uint32_t>(receipt.size())));
    w.Text(receipt);
    std::string data;
    // An item is its tag, one length byte and its value: A030 with P151 becomes "A030", the byte 4
    // and "P151", nine bytes in all. With an empty receipt the two-byte data length sits at
    // offsets 8 and 9 and the items start at 10; tests that patch a record rely on this.
    for (const Item& item : items) data += item.tag + static_cast<char>(item.value.size()) + item.value;
    w.U16BigEndian(static_cast<uint16_t>(data.size()));
    w.Text(data);
    std::vector<uint8_t> bytes = w.Take();
    // Zeros fill the record up to its fixed size. The same call would silently cut off a longer
    // one, so keep receipts and items short enough to fit.
    bytes.resize(kFixedReplySize, 0);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
std::string Hex(const std::string& bytes) { return RigHex(bytes); }

// A complete successful purchase: a merchant receipt showing the full card number, the separator
// ESC t 3, a customer receipt, and P151 as the payment message code. The card number is there so
// that tests can see it masked on paper and absent from the log.
const std::string kPaid = Reply(
    0, std::string("MERCHANT\nVISA ") + kCard + "\n12.50\x1bt\x03" + "CUSTOMER\n12.50", {{"A030", "P151"}});

class SvdiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        DeviceConfig config;
        // Silent steps advance the clock by 30010 ms, just past these 30 seconds. Change both
        // together.
        config.SetInt("TIME_OUT", 30);
        config.SetInt("SHOW_PURCHASE_ACK", 1);
        terminal = &rig.MountChild(std::make_unique<SvdiTerminal>(), config, SvdiTerminal::kTypeId);
        rig.Poll(2);
        SetPrinterDevices(&printers);
        ClearBufferedMessages();
    }
    // Runs before the members are destroyed, so the printer hook no longer points at printers when
    // they go. It also drops the box and chooser lambdas, which hold references to locals of the
    // finished test body.
    ~SvdiTest() override {
        SetPrinterDevices(nullptr);
        SvdiTerminal::SetConfirmationBox(nullptr);
        SvdiTerminal::SetOptionChooser(nullptr);
    }
    // The command only starts here; its answer usually arrives while the rig is played. The
    // callback writes into replies, which must outlive the pending command.
    void Pay(int id, double value) {
        terminal->HandleCommand(EpayRequest("epay", id, value), true, replies.Callback());
    }
    // Reads only the printer that the first routed job went to. The check for an empty list keeps
    // routed[0] valid when nothing was printed.
    std::vector<std::string> Tickets() const {
        if (printers.routed.empty()) return {};
        return printers.TicketsOn(printers.routed[0].printer);
    }

    // Members are destroyed in reverse order, so rig, which took over the terminal, goes before
    // the recorder and printers the terminal may still refer to. Keep rig below them.
    ReceiptPrinters printers;
    ReplyRecorder replies;
    DeviceRig rig;
    // Points at the driver mounted in rig, which owns it; never delete it here.
    SvdiTerminal* terminal = nullptr;
};

TEST(SvdiRecords, DataTextsAndReadersFollowTheirLayouts) {
    // Each of these four texts is 22 characters long. The refund is eight digits of cents, then
    // date and time: 00001234, 20240305, 090807.
    EXPECT_EQ(SvdiRefundData(1234, 2024, 3, 5, 9, 8, 7), "0000123420240305090807");
    EXPECT_EQ(SvdiServicePaymentData(123, 456789), "0012300045678900000000");
    EXPECT_EQ(SvdiSurveyData(3, 5, true, 2024, 6, 30, 14, 5, 9), "0305020240630140509000");
    EXPECT_EQ(SvdiOptionData(7), "7000000000000000000000");
    // The explicit length of 11 keeps the closing NUL in the string; 22 hex digits cover exactly
    // those 11 bytes.
    EXPECT_EQ(RequestHex('S', 1234).substr(0, 22), RigHex(std::string("S000001234\0", 11)));
    // The sign comes from its own argument, not from the digits: 12345 cents with '-' give
    // -123.45. A blank field reads as 0.
    EXPECT_DOUBLE_EQ(ParseCents("0000012345", 10, '-'), -123.45);
    EXPECT_DOUBLE_EQ(ParseCents("   ", 3, '+'), 0);
    EXPECT_EQ(TwoDigitCount("07xx"), 7);
    // The literal is split because B is a hex digit: written as one, \x03B would be read as a
    // single escape.
    EXPECT_EQ(SplitSvdiReceipts("A\x1bt\x03"
                                "B"),
              (std::vector<std::string>{"A", "B"}));
    // A separator at the end adds no empty receipt.
    EXPECT_EQ(SplitSvdiReceipts("A\x1bt\x03"), (std::vector<std::string>{"A"}));
}

TEST(SvdiRecords, TheReplyTreeGroupsCommandsTransactionsContractsAndRecords) {
    FixedReply reply;
    // The second A030 starts a second command, while A001, which stands before the first, still
    // belongs to the first command. The first A164 announces two transactions, the second one
    // contract; A346 announces one record. Items that fit no group, such as A999, land in the
    // fields.
    reply.items = {{"A001", "1"},   {"A030", "P142"}, {"A164", "02"},         {"A054", "VISA"},
                   {"A052", "3"},   {"A053", "1250"}, {"A054", "MB"},         {"A052", "1"},
                   {"A053", "500"}, {"A164", "01"},   {"A054", "C1"},         {"A052", "2"},
                   {"A149", "-"},   {"A053", "300"},  {"A149", "+"},          {"A103", "10"},
                   {"A164", "09"},  {"A149", "-"},    {"A089", "0000012345"}, {"A030", "P108"},
                   {"A346", "01"},  {"A135", "R1"},   {"A132", "X"},          {"A999", "y"}};
    const XmlNode tree = SvdiReplyTree(reply);
    ASSERT_EQ(tree.ChildCount(), 4);  // ret, siz and two commands
    const XmlNode* first = tree.Child(2);
    EXPECT_EQ(first->GetText("fields.A001", ""), "1");
    EXPECT_EQ(first->Find("transactions")->ChildCount(), 2);
    EXPECT_EQ(first->GetText("transactions.transaction.A054", ""), "VISA");
    EXPECT_EQ(first->Find("contracts")->ChildCount(), 1);
    EXPECT_EQ(NthFieldText(*first->Find("fields"), "a164", 2), "09");  // a third count is a plain field
    const XmlNode* second = tree.Child(3);
    EXPECT_EQ(second->GetText("records.record.A132", ""), "X");
    EXPECT_EQ(second->GetText("fields.A999", ""), "y");

    const SvdiPeriodTotals totals = ReadPeriodTotals(tree);
    EXPECT_DOUBLE_EQ(totals.total, -123.45);
    EXPECT_EQ(totals.transaction_count, 2);
    ASSERT_EQ(totals.transactions.size(), 2u);
    // Amounts are in cents: 1250 reads as 12.5.
    EXPECT_DOUBLE_EQ(totals.transactions[0].a053, 12.5);
    ASSERT_EQ(totals.contracts.size(), 1u);
    // An A149 sign holds for the amounts after it until the next sign: '-' makes 300 into -3.0,
    // then '+' makes 10 into 0.1.
    EXPECT_DOUBLE_EQ(totals.contracts[0].a053, -3.0);
    EXPECT_DOUBLE_EQ(totals.contracts[0].a103, 0.1);
}

TEST_F(SvdiTest, PurchaseAnswersEachGetOneReplyWithTheirText) {
    struct Case {
        const char* name;
        std::string answer;
        bool question_yes;
        int reply;
        const char* reason;
        size_t questions;
    };
    // In the item case the receipt is empty, so offset 8 holds the data length. Replacing it with
    // 2 leaves too little room even for the tag A030, and the record cannot show a payment. The
    // explicit size in the std::string keeps its leading NUL. Question counts matter as much as
    // replies: clear results must not bother the operator, unclear ones must ask exactly once.
    const Case cases[] = {
        {"paid", kPaid, false, 1, "Successful payment", 0},
        {"paid on a chip card", Reply(0, "CUSTOMER\n12.50", {{"A030", "P155"}}), false, 1,
         "Successful payment", 0},
        {"paid with a merchant line", Reply(0, "CUSTOMER\n12.50", {{"A030", "P251"}}), false, 1,
         "Successful payment", 0},
        {"cancelled on the pinpad", Reply(10, ""), false, 0, "The transaction was cancelled by the pinpad",
         0},
        {"rejected", Reply(16, "REJECTED\n"), false, 0, "The transaction was rejected by host", 0},
        // Lengths beyond the record are never read; the card may be charged, so the operator judges.
        {"receipt length 0x7FFFFFFF", Reply(0, "", {}, 0x7FFFFFFFu), true, 1,
         "Transaction was confirmed by operator", 1},
        {"an item beyond its data",
         Reply(0, "", {{"A030", "P151"}}).replace(8, 2, std::string("\x00\x02", 2)), false, 0,
         "Transaction was not confirmed by operator", 1},
        {"silent", "", true, 1, "Communication Timeout", 1},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round, so each case starts with an empty question list and its own fixed
        // answer.
        QuestionAnswer answer(c.question_yes);
        replies.replies.clear();
        Pay(id++, 12.50);
        // An empty answer sends nothing back, and 30010 ms then run the timeout out; a real answer
        // needs only 10 ms.
        ASSERT_TRUE(Play(rig, {{RequestHex('S', 1250), Hex(c.answer), c.answer.empty() ? 30010 : 10}}));
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, c.reply);
        EXPECT_EQ(replies.replies[0].reason, c.reason);
        // A refusal must leave the paid node out altogether, not just report 0.
        EXPECT_EQ(replies.replies[0].has_paid, c.reply == 1);
        EXPECT_DOUBLE_EQ(replies.replies[0].paid, c.reply == 1 ? 12.5 : 0);
        EXPECT_EQ(answer.questions.size(), c.questions);
        EXPECT_FALSE(terminal->IsBusy());
    }
}

TEST_F(SvdiTest, AReplyInSevenBytePiecesIsOneRecordAndItsReceiptsPrintWithoutTheCardNumber) {
    LogCapture log(5);
    Pay(1, 12.50);
    // Sends the purchase with no answer, so that the loop can feed the record by hand. The request
    // text is a temporary that lasts until the call is over, so rig.Play can view it directly.
    ASSERT_TRUE(rig.Play({{RequestHex('S', 1250), "", 0}}));
    for (size_t at = 0; at < kPaid.size(); at += 7) {
        // Checked before each piece, the last included: nothing may be answered until the record
        // is complete. With 14 characters of receipt before it, the card number fills bytes 22 to
        // 37 and is spread over three pieces, so masking or logging piece by piece would be put to
        // the test.
        EXPECT_TRUE(replies.replies.empty());
        rig.Answer(std::string_view(kPaid).substr(at, 7));
        rig.Poll(1);
    }
    rig.Poll(2);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
    const std::vector<std::string> tickets = Tickets();
    ASSERT_EQ(tickets.size(), 2u);
    EXPECT_NE(tickets[0].find("MERCHANT"), std::string::npos);
    // Twelve of the sixteen digits are starred; the last four stay readable.
    EXPECT_NE(tickets[0].find("************0119"), std::string::npos);
    EXPECT_EQ(tickets[0].find(kCard), std::string::npos);
    EXPECT_NE(tickets[1].find("CUSTOMER"), std::string::npos);
    EXPECT_TRUE(LogHidesCard(log.Finish(), kCard));
}

TEST_F(SvdiTest, CommandsOutsideAPurchaseAnswerAtOnceOrWithoutAQuestion) {
    QuestionAnswer answer(true);
    Pay(1, -5.00);  // a refund is its own request: nothing is sent
    terminal->HandleCommand(NewEpayCommand("epay_open", 2), true, replies.Callback());
    // The open is still waiting for its reply, so this purchase is refused at once and its answer
    // overtakes that of command 2. That is why the recorder holds id 3 before id 2.
    Pay(3, 1.00);
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[0].reply, 0);
    EXPECT_EQ(replies.replies[1].id, 3);
    EXPECT_EQ(replies.replies[1].reason, "Server busy. Try again later");
    ASSERT_TRUE(rig.Play({{RequestHex('O', 0), "", 30010}}));
    ASSERT_EQ(replies.replies.size(), 3u);
    EXPECT_EQ(replies.replies[2].id, 2);
    EXPECT_EQ(replies.replies[2].reply, 0);
    EXPECT_EQ(replies.replies[2].reason, "Communication Timeout");
    // The operator would have said yes, yet the timeout of an open is a plain failure: only a
    // purchase may have charged a card.
    EXPECT_TRUE(answer.questions.empty());
    // A period close answered with its totals.
    terminal->HandleCommand(NewEpayCommand("epay_close", 4), true, replies.Callback());
    ASSERT_TRUE(Play(
        rig, {{RequestHex('V', 0),
               Hex(Reply(0, "TOTALS\n", {{"A030", "P142"}, {"A149", "-"}, {"A089", "0000012345"}})), 10}}));
    ASSERT_EQ(replies.replies.size(), 4u);
    EXPECT_EQ(replies.replies[3].reply, 1);
    EXPECT_DOUBLE_EQ(terminal->PeriodTotals().total, -123.45);
}

TEST_F(SvdiTest, AnErrorCodeAnswersWithItsOwnText) {
    // Includes codes next to known ones, such as 13 and 51, to pin where the known ranges end. The
    // -1 travels as 0xFFFFFFFF and must still get the text for unknown codes.
    const std::pair<int32_t, const char*> cases[] = {
        {1,
         "Unable to communicate with the pinpad.\r\nVerify it's connection and/or the communication port's "
         "configuration"},
        {2, "An internal error has occurred"},
        {9, "An internal error has occurred"},
        {14, "An internal error has occurred"},
        {50, "An internal error has occurred"},
        {11, "An incorrect PIN was inserted"},
        {12, "The transaction did not complete"},
        {13, "Unknown return code"},
        {15, "The transaction wasn't performed"},
        {51, "Unknown return code"},
        {-1, "Unknown return code"},
    };
    int id = 1;
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        replies.replies.clear();
        terminal->HandleCommand(NewEpayCommand("epay_open", id++), true, replies.Callback());
        ASSERT_TRUE(Play(rig, {{RequestHex('O', 0), Hex(Reply(code, "")), 10}}));
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, 0);
        EXPECT_EQ(replies.replies[0].reason, text);
    }
}

TEST_F(SvdiTest, DeliveryConfirmationSendsConfirmSaleAndAnswersFromItsReply) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        QuestionAnswer answer(yes);
        replies.replies.clear();
        Pay(yes ? 1 : 2, 12.50);
        // Code 20 asks the operator first, then the answer goes out as the raw byte 1 or 0 in the
        // sub code, not as a digit. Both confirmations are answered with code 0, so the paid
        // amount depends on the operator's choice alone.
        ASSERT_TRUE(Play(rig, {{RequestHex('S', 1250), Hex(Reply(20, "")), 10},
                               {RequestHex('f', 1250, "", yes ? 1 : 0), Hex(Reply(0, "")), 10}}));
        ASSERT_EQ(answer.questions.size(), 1u);
        EXPECT_EQ(answer.questions[0], "Please confirm the product's delivery");
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, yes ? 1 : 0);
        EXPECT_DOUBLE_EQ(replies.replies[0].paid, yes ? 12.5 : 0);
    }
}

TEST_F(SvdiTest, AnUnknownOutcomeReprintsTheLastReceiptAndItsAnswerAsksWithThePurchaseAmount) {
    QuestionAnswer answer(true);
    int pressed = 3;  // "Print\Last Receipt"
    // Captures pressed by reference, so the later change to 2 takes effect without setting the box
    // again.
    SvdiTerminal::SetConfirmationBox([&] { return pressed; });
    Pay(1, 12.50);
    // The repeat's answer carries no payment message code: it still asks, and pays the purchase's amount.
    ASSERT_TRUE(Play(rig, {{RequestHex('S', 1250), Hex(Reply(98, "")), 10},
                           {RequestHex('Z', 0), Hex(Reply(0, "COPY\n")), 10}}));
    ASSERT_EQ(answer.questions.size(), 1u);
    EXPECT_EQ(answer.questions[0],
              "Please confirm that the transaction terminated successfully. Do you want to close table?");
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
    // "Cancel" in the box answers at once.
    pressed = 2;
    replies.replies.clear();
    Pay(2, 12.50);
    // The script has no repeat request: with Cancel the purchase ends without a second exchange.
    ASSERT_TRUE(Play(rig, {{RequestHex('S', 1250), Hex(Reply(99, "")), 10}}));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 0);
    EXPECT_EQ(replies.replies[0].reason, "Transaction was not confirmed by operator");
}

TEST_F(SvdiTest, ASuccessWithoutAPaymentAnswerIsJudgedByTheOperator) {
    struct Case {
        const char* name;
        std::string answer;
        int pressed;  // in the confirmation box
        int reply;
    };
    const Case cases[] = {
        {"an open period answer, not confirmed", Reply(0, "", {{"A030", "P102"}}), 2, 0},
        {"an empty data block, not confirmed", Reply(0, ""), 2, 0},
        {"an empty data block, confirmed", Reply(0, ""), 1, 1},
    };
    int id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int boxes = 0;
        // This lambda refers to boxes and c, which end with the round. It must be replaced before
        // the next purchase, as the next round and the code after the loop do.
        SvdiTerminal::SetConfirmationBox([&] {
            ++boxes;
            return c.pressed;
        });
        replies.replies.clear();
        Pay(id++, 12.50);
        ASSERT_TRUE(Play(rig, {{RequestHex('S', 1250), Hex(c.answer), 10}}));
        EXPECT_EQ(boxes, 1);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, c.reply);
        EXPECT_DOUBLE_EQ(replies.replies[0].paid, c.reply == 1 ? 12.5 : 0);
        EXPECT_EQ(replies.replies[0].reason, c.reply == 1 ? "Transaction was confirmed by operator"
                                                          : "Transaction was not confirmed by operator");
    }
    // "Print\Last Receipt" sends the repeat, whose answer the operator judges with the amount.
    QuestionAnswer answer(false);
    SvdiTerminal::SetConfirmationBox([] { return 3; });
    replies.replies.clear();
    Pay(50, 12.50);
    // The repeat even carries P151, the code that settles a purchase directly, but here the
    // operator's no outweighs it and the reply is 0.
    ASSERT_TRUE(Play(rig, {{RequestHex('S', 1250), Hex(Reply(0, "", {{"A030", "P102"}})), 10},
                           {RequestHex('Z', 0), Hex(Reply(0, "COPY\n", {{"A030", "P151"}})), 10}}));
    EXPECT_EQ(answer.questions.size(), 1u);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 0);
}

TEST_F(SvdiTest, AfterARestartTheLastReceiptIsRepeatedAndLeftToTheOperator) {
    QuestionAnswer answer(true);
    struct Case {
        const char* name;
        std::string answer;
        int64_t wait;
    };
    const Case cases[] = {{"a purchase's receipt", kPaid, 10}, {"silence", "", 30010}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceMoneyRecord record;
        record.amount = 12.5;
        std::vector<DeviceMoneyOutcome> told;
        // The callback writes to told, a local of this round, so the exchange has to finish inside
        // the round; the check for one outcome confirms it did.
        ASSERT_TRUE(
            terminal->SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { told.push_back(o); }));
        // Only the repeat goes out, never the purchase; whatever it answers, the record's question decides.
        ASSERT_TRUE(Play(rig, {{RequestHex('Z', 0), Hex(c.answer), c.wait}}));
        ASSERT_EQ(told.size(), 1u);
        // Even a paid receipt gives Unknown, since the last receipt need not belong to this
        // record.
        EXPECT_EQ(told[0].answer, DeviceMoneyOutcome::Answer::Unknown);
        EXPECT_TRUE(replies.replies.empty());
        EXPECT_TRUE(answer.questions.empty());
        EXPECT_FALSE(terminal->IsBusy());
    }
}

TEST_F(SvdiTest, APrivateLabelCardIsAnsweredWithItsOptionAndPaysFromThatAnswer) {
    std::vector<std::string> titles;
    // Uses EXPECT rather than ASSERT because the lambda returns a value, and a failing ASSERT
    // returns without one. Execution goes on after a failure, so items must not be empty when its
    // first entry is read.
    SvdiTerminal::SetOptionChooser([&](const char* title, const std::vector<std::pair<int, String>>& items) {
        titles.push_back(title);
        EXPECT_EQ(items.size(), 1u);  // "(none)" only
        return items[0].first;
    });
    struct Case {
        const char* bin;
        const char* data;
        size_t lists;
    };
    const Case cases[] = {
        {"636107123", "000", 1},  // a family of its own: the option list
        {"411111", "999", 0},     // any other card: no list
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bin);
        titles.clear();
        replies.replies.clear();
        // Code 77 carries the bare card prefix where other replies hold items. For 636107123 the
        // length bytes become 0 and 9 and the digits start at offset 10.
        std::string record = Reply(77, "");
        const std::string bin(c.bin);
        record[8] = 0;
        record[9] = static_cast<char>(bin.size());
        record.replace(10, bin.size(), bin);
        Pay(id++, 12.50);
        // Three digits plus 19 zeros make the 22 characters of data. The purchase is paid from the
        // reply to this second request, not from the first.
        ASSERT_TRUE(Play(rig, {{RequestHex('S', 1250), Hex(record), 10},
                               {RequestHex('p', 1250, std::string(c.data) + std::string(19, '0')),
                                Hex(Reply(0, "", {{"A030", "P151"}})), 10}}));
        EXPECT_EQ(titles.size(), c.lists);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, 1);
        EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
    }
}

TEST_F(SvdiTest, ASurveyPollsAfterItsTimeOutAndPinpadRequestsInjectTheirAnswer) {
    XmlNode survey = NewEpayCommand("epay_survey", 5);
    XmlNode* data = survey.Find("data");
    data->AddInt(String("survey"), 3);
    data->AddInt(String("timeout"), 5);
    data->AddInt(String("process"), 42);
    data->AddDouble(String("original_amount"), 12.5);
    data->AddText(String("original_receipt_date"), "30/06/2024");
    data->AddText(String("original_receipt_time"), "14:05:09");
    terminal->HandleCommand(survey, true, replies.Callback());
    char polling[32];
    std::snprintf(polling, sizeof polling, "%022d", 42);
    // Code 15 does not end a survey, though it is an error for an open. The waits of 4000 and 1100
    // ms add up to 5100 ms, just past the timeout of 5, and then the poll goes out with process 42
    // padded to 22 digits.
    ASSERT_TRUE(Play(rig, {{RequestHex('x', 1250, "0305020240630140509000"), Hex(Reply(15, "")), 4000},
                           {"", "", 1100},
                           {RequestHex('P', 0, polling), Hex(Reply(0, "")), 10}}));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_EQ(replies.replies[0].reason, "");

    // Empties the card data first, so that the text checked below can only come from this pinpad
    // request.
    ClearCardData();
    const std::string message = std::string("\xff") +
                                "<pinpad><id>7</id><operation_code>3</operation_code>"
                                "<client_name>ANA</client_name><last_attempt>1</last_attempt></pinpad>";
    EXPECT_EQ(terminal->Control({reinterpret_cast<const uint8_t*>(message.data()), message.size()}), 0);
    char pinpad[32];
    // The name is right-aligned in 16 columns, so ANA gets 13 spaces before it, between operation
    // code 3 and last attempt 1.
    std::snprintf(pinpad, sizeof pinpad, "%d%16s%d00000", 3, "ANA", 1);
    ASSERT_TRUE(Play(rig, {{RequestHex('i', 0, pinpad), Hex(Reply(10, "")), 10}}));
    // The 7 is the id from the message, which ties the answer to its request; code 10 is the
    // pinpad's cancel, as for a purchase.
    EXPECT_EQ(CardData().text, "7:PINPAD_CANCEL");
    EXPECT_EQ(CardData().type, 64);
}

}  // namespace
