#include "payments/ingenico/ingenico_v2.h"

#include <gtest/gtest.h>

#include "documents/delivery/print_delivery.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "payments/ingenico/ingenico_protocol.h"
#include "payments/terminal/terminal_wait_box.h"
#include "sales/payment/device_money.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"
#include "support/master_folder.h"
#include "support/master_services.h"
#include "support/receipt_printers.h"
#include "support/temp_folder.h"
#include "terminal_rig.h"

namespace {

const FrameRule kRule = ingenico::LinkRule();
constexpr const char* kCard = "4111111111111111";

std::string F(std::string_view body) { return FrameHex(kRule, body); }

std::string Padded(std::string text, size_t offset, std::string_view field) {
    if (text.size() < offset + field.size()) text.resize(offset + field.size(), ' ');
    text.replace(offset, field.size(), field);
    return text;
}

// The status answer: result, and the period state at byte 43 ('1' closed, '2' open).
std::string Status(std::string_view result, char period = '2') {
    return F(Padded("M000" + std::string(result), 43, std::string(1, period)));
}

std::string Answer(std::string_view id, std::string_view result, std::string_view text,
                   std::string_view source = "", char flag = '0') {
    std::string body = Padded(std::string(id) + "001123", 10, result);
    body = Padded(body, 13, text);
    body = Padded(body, 29, source);
    return F(Padded(body, 111, std::string(1, flag)));
}

std::string Receipt(std::string_view copy, std::string_view text) {
    return F("M004" + std::string(copy) + std::string(text));
}

const std::string kStatusRequest = F("M00005IU020010");  // the POS prints 40 columns
const std::string kPurchase =
    F("P051001123029782"
      "00001250");

// The terminal's slips are archived under a counter of the master: the test runs as the master.
class IngenicoV2Test : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        StartMasterServices();
        ingenico::SetRequestNumberSource([] { return 123; });
        SetPrinterDevices(&printers);
    }
    void TearDown() override {
        rig.reset();
        SetPrinterDevices(nullptr);
        ingenico::SetRequestNumberSource(nullptr);
        IngenicoV2::SetTimeoutChoice(nullptr);
        StopMasterServices();
        MasterFolderTest::TearDown();
    }
    void Mount(bool unattended, int print_merchant = 1) {
        rig.reset();
        rig = std::make_unique<DeviceRig>();
        DeviceConfig config;
        config.SetString("NAME", "Ingenico v2");
        config.SetInt("TIME_OUT", 30);
        config.SetInt("PRINT_RECEIPT", 4);
        config.SetInt("PRINT_MERCHANT", print_merchant);
        terminal = &rig->MountChild(std::make_unique<IngenicoV2>(unattended), config,
                                    unattended ? IngenicoV2::kSelfServiceTypeId : IngenicoV2::kTypeId);
        rig->Poll(2);
    }
    void Pay(int id, double value) {
        terminal->HandleCommand(EpayRequest("epay", id, value), true, replies.Callback());
    }
    std::vector<std::string> Slips() const {
        if (printers.routed.empty()) return {};
        return printers.TicketsOn(printers.routed[0].printer);
    }

    ReceiptPrinters printers;
    ReplyRecorder replies;
    std::unique_ptr<DeviceRig> rig;
    IngenicoV2* terminal = nullptr;
};

