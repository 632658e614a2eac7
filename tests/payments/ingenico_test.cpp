/*
 * Plays a card terminal byte by byte against the Ingenico driver and checks what the driver sends,
 * replies, prints and queues as errors. A payment enters through HandleCommand; the driver first
 * asks the terminal's status, then sends the purchase, and the scripted answer comes back as a
 * reply callback, slips or a buffered message. Scripts are lists of steps that pair the bytes
 * expected from the driver with the bytes the terminal then sends. The fixture holds the rig, the
 * reply recorder and the printers that the tests share, while the request number, printers and
 * refund form are global hooks that it sets or clears around each test.
 */
#include "payments/ingenico/ingenico.h"

#include <gtest/gtest.h>

#include "documents/delivery/print_delivery.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "payments/ingenico/ingenico_protocol.h"
#include "sales/payment/device_money.h"
#include "support/log_capture.h"
#include "support/receipt_printers.h"
#include "terminal_rig.h"

namespace {

// The driver's own framing rule builds both the expected requests and the scripted answers, so the
// tests compare message bodies and do not pin down the framing itself.
const FrameRule kRule = ingenico::LinkRule();
// Sixteen digits ending in 1111: slips must show "************1111", and the full number must turn
// up neither on paper nor in the log.
constexpr const char* kCard = "4111111111111111";

std::string F(std::string_view body) { return FrameHex(kRule, body); }

// An answer body with fields put at their offsets, blanks between.
class Body {
  public:
    explicit Body(std::string_view id) : text_(id) {}
    // Grows the text with blanks up to the end of the field, then overwrites in place.
    // Body("P151").At(6, "4") goes from 4 to 7 characters, with blanks at offsets 4 and 5. Text
    // already reaching past the field keeps its length, so fields may be put in any order.
    Body& At(size_t offset, std::string_view field) {
        if (text_.size() < offset + field.size()) text_.resize(offset + field.size(), ' ');
        text_.replace(offset, field.size(), field);
        return *this;
    }
    std::string Frame() const { return F(text_); }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

// The three-character result sits at offset 4, right after the message id: "000" lets the purchase
// go out, "004" ends it as "Not open". The shop's name placed here is what the purchase slip later
// prints.
std::string Status(std::string_view result) {
    return Body("M000")
        .At(4, result)
        .At(39, "CASA DO PORTO")
        .At(59, "RUA DO OURO 1")
        .At(79, "LISBOA")
        .At(99, "1100-001")
        .At(119, "OBRIGADO")
        .At(139, "500000000")
        .At(148, "000012345")
        .Frame();
}

// A purchase answer "P151": print mode, result, text; card and free text.
Body Purchase(char print, std::string_view result, std::string_view text) {
    // At returns a reference to the temporary, so std::move is what lets the result be moved out
    // instead of copied; the temporary lives until the return value is built. The card number is
    // put in twice, in its own field at 60 and inside the free text at 130, so masking has to
    // cover both.
    return std::move(Body("P151")
                         .At(6, std::string(1, print))
                         .At(10, result)
                         .At(13, text)
                         .At(29, "001002003")
                         .At(38, "20261229120500")
                         .At(60, kCard)
                         .At(80, "AUT 123456")
                         .At(120, "0")
                         .At(130, std::string("CARTAO ") + kCard + "\tVALIDADE 12/29"));
}

// An approval that no payment waited for is named in the error list.
void ExpectToldOfAnApproval() {
    // Taking the texts empties nothing that came earlier in the test's favour: exactly one error
    // is demanded, so callers clear the buffer just before the late answer is played.
    const std::vector<std::string> errors = TakeBufferedTexts(BufferedMessage::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix check; whatever
    // follows "approved" is left open.
    EXPECT_EQ(errors[0].rfind("The card terminal answered a purchase that no payment awaits: approved", 0),
              0u)
        << errors[0];
}

class IngenicoTest : public ::testing::Test {
  protected:
    // The fixed request number 123 makes every request predictable byte for byte. The printers are
    // installed before the driver is mounted and starts polling.
    IngenicoTest() {
        ingenico::SetRequestNumberSource([] { return 123; });
        SetPrinterDevices(&printers);
        ClearBufferedMessages();
        Mount("4", 0);
    }
    // The hooks are global and would outlast the fixture, and the printers hook would point at a
    // destroyed member. This body runs before the members are destroyed, so the rig closes with
    // the hooks already cleared.
    ~IngenicoTest() override {
        SetPrinterDevices(nullptr);
        ingenico::SetRequestNumberSource(nullptr);
        Ingenico::SetRefundForm(nullptr);
    }
    // The print mode given here comes back as a character in every request, so it must match the
    // one passed to Request. TIME_OUT is 30 seconds, which is why tests advance 31000 to get past
    // it. After the rig is replaced this must be called again, since the terminal pointer refers
    // into the old rig.
    void Mount(const char* print, int no_wait) {
        DeviceConfig config;
        config.SetString("NAME", "Ingenico");
        config.SetInt("TIME_OUT", 30);
        config.SetString("PRINT_RECEIPT", print);
        config.SetInt("NOWAIT_PURCHASE_RESPONSE", no_wait);
        terminal = &rig->MountChild(std::make_unique<Ingenico>(), config, Ingenico::kTypeId);
        rig->Poll(2);
    }
    // Values are in euros, while the terminal gets eight digits of cents: 12.50 is expected as
    // "00001250".
    void Pay(int id, double value) {
        terminal->HandleCommand(EpayRequest("epay", id, value), true, replies.Callback());
    }
    // Request("P051", '4', "00001250") frames the body "P05100412302978200001250"; the 123 after
    // the print mode is the fixture's request number.
    std::string Request(std::string_view id, char print, std::string_view tail = "") {
        return F(std::string(id) + "00" + print + "123029782" + std::string(tail));
    }
    ReceiptPrinters printers;
    ReplyRecorder replies;  // outlives the rig, whose closing may still answer
    // Declared after the printers and the recorder, so it is destroyed before them.
    std::unique_ptr<DeviceRig> rig = std::make_unique<DeviceRig>();
    // Owned by the rig; it dangles from a rig reset until the next Mount.
    Ingenico* terminal = nullptr;
};

TEST_F(IngenicoTest, ASaleIsPaidOnTheAcceptedAnswerAndPrintsBothSlipsMasked) {
    LogCapture log(5);
    Pay(7, 12.50);
    // In each step the first string is what the driver must have sent, in hex, and the second is
    // what the terminal sends next; "06" is ACK and "15" is NAK. An empty first string means that
    // the driver has sent nothing since the step before.
    ASSERT_TRUE(rig->Play({
        {F("M00002G8"), "06"},
        {"", Status("000")},
        // Our ACK goes out after the pause of the link, then at once the purchase.
        {"06" + Request("P051", '4', "00001250"), "06"},
        {"", Purchase('4', "000", "PAGAM. EFECTUADO").Frame()},
        {"06", ""},
    }));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 7);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
    EXPECT_EQ(replies.replies[0].reason, "Successful payment");
    // The customer's and the merchant's copy, the card as its last four digits only.
    ASSERT_EQ(printers.routed.size(), 2u);
    const std::vector<std::string> slips = printers.TicketsOn(printers.routed[0].printer);
    ASSERT_EQ(slips.size(), 2u);
    EXPECT_EQ(slips[0], slips[1]);
    EXPECT_NE(slips[0].find("PURCHASE"), std::string::npos);
    EXPECT_NE(slips[0].find("CASA DO PORTO"), std::string::npos);
    EXPECT_NE(slips[0].find("12,50"), std::string::npos);
    EXPECT_NE(slips[0].find("************1111"), std::string::npos);
    EXPECT_EQ(slips[0].find(kCard), std::string::npos);
    EXPECT_NE(slips[0].find("VALIDADE"), std::string::npos);
    EXPECT_TRUE(LogHidesCard(log.Finish(), kCard));
    // The status allowed the purchase: the next goes out without asking again.
    Pay(8, 1.00);
    // This purchase is left unanswered, so the test ends with a payment still in flight.
    ASSERT_TRUE(rig->Play({{Request("P051", '4', "00000100"), ""}}));
}

TEST_F(IngenicoTest, TheReplyTellsTheSenderToShowThePurchaseAcknowledgement) {
    std::vector<int> acks;
    terminal->HandleCommand(EpayRequest("epay", 9, 12.50), true, [&](const XmlNode& reply) {
        // The default of -1 tells a reply without the field apart from one that says 0.
        acks.push_back(reply.GetInt("data.show_purchase_ack", -1));
    });
    ASSERT_TRUE(rig->Play({{F("M00002G8"), "06"},
                           {"", Status("000")},
                           {"06" + Request("P051", '4', "00001250"), "06"},
                           {"", Purchase('4', "000", "PAGAM. EFECTUADO").Frame()},
                           {"06", ""}}));
    // A one-element list also proves that there was a single reply. With NOWAIT_PURCHASE_RESPONSE
    // set, the early reply carries 0 instead.
    EXPECT_EQ(acks, std::vector<int>{1});
}

TEST_F(IngenicoTest, RefusalsCancelsAndLinkFailuresAnswerOnceWithTheirText) {
    struct Case {
        const char* name;
        std::vector<Step> script;
        const char* reason;
    };
    // The cases run in turn on one terminal, and each script begins with the status request, so
    // every failure must also make the driver forget that the status was good. A request is sent
    // three times in all before the driver gives up, on NAK as on silence. The last case answers
    // with a bare number instead of a message id.
    const Case cases[] = {
        {"card refused",
         {{F("M00002G8"), "06"},
          {"", Status("000")},
          {"06" + Request("P051", '4', "00001250"), "06"},
          {"", Purchase('4', "009", "CARTAO RECUSADO ").Frame()},
          {"06", ""}},
         "Card error"},
        {"cancelled on the terminal",
         {{F("M00002G8"), "06"},
          {"", Status("000")},
          {"06" + Request("P051", '4', "00001250"), "06"},
          {"", Purchase('4', "006", "ANULADO         ").Frame()},
          {"06", ""}},
         "Cancelled by the operator, client or POS"},
        {"period not open", {{F("M00002G8"), "06"}, {"", Status("004")}, {"06", ""}}, "Not open"},
        {"three NAKs",
         {{F("M00002G8"), "15"}, {F("M00002G8"), "15"}, {F("M00002G8"), "15", 10}},
         "Terminal Period Close"},
        {"silence",
         {{F("M00002G8"), "", 4100}, {F("M00002G8"), "", 4100}, {F("M00002G8"), "", 4100}},
         "Terminal is not responding"},
        {"an error code", {{F("M00002G8"), "06"}, {"", F("010")}, {"06", ""}}, "Generic error"},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies.replies.clear();
        Pay(id++, 12.50);
        ASSERT_TRUE(Play(*rig, c.script));
        // Leaves time for a second reply to show up before the replies are counted.
        rig->Advance(100);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, 0);
        EXPECT_EQ(replies.replies[0].reason, c.reason);
        EXPECT_FALSE(terminal->IsBusy());
        EXPECT_TRUE(printers.routed.empty());
    }
}

// An answer of another kind is acknowledged but leaves the payment waiting, even when its result
// is "000". Only the purchase answer P151 may settle it, otherwise a refund's success would be
// booked as a sale.
TEST_F(IngenicoTest, APurchaseIsBookedOnlyByAPurchaseAnswer) {
    struct Case {
        const char* name;
        std::string answer;
        const char* error;  // the queued text naming the kind, or "" for none
    };
    const Case cases[] = {
        {"a refund answer", Body("P161").At(6, "4").At(10, "000").At(29, "001002003").Frame(),
         "The card terminal sent an answer of another kind: a refund answer: money may have gone back "
         "to a card (P161 000)"},
        {"an open period answer", Body("P101").At(6, "1").At(10, "000").Frame(),
         "The card terminal sent an answer of another kind: an open period answer (P101 000)"},
        // A status answer for the purchase neither resends the purchase nor starts it over.
        {"a status answer", Status("000"), ""},
    };
    int id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old rig has to be gone before the new one is built, because each brings a fake clock
        // and only one may exist. Replies and messages are cleared after the mount, so that
        // anything the closing rig still reports is dropped.
        rig.reset();
        rig = std::make_unique<DeviceRig>();
        Mount("4", 0);
        replies.replies.clear();
        ClearBufferedMessages();
        Pay(id++, 12.50);
        ASSERT_TRUE(rig->Play({{F("M00002G8"), "06"},
                               {"", Status("000")},
                               {"06" + Request("P051", '4', "00001250"), "06"},
                               {"", c.answer},
                               {"06", "", 20000}}));
        // The 20000 waited in the script stay below the 30 second time-out, so silence here means
        // that the driver is still waiting and has not given up.
        EXPECT_EQ(rig->TakeSent(), "");
        EXPECT_TRUE(replies.replies.empty());
        EXPECT_TRUE(terminal->IsBusy());
        const std::vector<std::string> errors = TakeBufferedTexts();
        if (*c.error)
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
        else
            EXPECT_TRUE(errors.empty());
        // The purchase's own answer still books it, once.
        ASSERT_TRUE(rig->Play({{"", Purchase('4', "000", "PAGAM. EFECTUADO").Frame()}, {"06", ""}}));
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, 1);
        EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
    }
}

