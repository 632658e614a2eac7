// CashDro 3/5 through the shipped web-request plug-in against a simulated service on loopback
// (HTTPS, a certificate of a CA made for the run, trusted by the site) that keeps a ledger. Each
// scenario ends with one result equal to the ledger and what the operator was told.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/cashdro/cashdro_web_driver.h"
#include "cashmachines/simulated_web_service.h"
#include "devices/config/device_config.h"
#include "devices/framework/device_registry.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "integrations/web/web_request.h"
#include "sales/payment/device_money.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using cash_web::Plugin;
using cash_web::SimulatedService;

// One service process serves the whole suite, while each test gets its own site folder,
// configuration and driver. The ledger therefore runs on from scenario to scenario, and tests that
// check it compare it with a reading taken before they start.
class CashDroWeb : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The folder comes first because the service is given its path; teardown deletes them in
        // the opposite order.
        service_folder_ = new TempFolder;
        service_ = new SimulatedService("cashdro_web_service.py", service_folder_->Path());
    }
    static void TearDownTestSuite() {
        delete service_;
        delete service_folder_;
    }

    // A fatal assertion here makes GoogleTest skip the test body, though TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Plugin())) << Plugin();
        ASSERT_GT(service_->port, 0);
        // The working directory belongs to the whole process, so it is saved for TearDown to
        // restore.
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        // From here on relative paths land in this test's own folder, so the plug-in link and the
        // certificate below must come after this step.
        ASSERT_EQ(chdir(site_.Path().c_str()), 0);
        fs::create_directories("plugins");
        fs::create_symlink(Plugin(), "plugins/http_client");
        fs::create_directories("files/ssl/client/ca");
        // The service must have written ca.pem by now: this overload of copy_file throws when the
        // source is missing.
        fs::copy_file(fs::path(service_folder_->Path()) / "ca.pem", "files/ssl/client/ca/site-ca.pem");
        ClearBufferedMessages();
        // The service outlives each test, so a behaviour left by the previous one is replaced
        // before the driver starts.
        service_->Scenario("{}");
        // Defaults go in first so that the values set below stand.
        kCashDroWebType.WriteDefaults(config_);
        config_.SetString("IP", "localhost:" + std::to_string(service_->port));
        // The space, ampersand and equals sign in these two values have a meaning in a query
        // string, so they show whether the driver encodes them.
        config_.SetString("USER", "ann & co");
        config_.SetString("PASSWORD", "p=1&x");
        config_.SetInt("TIMEOUT", 2);
        // A test that changes config_ later has to repeat this pair of calls, as the ones that
        // raise TIMEOUT do.
        driver_.SetInfo(config_);
        driver_.Init();
    }
    void TearDown() override {
        ClearBufferedMessages();
        // Leaves the site folder while it still exists: site_ is a member and is destroyed after
        // TearDown.
        ASSERT_EQ(chdir(previous_), 0);
    }

    // Drives the scheduler and the driver from the test's own thread until the condition holds or
    // the limit passes. The condition is tested before each pass, so one that is already true
    // costs no polling.
    template <typename Done>
    bool RunUntil(Done done, int64_t limit_ms = 20000) {
        const int64_t end = MonotonicMillis() + limit_ms;
        while (!done() && MonotonicMillis() < end) {
            RunScheduler(10, true, Restriction::Unrestricted, "test");
            driver_.Poll();
        }
        // Asked once more after the loop, so a condition met in the very last pass still counts as
        // reached.
        return done();
    }

    static TempFolder* service_folder_;
    static SimulatedService* service_;
    TempFolder site_;
    char previous_[4096] = {};
    DeviceConfig config_;
    // Made through the registered type's factory, as a Device. It is declared after config_ and
    // site_, so it is destroyed before them.
    std::unique_ptr<Device> device_ = kCashDroWebType.create(CashDroWebDriver::kCashDroTypeId);
    // Must stay below device_: members are initialised in declaration order, and this reference
    // binds to the object device_ owns.
    CashDroWebDriver& driver_ = static_cast<CashDroWebDriver&>(*device_);
};

TempFolder* CashDroWeb::service_folder_ = nullptr;
SimulatedService* CashDroWeb::service_ = nullptr;