TEST_F(IngenicoV2Test, ASaleIsPaidAndTheTerminalsSlipsArePrintedMasked) {
    LogCapture log(5);
    Mount(false);
    Pay(7, 12.50);
    ASSERT_TRUE(rig->Play({
        {kStatusRequest, "06"},
        {"", Status("000")},
        {"06" + kPurchase, "06"},
        {"",
         Receipt("01", std::string("COPIA COMERCIANTE\r@@logo_CTLS@@  CONTACTLESS\rCARTAO ") + kCard + "\r")},
        {"06", Receipt("02", std::string("COPIA CLIENTE\rCARTAO ") + kCard + "\r")},
        // The merchant's copy is printed when the customer's begins.
        {"06", Answer("P151", "000", "PAGAM. EFECTUADO")},
        {"06", ""},
    }));
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 7);
    EXPECT_EQ(replies.replies[0].reply, 1);
    EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
    EXPECT_EQ(replies.replies[0].reason, "Successful payment");
    const std::vector<std::string> slips = Slips();
    ASSERT_EQ(slips.size(), 2u);
    EXPECT_NE(slips[0].find("COPIA COMERCIANTE"), std::string::npos);
    EXPECT_NE(slips[0].find("CONTACTLESS"), std::string::npos);  // after the logo, on its own line
    EXPECT_NE(slips[1].find("COPIA CLIENTE"), std::string::npos);
    for (const std::string& slip : slips) {
        EXPECT_NE(slip.find("************1111"), std::string::npos) << slip;
        EXPECT_EQ(slip.find(kCard), std::string::npos) << slip;
    }
    EXPECT_TRUE(LogHidesCard(log.Finish(), kCard));
    // Every operation asks the status first.
    Pay(8, 1.00);
    ASSERT_TRUE(rig->Play({{kStatusRequest, ""}}));
}

TEST_F(IngenicoV2Test, RefusalsAndLinkFailuresAnswerOnceWithTheirText) {
    Mount(false);
    struct Case {
        const char* name;
        std::vector<Step> script;
        const char* reason;
    };
    const Case cases[] = {
        {"refused by the host",
         {{kStatusRequest, "06"},
          {"", Status("000")},
          {"06" + kPurchase, "06"},
          {"", Answer("P151", "012", "SALDO INSUFIC.", "SIBS")},
          {"06", ""}},
         "Refused by host: SALDO INSUFIC."},
        {"cancelled on the terminal",
         {{kStatusRequest, "06"},
          {"", Status("000")},
          {"06" + kPurchase, "06"},
          {"", Answer("P151", "006", "ANULADO", "LOCAL POS")},
          {"06", ""}},
         "Cancelled by the operator, client or POS"},
        {"a wrong printer set-up",
         {{kStatusRequest, "06"}, {"", Status("005")}, {"06", ""}},
         "Invalid ECR Printer Config"},
        {"a terminal error",
         {{kStatusRequest, "06"}, {"", F("M00E008PINPAD AVARIADO")}, {"06", ""}},
         "Pinpad error"},
        {"three NAKs",
         {{kStatusRequest, "15"}, {kStatusRequest, "15"}, {kStatusRequest, "15", 10}},
         "Terminal Period Close"},
        {"silence",
         {{kStatusRequest, "", 4100}, {kStatusRequest, "", 4100}, {kStatusRequest, "", 4100}},
         "Terminal is not responding"},
    };
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replies.replies.clear();
        Pay(id++, 12.50);
        ASSERT_TRUE(Play(*rig, c.script));
        rig->Advance(100);
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, 0);
        EXPECT_EQ(replies.replies[0].reason, c.reason);
        EXPECT_FALSE(terminal->IsBusy());
    }
}

TEST_F(IngenicoV2Test, ARequestDuringAPaymentIsBusyAndKeepAlivesHoldTheAnswerTime) {
    Mount(false);
    Pay(1, 12.50);
    ASSERT_TRUE(rig->Play({{kStatusRequest, "06"}, {"", Status("000")}, {"06" + kPurchase, "06"}}));
    Pay(2, 3.00);
    ASSERT_EQ(replies.replies.size(), 1u);
    EXPECT_EQ(replies.replies[0].id, 2);
    EXPECT_EQ(replies.replies[0].reason, "Terminal busy. Try again later");
    // Keep-alives every 20 s carry the purchase past its 30 s.
    ASSERT_TRUE(
        rig->Play({{"", "", 20000}, {"", F("M001")}, {"06", "", 20000}, {"", F("M001")}, {"06", ""}}));
    EXPECT_EQ(replies.replies.size(), 1u);
    ASSERT_TRUE(rig->Play({{"", Answer("P151", "000", "PAGAM. EFECTUADO")}, {"06", ""}}));
    ASSERT_EQ(replies.replies.size(), 2u);
    EXPECT_EQ(replies.replies[1].id, 1);
    EXPECT_EQ(replies.replies[1].reply, 1);
}