TEST_F(IngenicoTest, StatusAnswersToThePurchaseEndInTheTimeOutQuestion) {
    QuestionAnswer answer(false);
    Pay(30, 12.50);
    ASSERT_TRUE(rig->Play(
        {{F("M00002G8"), "06"}, {"", Status("000")}, {"06" + Request("P051", '4', "00001250"), "06"}}));
    // Five rounds of 2000 and the 25000 below make about 35 seconds since the purchase, but only
    // about 27 since the last status answer. The question can therefore appear only if status
    // answers do not restart the 30 second time-out.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(rig->Play({{"", Status("000")}, {"06", "", 2000}}));
    EXPECT_TRUE(answer.questions.empty());
    rig->Advance(25000);
    EXPECT_EQ(rig->TakeSent(), "");
    ASSERT_EQ(answer.questions.size(), 1u);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 0);
}

// Settling only listens: the driver sends no status request and no purchase, takes a purchase
// answer if one arrives, and otherwise reports Unknown once its wait runs out. The outcome goes to
// the callback given here and not to the payment replies.
TEST_F(IngenicoTest, AfterARestartAnAnswerLeftOnTheLineSettlesTheUnsettledPayment) {
    struct Case {
        const char* name;
        std::string left;  // what the terminal still sends
        DeviceMoneyOutcome::Answer answer;
        double taken;
        const char* ack;
    };
    const Case cases[] = {
        {"approved", Purchase('4', "000", "PAGAM. EFECTUADO").Frame(), DeviceMoneyOutcome::Answer::Approved,
         12.5, "06"},
        {"refused", Purchase('4', "009", "CARTAO RECUSADO ").Frame(), DeviceMoneyOutcome::Answer::Refused, 0,
         "06"},
        {"nothing", "", DeviceMoneyOutcome::Answer::Unknown, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceMoneyRecord record;
        // The scripted answer carries no amount, so the 12.5 expected as taken for an approval
        // comes from this record.
        record.amount = 12.5;
        std::vector<DeviceMoneyOutcome> told;
        ASSERT_TRUE(
            terminal->SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { told.push_back(o); }));
        EXPECT_TRUE(terminal->IsBusy());
        // The answer is taken, never refused with NAK; nothing is sent to the terminal but the ACK.
        ASSERT_TRUE(rig->Play({{"", c.left, 100}, {c.ack, "", 16000}}));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].answer, c.answer);
        EXPECT_DOUBLE_EQ(told[0].taken, c.taken);
        EXPECT_TRUE(replies.replies.empty());
        EXPECT_FALSE(terminal->IsBusy());
    }
}