// Runs every row on the same driver, so each row also shows that the one before left nothing
// behind. The row's expected result is held against the ledger's movement, the answer and the
// messages buffered for the operator.
TEST_F(CashDroWeb, TheScenarioTableEndsWithOneResultEqualToTheLedgerAndWhatTheOperatorWasTold) {
    struct Scenario {
        const char* name;
        bool sale;
        double amount;
        const char* behaviour;
        bool cancel;  // the operator escapes once the money is in
        CashResultCode code;
        // Ledger movements in cents, while paid and change are in whole money. In the first row
        // 2000 goes in and 2000 - 1230 = 770 comes out, reported as 20.00 and 7.70. A cancelled
        // row has equal movements and reports 0 for both.
        int64_t in, out;
        double paid, change;
        double by_hand;  // the warning names this much to hand over
        const char* named;
    };
    // With a stock of 500 the machine pays 5.00 of the 7.70 due: the sale is still Done, and no
    // warning is buffered. With a stock of 0 the full 7.70 is named for handing over. When the
    // machine completes on the cancel, the completed sale wins and the answer is Done, not
    // Cancelled.
    const Scenario scenarios[] = {
        {"12.30 paid with 20.00", true, 12.30, R"({"insert":2000})", false, CashResultCode::Done, 2000, 770,
         20.00, 7.70, 0, ""},
        {"escape with 5.00 inserted", true, 12.30, R"({"insert":500,"wait_for_cancel":true})", true,
         CashResultCode::Cancelled, 500, 500, 0, 0, 0, ""},
        {"escape as it completes", true, 12.30, R"({"insert":2000,"complete_on_cancel":true})", true,
         CashResultCode::Done, 2000, 770, 20.00, 7.70, 0, ""},
        {"short change", true, 12.30, R"({"insert":2000,"stock":500})", false, CashResultCode::Done, 2000,
         500, 20.00, 5.00, 0, ""},
        {"no change at all", true, 12.30, R"({"insert":2000,"stock":0})", false, CashResultCode::Done, 2000,
         0, 20.00, 0, 7.70, ""},
        {"finished, the imported mark refused", true, 12.30, R"({"insert":2000,"import_fails":true})", false,
         CashResultCode::Done, 2000, 770, 20.00, 7.70, 0, ""},
        {"link silent after the money is in: the finish hands it back", true, 12.30,
         R"({"insert":500,"wait_for_cancel":true,"late_after_insert":true})", false,
         CashResultCode::Cancelled, 500, 500, 0, 0, 0, ""},
        {"refund", false, 7.70, "{}", false, CashResultCode::Done, 0, 770, 0, 7.70, 0, ""},
    };
    int operation = 0;
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        ClearBufferedMessages();
        // Read before the scenario starts, so that money moved by earlier rows is subtracted out.
        const int64_t in_before = service_->Ledger("in"), out_before = service_->Ledger("out");
        service_->Scenario(s.behaviour);
        int results = 0;
        std::optional<CashResult> result;
        // Counts each call as well as keeping the last result, because a second answer would
        // otherwise just overwrite the first unnoticed.
        auto record = [&](const CashResult& r) {
            ++results;
            result = r;
        };
        // The number is raised before the call, so operation still names this request when Cancel
        // uses it below.
        if (s.sale)
            driver_.Sale(++operation, 57, s.amount, record);
        else
            driver_.Payment(++operation, 57, s.amount, record);
        // The query log starts afresh with each scenario, so a logged askOperation shows that this
        // row's operation has been started and is being followed. Cancelling before that would not
        // exercise the escape during a running operation.
        if (s.cancel) {
            ASSERT_TRUE(
                RunUntil([&] { return service_->Queries().find("askOperation") != std::string::npos; }));
            driver_.Cancel(operation);
        }
        // An answer alone does not end the wait: the driver must also be back in Idle, so the
        // count below covers its closing requests too.
        ASSERT_TRUE(
            RunUntil([&] { return results > 0 && driver_.GetState() == CashDroWebDriver::State::Idle; }));
        EXPECT_EQ(results, 1);
        EXPECT_EQ(result->code, s.code) << result->message.CStr();
        EXPECT_EQ(service_->Ledger("in") - in_before, s.in);
        EXPECT_EQ(service_->Ledger("out") - out_before, s.out);
        EXPECT_DOUBLE_EQ(result->paid, s.paid);
        EXPECT_DOUBLE_EQ(result->change, s.change);
        // The machine's "no funds" text only when it paid nothing out, and then the sale does not
        // tell the shortfall a second time.
        EXPECT_EQ(result->short_change_told, s.by_hand > 0);
        // The buffer was cleared at the top of the row, so the count belongs to this operation.
        // Cancelled sales and refunds are not held to a message count.
        if (s.by_hand > 0) {
            EXPECT_EQ(BufferedMessageCount(), 1u) << "the give-by-hand warning";
        } else if (s.code == CashResultCode::Done && s.sale) {
            EXPECT_EQ(BufferedMessageCount(), 0u);
        }
        if (s.named[0]) {
            EXPECT_NE(result->message.View().find(FormatMoney(5.00).View()), std::string_view::npos)
                << result->message.CStr();
        }
        // Nothing stale: the driver takes the next request at once.
        EXPECT_EQ(driver_.Queued(), 0u);
    }
    // Each start asked for its amount in cents; no request carried the password in the clear.
    EXPECT_NE(service_->Queries().find("type=3&parameters={\\\"amount\\\":\\\"770\\\"}"), std::string::npos)
        << service_->Queries();
    // The URL is taken from the driver itself. "ann & co" becomes ann%20%26%20co and "p=1&x"
    // becomes p%3D1%26x; a bare ampersand would end the value and begin another parameter.
    EXPECT_NE(driver_.RequestUrl(CashDroWebDriver::State::Idle)
                  .View()
                  .find("name=ann%20%26%20co&password=p%3D1%26x"),
              std::string_view::npos);
}