TEST_F(IngenicoV2Test, SilenceAfterThePurchaseLetsTheOperatorDecideOrAskTheLastReceipt) {
    Mount(false);
    struct Case {
        int choice;
        bool yes;
        int reply;
        const char* reason;
    };
    const Case cases[] = {
        {1, false, 1, "Transaction was confirmed by operator"},
        {2, false, 0, "Transaction was not confirmed by operator"},
        {3, true, 1, "Transaction was confirmed by operator"},
        {3, false, 0, "Transaction was not confirmed by operator"},
    };
    int id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        IngenicoV2::SetTimeoutChoice([&c] { return c.choice; });
        QuestionAnswer answer(c.yes);
        replies.replies.clear();
        Pay(id++, 12.50);
        ASSERT_TRUE(
            rig->Play({{kStatusRequest, "06"}, {"", Status("000")}, {"06" + kPurchase, "06", 31000}}));
        if (c.choice == 3) {
            // The terminal prints its last receipt; then the operator is asked.
            ASSERT_TRUE(rig->Play({{F("M00505"), "06"},
                                   {"", Receipt("02", "ULTIMO TALAO\r")},
                                   {"06", F("M005000")},
                                   {"06", ""}}));
            ASSERT_EQ(answer.questions.size(), 1u);
            EXPECT_EQ(
                answer.questions[0],
                "Please confirm that the transaction terminated successfully. Do you want to close table?");
        }
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, c.reply);
        EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
        EXPECT_EQ(replies.replies[0].reason, c.reason);
        EXPECT_FALSE(terminal->IsBusy());
    }
}

TEST_F(IngenicoV2Test, AfterARestartTheLastTransactionsReceiptIsPrintedAndTheOperatorJudges) {
    Mount(false);
    QuestionAnswer answer(true);
    DeviceMoneyRecord record;
    record.amount = 12.5;
    std::vector<DeviceMoneyOutcome> told;
    ASSERT_TRUE(terminal->SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { told.push_back(o); }));
    // The purchase is never sent again: function 5 brings the last receipt, and the record's own
    // question (not the driver's) asks the operator.
    ASSERT_TRUE(rig->Play({{kStatusRequest, "06"},
                           {"", Status("000")},
                           {"06" + F("M00505"), "06"},
                           {"", Receipt("02", "ULTIMO TALAO\r")},
                           {"06", F("M005000")},
                           {"06", ""}}));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].answer, DeviceMoneyOutcome::Answer::Unknown);
    EXPECT_TRUE(answer.questions.empty());
    EXPECT_TRUE(replies.replies.empty());
    EXPECT_FALSE(terminal->IsBusy());
    const std::vector<std::string> slips = Slips();
    ASSERT_EQ(slips.size(), 1u);
    EXPECT_NE(slips[0].find("ULTIMO TALAO"), std::string::npos);
}