TEST_F(IngenicoTest, AnswersTooShortForTheirResultAreNotTaken) {
    Pay(1, 12.50);
    // A status answer without its code and a purchase answer cut before its code draw no ACK; the
    // driver waits for a whole answer. A body that is no number ("08" is no valid literal) neither.
    ASSERT_TRUE(rig->Play({{F("M00002G8"), "06"}, {"", F("M00")}, {"", F("M000")}, {"", F("08")}}));
    rig->Advance(200);
    EXPECT_EQ(rig->TakeSent(), "");
    ASSERT_TRUE(rig->Play({{"", Status("000")}, {"06" + Request("P051", '4', "00001250"), "06"}}));
    // The result takes offsets 10 to 12, and this body has 12 characters, so it ends one short of
    // a whole code. Reading it as "00" could pass for an approval.
    ASSERT_TRUE(rig->Play({{"", F("P15100400000")}}));
    rig->Advance(200);
    // Neither ACK nor NAK goes out for the cut answer, and the payment stays open for the whole
    // one that follows.
    EXPECT_EQ(rig->TakeSent(), "");
    EXPECT_TRUE(replies.replies.empty());
    // A whole answer whose optional fields are missing is taken; its slip reads them as blank.
    ASSERT_TRUE(rig->Play(
        {{"", Body("P151").At(6, "4").At(10, "000").At(13, "PAGAM. EFECTUADO").Frame()}, {"06", ""}}));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_EQ(printers.routed.size(), 2u);
}