TEST_F(CashDroWeb, ASecondSaleWhileOneRunsIsAnsweredBusyAndNotQueued) {
    service_->Scenario(R"({"insert":2000})");
    std::optional<CashResult> first, second;
    driver_.Sale(1, 57, 12.30, [&](const CashResult& r) { first = r; });
    driver_.Sale(2, 58, 1.00, [&](const CashResult& r) { second = r; });
    // Checked without any polling in between: the refusal arrives inside the Sale call itself,
    // while the first sale is still open.
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->message.View(), "Cashdro is busy with another operation");
    ASSERT_TRUE(RunUntil([&] { return first.has_value(); }));
    EXPECT_EQ(first->code, CashResultCode::Done);
    EXPECT_EQ(driver_.ErrorText(-2, CashDroWebDriver::State::CancelWait).View(),
              "Operation not in execution");
}

TEST_F(CashDroWeb, AFinishedAnswerThatIsNotOursOrNotReadableLeavesTheOutcomeUnknown) {
    // Answers on a loaded machine must not run into the time-out, which finishes the operation.
    config_.SetInt("TIMEOUT", 15);
    // SetUp already configured the driver with the shorter time-out, so both calls are repeated to
    // apply the new one.
    driver_.SetInfo(config_);
    driver_.Init();
    struct Case {
        const char* name;
        const char* behaviour;
        bool seen;  // a sound answer showed the 20.00 before
    };
    // The first row's figures agree with each other, 5000 - 450 = 4550, but the total is not the
    // 1230 asked for. The other rows spoil only the total in, after a running answer has already
    // shown the money.
    const Case cases[] = {
        {"another operation's amounts",
         R"({"insert":2000,"final":{"total":"4550","totalin":"5000","totalout":"-450"}})", false},
        {"total in with a letter", R"({"insert":2000,"running_once":true,"final":{"totalin":"20x00"}})",
         true},
        {"total in negative", R"({"insert":2000,"running_once":true,"final":{"totalin":"-2000"}})", true},
        {"no total in", R"({"insert":2000,"running_once":true,"final":{"totalin":null}})", true},
        {"total in beyond 32 bits",
         R"({"insert":2000,"running_once":true,"final":{"totalin":"99999999999999999999"}})", true},
    };
    int operation = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearBufferedMessages();
        service_->Scenario(c.behaviour);
        std::optional<CashResult> result;
        int results = 0;
        driver_.Sale(++operation, 57, 12.30, [&](const CashResult& r) {
            ++results;
            result = r;
        });
        ASSERT_TRUE(
            RunUntil([&] { return results > 0 && driver_.GetState() == CashDroWebDriver::State::Idle; }));
        EXPECT_EQ(results, 1);
        EXPECT_EQ(result->code, CashResultCode::Failed) << result->message.CStr();
        // Even where 20.00 was seen, the result carries no amounts; they are told in the message
        // alone, so no caller books them as paid.
        EXPECT_EQ(result->paid, 0);
        EXPECT_EQ(result->change, 0);
        const std::string_view message = result->message.View();
        EXPECT_NE(message.find(FormatMoney(12.30).View()), std::string_view::npos) << message;
        // 0.20 is what "20x00" would give if reading stopped at the letter and the 20 were taken
        // as cents.
        EXPECT_EQ(message.find(FormatMoney(0.20).View()), std::string_view::npos) << message;
        // 33.20 is 45.50 - 12.30, the difference that would show if the other operation's total
        // were set against this sale.
        EXPECT_EQ(message.find(FormatMoney(33.20).View()), std::string_view::npos) << message;
        EXPECT_EQ(message.find("cancelled"), std::string_view::npos) << message;
        // Compares two truths: 20.00 must be named when it was seen and must be absent when it was
        // not.
        EXPECT_EQ(message.find(FormatMoney(20.00).View()) != std::string_view::npos, c.seen) << message;
        // Left on the machine for a person or the start-up to settle: neither imported nor finished.
        EXPECT_EQ(service_->Queries().find("setOperationImported"), std::string::npos);
        EXPECT_EQ(service_->Queries().find("finishOperation"), std::string::npos);
        EXPECT_EQ(BufferedMessageCount(), 0u) << "no change to hand over is told";
    }
}