TEST_F(IngenicoV2Test, TheSelfServiceTerminalConfirmsThePaymentAndKeepsTheMerchantCopyOffPaper) {
    Mount(true, 1);  // unattended whatever the settings say
    const std::string status = F("M00005KB020010");
    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed);
        replies.replies.clear();
        printers.routed.clear();
        Pay(confirmed ? 1 : 2, 12.50);
        ASSERT_TRUE(rig->Play({
            {status, "06"},
            {"", Status("000")},
            {"06" + kPurchase, "06"},
            {"", Receipt("01", "COPIA COMERCIANTE\r")},
            {"06", Receipt("02", "COPIA CLIENTE\r")},
            {"06", Answer("P151", "000", "PAGAM. EFECTUADO")},
            {"06" + F("M020010"), "06"},
            {"", F(confirmed ? "M020000" : "M020005")},
            {"06", ""},
        }));
        ASSERT_EQ(replies.replies.size(), 1u);
        EXPECT_EQ(replies.replies[0].reply, confirmed ? 1 : 0);
        EXPECT_DOUBLE_EQ(replies.replies[0].paid, 12.5);
        EXPECT_EQ(replies.replies[0].reason, confirmed ? "Successful payment" : "Refused by host");
        const std::vector<std::string> slips = Slips();
        ASSERT_EQ(slips.size(), 1u);
        EXPECT_NE(slips[0].find("COPIA CLIENTE"), std::string::npos);
    }
}

TEST_F(IngenicoV2Test, AMenuOperationTheOperatorAbortsEndsQuietlyAndLeavesTheTerminalFree) {
    Mount(false);
    ClearBufferedMessages();
    std::vector<int64_t> asked_at;
    {
        FakeClock clock;
        const int64_t start = MonotonicMillis();
        // The operator waits once more, then gives up on the communication test.
        SetTerminalWaitQuestion([&](const char*) {
            asked_at.push_back(MonotonicMillis() - start);
            return asked_at.size() == 2;
        });
        terminal->RunMenuAction(11);
        SetTerminalWaitQuestion(nullptr);
    }
    ASSERT_EQ(asked_at.size(), 2u);
    EXPECT_GT(asked_at[0], 180000);
    EXPECT_GT(asked_at[1] - asked_at[0], 180000);
    EXPECT_FALSE(terminal->IsBusy());
    // Nothing is answered or shown, and the terminal may close at once: no operation is left open.
    EXPECT_TRUE(replies.replies.empty());
    EXPECT_EQ(BufferedMessageCount(), 0u);
    EXPECT_TRUE(terminal->Close(false));
    // The next operation starts afresh with the status request.
    (void)rig->TakeSent();
    Pay(1, 12.50);
    ASSERT_TRUE(rig->Play({{kStatusRequest, ""}}));
}

TEST_F(IngenicoV2Test, AmountsOutsideTheEightDigitsAreRefusedAndNothingIsSent) {
    Mount(false);
    Pay(1, -0.01);
    Pay(2, 1000000.00);
    ASSERT_EQ(replies.replies.size(), 2u);
    for (const RecordedReply& reply : replies.replies) {
        EXPECT_EQ(reply.reply, 0);
        EXPECT_EQ(reply.reason, "Invalid ammount");
    }
    rig->Advance(100);
    EXPECT_EQ(rig->TakeSent(), "");
}

TEST_F(IngenicoV2Test, ReceivedFramesAreLoggedByIdResultAndLengthOnly) {
    TempFolder::Write("log.ini", "ClassDEVICE=5\nClassFLOW=5\nClassDEBUG=5\n[1]\nFileName=-\n");
    LogInit();
    SetLogFlowEcho(false);
    testing::internal::CaptureStdout();
    Mount(false);
    Pay(1, 12.50);
    const bool played = rig->Play({
        {kStatusRequest, "06"},
        {"", Status("000")},
        {"06" + kPurchase, "06"},
        {"", Receipt("01", std::string("CARTAO ") + kCard + "\r")},
        {"06", Answer("P151", "000", "PAGAM. EFECTUADO")},
        {"06", ""},
    });
    const std::string out = testing::internal::GetCapturedStdout();
    LogClose();
    ASSERT_TRUE(played);
    EXPECT_NE(out.find("P151 000"), std::string::npos) << out;
    EXPECT_NE(out.find("PR_PURCHASE"), std::string::npos) << out;
    EXPECT_EQ(out.find(kCard), std::string::npos) << out;
    EXPECT_EQ(out.find("1111"), std::string::npos) << out;  // the receipt text is not logged at all
}

}  // namespace