// The second request is turned away at once under its own id, so its reply comes first. It must
// not replace the callback, id or amount of the running payment, which is answered afterwards with
// 12.5.
TEST_F(IngenicoTest, ARequestDuringAPaymentIsBusyAndThePaymentKeepsItsOwnAnswer) {
    Pay(1, 12.50);
    ASSERT_TRUE(rig->Play(
        {{F("M00002G8"), "06"}, {"", Status("000")}, {"06" + Request("P051", '4', "00001250"), "06"}}));
    Pay(2, 3.00);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 2);
    EXPECT_EQ(replies.replies[0].reason, "Terminal busy. Try again later");
    ASSERT_TRUE(rig->Play({{"", Purchase('4', "000", "PAGAM. EFECTUADO").Frame()}, {"06", ""}}));
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[1].id, 1);
    EXPECT_EQ(replies.replies[1].reply, 1);
    EXPECT_DOUBLE_EQ(replies.replies[1].paid, 12.5);
}

// The terminal acknowledged the purchase, so the driver cannot know whether the card was charged.
// The operator's answer decides the reply: yes counts as paid, no as not paid, with the same
// reason text in both.
TEST_F(IngenicoTest, SilenceAfterThePurchaseWasTakenAsksTheOperator) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        QuestionAnswer answer(yes);
        replies.replies.clear();
        Pay(yes ? 11 : 10, 12.50);
        // The time-out clears the status flag: every attempt asks the status first, and the retry
        // after "No" reaches the terminal once.
        ASSERT_TRUE(rig->Play(
            {{F("M00002G8"), "06"}, {"", Status("000")}, {"06" + Request("P051", '4', "00001250"), "06"}}));
        rig->Advance(31000);
        ASSERT_EQ(answer.questions.size(), 1u);
        EXPECT_EQ(answer.questions[0], "Communication Timeout. Do you want to close table?");
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, yes ? 1 : 0);
        EXPECT_EQ(replies.replies[0].reason, "Communication Timeout");
        EXPECT_EQ(rig->TakeSent(), "");
    }
    // A late approval answers nobody, but it is taken and the operator hears of it.
    ClearBufferedMessages();
    ASSERT_TRUE(rig->Play({{"", Purchase('4', "000", "PAGAM. EFECTUADO").Frame()}, {"06", ""}}));
    // The one reply is that of the "yes" round; the late approval adds none.
    EXPECT_EQ(replies.replies.size(), 1u);
    ExpectToldOfAnApproval();
}