// Two drivers take part: a short-lived one starts the sale and is destroyed, then driver_ plays
// the restarted till and settles it from the recorded id.
TEST_F(CashDroWeb, AnOperationARestartLeftOpenIsAskedAboutByItsIdAndImportedOrFinished) {
    // Answers on a loaded machine must not run into the time-out, which finishes the operation.
    config_.SetInt("TIMEOUT", 15);
    driver_.SetInfo(config_);
    driver_.Init();
    struct Case {
        const char* name;
        const char* behaviour;
        const char* left_after;  // the query after which the till went down
        DeviceMoneyOutcome::Answer answer;
        double taken, returned;
        const char* settled_by;
    };
    const Case cases[] = {
        {"finished, not yet imported", R"({"insert":2000})", "acknowledgeOperationId",
         DeviceMoneyOutcome::Answer::Approved, 20.00, 7.70, "setOperationImported"},
        {"still running with 5.00 inside", R"({"insert":500,"wait_for_cancel":true})", "askOperation",
         DeviceMoneyOutcome::Answer::Refused, 5.00, 5.00, "finishOperation"},
    };
    int operation = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_->Scenario(c.behaviour);
        // The till that went down: its driver is never polled again.
        {
            std::unique_ptr<Device> gone = kCashDroWebType.create(CashDroWebDriver::kCashDroTypeId);
            auto& before = static_cast<CashDroWebDriver&>(*gone);
            before.SetInfo(config_);
            before.Init();
            // An answer here would mean the sale ended before the till went down, and the row
            // would no longer test a restart.
            before.Sale(++operation, 57, 12.30, [](const CashResult&) { ADD_FAILURE() << "answered"; });
            // RunUntil cannot be used here because it polls driver_, not this driver.
            const int64_t end = MonotonicMillis() + 20000;
            while (service_->Queries().find(c.left_after) == std::string::npos && MonotonicMillis() < end) {
                RunScheduler(10, true, Restriction::Unrestricted, "test");
                before.Poll();
            }
            ASSERT_NE(service_->Queries().find(c.left_after), std::string::npos);
        }
        const std::string queries = service_->Queries();
        // The match is case-sensitive and includes the equals sign, so the name
        // acknowledgeOperationId in the log is passed over and the parameter is found.
        const size_t at = queries.find("operationId=");
        ASSERT_NE(at, std::string::npos);
        // 12 is the length of "operationId=". The id runs to the first character that is not a
        // digit: "operationId=41&" gives "41".
        const std::string id =
            queries.substr(at + 12, queries.find_first_not_of("0123456789", at + 12) - at - 12);
        // Taken after the guest's money went in, so settling must leave the money in unchanged,
        // and the money out may grow only by what is handed back.
        const int64_t in_before = service_->Ledger("in"), out_before = service_->Ledger("out");
        service_->Scenario(c.behaviour);  // a fresh query log
        DeviceMoneyRecord record;
        record.kind = DeviceMoneyKind::CashSale;
        record.amount = 12.30;
        // The record carries the machine's own operation id, not the till's number; the settling
        // request is checked for it below.
        record.reference = String(id);
        std::optional<DeviceMoneyOutcome> outcome;
        // True means the driver has taken the question on; the outcome itself arrives later
        // through the callback.
        ASSERT_TRUE(driver_.SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { outcome = o; }));
        // Nothing new starts meanwhile.
        std::optional<CashResult> busy;
        driver_.Sale(++operation, 58, 1.00, [&](const CashResult& r) { busy = r; });
        ASSERT_TRUE(busy);
        EXPECT_EQ(busy->message.View(), "Cashdro is busy with another operation");
        ASSERT_TRUE(RunUntil(
            [&] { return outcome.has_value() && driver_.GetState() == CashDroWebDriver::State::Idle; }));
        EXPECT_EQ(outcome->answer, c.answer) << outcome->text.CStr();
        EXPECT_DOUBLE_EQ(outcome->taken, c.taken);
        EXPECT_DOUBLE_EQ(outcome->returned, c.returned);
        EXPECT_NE(service_->Queries().find("askOperation&operationId=" + id), std::string::npos)
            << service_->Queries();
        EXPECT_NE(service_->Queries().find(c.settled_by), std::string::npos) << service_->Queries();
        // Neither the settling nor the refused sale above may start an operation on the machine.
        EXPECT_EQ(service_->Queries().find("startOperation"), std::string::npos);
        EXPECT_EQ(service_->Ledger("in"), in_before);
        // Finishing the running operation returns the 500 inside. The finished one had paid its
        // 770 before the baseline was read, so nothing more may leave.
        EXPECT_EQ(service_->Ledger("out") - out_before,
                  c.answer == DeviceMoneyOutcome::Answer::Refused ? 500 : 0);
    }
}

}  // namespace