// Cancelling frees the driver at once, yet the purchase is already with the terminal. An approval
// arriving later must still be acknowledged and reported, or a charged card would go unnoticed.
TEST_F(IngenicoTest, ACancelEndsThePurchaseAtOnceWithoutAReply) {
    Pay(3, 12.50);
    ASSERT_TRUE(rig->Play(
        {{F("M00002G8"), "06"}, {"", Status("000")}, {"06" + Request("P051", '4', "00001250"), "06"}}));
    EXPECT_EQ(terminal->CancelCommand("epay", 3), 0);
    EXPECT_FALSE(terminal->IsBusy());
    // The terminal charged the card all the same: its answer is taken and the operator told.
    ClearBufferedMessages();
    ASSERT_TRUE(rig->Play({{"", Purchase('4', "000", "PAGAM. EFECTUADO").Frame()}, {"06", ""}}));
    EXPECT_TRUE(replies.replies.empty());
    ExpectToldOfAnApproval();
    // Any other frame outside an answer is still refused.
    ASSERT_TRUE(rig->Play({{"", Status("000")}, {"15", ""}}));
}

TEST_F(IngenicoTest, AnEarlyReplyIsKeptAndALaterRefusalIsShown) {
    rig.reset();  // one fake clock at a time
    rig = std::make_unique<DeviceRig>();
    // The 1 turns on the early reply, and the print mode becomes '1', which the requests below
    // must carry too.
    Mount("1", 1);
    QuestionAnswer answer(true);
    std::vector<int> acks;  // data.show_purchase_ack of each reply
    EpayReplyCallback record = replies.Callback();
    terminal->HandleCommand(EpayRequest("epay", 4, 12.50), true, [&](const XmlNode& reply) {
        acks.push_back(reply.GetInt("data.show_purchase_ack", -1));
        record(reply);
    });
    // The script stops right after the status answer, so that the reply can be checked before the
    // purchase is seen on the line.
    ASSERT_TRUE(rig->Play({{F("M00002G8"), "06"}, {"", Status("000")}}));
    rig->Poll(3);
    EXPECT_EQ(acks, std::vector<int>{0});
    // The sale is answered as paid when the status allows the purchase, before the terminal has it.
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 4);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
    ASSERT_TRUE(rig->Play({{"06" + Request("P051", '1', "00001250"), "06"},
                           {"", Purchase('1', "009", "CARTAO RECUSADO ").Frame()},
                           {"06", ""}}));
    // The sale was already answered as paid, so the refusal cannot be sent as a second reply; it
    // reaches the operator as a buffered hardware error instead.
    EXPECT_EQ(replies.replies.size(), 1u);
    std::optional<BufferedMessage> shown = TakeBufferedMessage();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, BufferedMessage::Kind::Error);
    EXPECT_EQ(shown->type, ErrorType::Hardware);
    EXPECT_NE(std::string(shown->text.CStr()).find("Card error"), std::string::npos);
    // After an early reply a time-out asks nothing (the table is closed) and says what to check.
    Pay(5, 2.00);
    ASSERT_TRUE(rig->Play(
        {{F("M00002G8"), "06"}, {"", Status("000")}, {"06" + Request("P051", '1', "00000200"), "06"}}));
    rig->Advance(31000);
    EXPECT_TRUE(answer.questions.empty());
    shown = TakeBufferedMessage();
    ASSERT_TRUE(shown);
    EXPECT_NE(std::string(shown->text.CStr()).find("Communication Timeout"), std::string::npos);
    // The message names the amount, 2.00 here, so the operator can tell which payment to check.
    EXPECT_NE(std::string(shown->text.CStr()).find(FormatMoney(2.0).CStr()), std::string::npos);
}

TEST_F(IngenicoTest, ThePeriodsCloseSlipStepsOverTheAnnouncedLinesAndPrintsOnlyWholeOnes) {
    // 2 operation lines and 30 contract lines announced; the answer holds the operation lines and
    // 25 whole contract lines and stops inside the 26th: 24 are printed and the total reads blank.
    std::string body = Body("P142")
                           .At(6, "4")
                           .At(10, "000")
                           .At(13, "PERIODO FECHADO ")
                           .At(29, "001002003")
                           .At(38, "20261229235900")
                           .At(52, kCard)
                           .At(87, "0230")
                           .Text();
    // The lines must start directly after the counts: "0230" ends the text at offset 91, and
    // nothing may be put behind it. Each of these lines ends in 12500 cents, printed as "125,00
    // EUR".
    for (int i = 0; i < 2; ++i) body += "VISA      0050000012500";
    // A whole contract line has 33 characters. The names run from CONTR10 to CONTR34, so the 24th
    // and last one printed is CONTR33.
    for (int i = 0; i < 25; ++i) body += "CONTR" + std::to_string(10 + i) + "   003+0000001000+00000010";
    // Only 11 of the 33 characters of a contract line, so the answer breaks off inside it.
    body += "CONTR99   0";
    terminal->HandleCommand(NewEpayCommand("epay_close", 1), true, replies.Callback());
    ASSERT_TRUE(rig->Play({{F("M00002G8"), "06"},
                           {"", Status("000")},
                           {"06" + Request("P042", '4'), "06"},
                           {"", F(body)},
                           {"06", ""}}));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].reply, 1);
    const std::vector<std::string> slips = printers.TicketsOn(printers.routed.at(0).printer);
    // The close prints one slip, where a purchase in the same print mode prints two.
    ASSERT_EQ(slips.size(), 1u);
    const std::string& slip = slips[0];
    EXPECT_NE(slip.find("CLOSE PERIOD"), std::string::npos);
    EXPECT_NE(slip.find("125,00 EUR"), std::string::npos) << slip;
    EXPECT_NE(slip.find("CONTR33"), std::string::npos);
    EXPECT_EQ(slip.find("CONTR34"), std::string::npos);  // the 25th line is beyond the 24 printed
    EXPECT_EQ(slip.find("CONTR99"), std::string::npos);
    EXPECT_NE(slip.find("************1111"), std::string::npos);
    EXPECT_EQ(slip.find(kCard), std::string::npos);
}

// The amount field has eight digits of cents and no sign, so 999999.99 is the most it can hold.
// 1000000.00 would need nine digits, and -5.00 cannot be written at all. Both are refused before
// anything is sent, even the status request.
TEST_F(IngenicoTest, AmountsOutsideTheEightDigitsAreRefused) {
    Pay(1, -5.00);
    Pay(2, 1000000.00);
    ASSERT_EQ(replies.replies.size(), 2u);
    for (const RecordedReply& reply : replies.replies) {
        EXPECT_EQ(reply.reply, 0);
        EXPECT_EQ(reply.reason, "Invalid ammount");
    }
    rig->Advance(100);
    EXPECT_EQ(rig->TakeSent(), "");
}

}  // namespace
