// The CashGuard Web Service driver through the shipped web-request plug-in against a simulated
// service on loopback (HTTPS with a certificate of a CA made for the run, trusted by the site),
// which keeps a ledger of the money in and out. Each scenario ends with one result equal to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/cashguard/cashguard_web.h"
#include "cashmachines/simulated_web_service.h"
#include "devices/config/device_config.h"
#include "foundation/format/money.h"
#include "foundation/json/json_value.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "sales/payment/device_money.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using cash_web::Plugin;
using cash_web::ReadAll;
using cash_web::SimulatedService;

// Fixture in which one simulated service serves the whole suite while each test gets its own site
// folder, configuration and driver. The service's ledger keeps running from one scenario to the
// next, so tests compare differences against a reading taken beforehand instead of absolute sums.
class CashGuardWeb : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The folder must come first: the service is started with its path, and SetUp later takes
        // ca.pem from there.
        service_folder_ = new TempFolder;
        service_ = new SimulatedService("cashguard_web_service.py", service_folder_->Path());
    }
    static void TearDownTestSuite() {
        // Reverse order of the set-up: the service goes before the folder it was given to work in.
        delete service_;
        delete service_folder_;
    }

    // Leaves the driver logged in, idle and with an empty message queue, so that whatever a test
    // then finds in the queue or in the state comes from its own operation.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Plugin())) << Plugin();
        ASSERT_GT(service_->port, 0);
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        // The plugins and files paths below are relative, so the process must stand in the site
        // folder before they are created.
        ASSERT_EQ(chdir(site_.Path().c_str()), 0);
        fs::create_directories("plugins");
        fs::create_symlink(Plugin(), "plugins/obrowser");
        fs::create_directories("files/ssl/client/ca");
        // Each test has a new site folder, so the run's certificate has to be put among the
        // trusted ones again before the driver's first HTTPS request.
        fs::copy_file(fs::path(service_folder_->Path()) / "ca.pem", "files/ssl/client/ca/site-ca.pem");
        ClearBufferedMessages();
        service_->Scenario("{}");
        config_.SetString("IP", "https://localhost:" + std::to_string(service_->port));
        // User and PIN hold a space, an ampersand and an equals sign on purpose: unencoded they
        // would break the log-in's query string. The encoding test looks for their escaped forms.
        config_.SetString("USER", "ann & co");
        config_.SetString("PIN", "12=34&x");
        config_.SetString("ID_CASHGUARD", "7");
        // The log-in may take a while on a loaded machine; the operations then wait 3 s at most.
        config_.SetInt("TIMEOUT", 20);
        config_.SetInt("CANCEL", 1);
        driver_.SetInfo(config_);
        driver_.SetHeadless();
        driver_.Init();
        // An operation started before the log-in ends would be testing the deferred start, which
        // has a test of its own.
        ASSERT_TRUE(RunUntil([&] { return driver_.GetState() == CashGuardWebDriver::State::Idle; }));
        ASSERT_GT(BufferedMessageCount(), 0u) << "CashGuard Online";
        ClearBufferedMessages();
        // Changing the configuration object is followed by a second SetInfo to hand the shorter
        // time-out to the driver, without another Init and so without another log-in.
        config_.SetInt("TIMEOUT", 3);
        driver_.SetInfo(config_);
    }
    void TearDown() override {
        ClearBufferedMessages();
        // Back to the old folder before the members are destroyed, as site_ is the folder the
        // process is standing in.
        ASSERT_EQ(chdir(previous_), 0);
    }

    // Runs the scheduler (the plug-ins' ends) and the driver's poll until done says so.
    template <typename Done>
    bool RunUntil(Done done, int64_t limit_ms = 20000) {
        const int64_t end = MonotonicMillis() + limit_ms;
        // Stops at the condition or at the limit, whichever comes first. The condition is
        // evaluated once more for the return value, so one that became true in the last pass still
        // counts as reached.
        while (!done() && MonotonicMillis() < end) {
            RunScheduler(10, true, Restriction::Unrestricted, "test");
            driver_.Poll();
        }
        return done();
    }

    static TempFolder* service_folder_;
    static SimulatedService* service_;
    // Declared before driver_, hence destroyed after it: the driver still has its site folder
    // while it is being torn down.
    TempFolder site_;
    char previous_[4096] = {};
    DeviceConfig config_;
    CashGuardWebDriver driver_;
};

TempFolder* CashGuardWeb::service_folder_ = nullptr;
SimulatedService* CashGuardWeb::service_ = nullptr;

// Each row runs one operation and checks three things against each other: the result given to the
// caller, the change in the service's ledger and, where money or an error needs naming, the
// message text.
TEST_F(CashGuardWeb, TheScenarioTableEndsWithOneResultEqualToTheLedger) {
    struct Scenario {
        const char* name;
        bool sale;
        double amount;
        const char* behaviour;
        bool cancel;  // the operator escapes once the money is in
        CashResultCode code;
        // Ledger movements in cents, while amount, paid and change are in whole currency units:
        // 12.30 paid with 20.00 is 2000 in and 2000 - 1230 = 770 out, against a change of 7.70.
        int64_t in, out;
        double paid, change;
        const char* named;  // a text the message must hold
    };
    // Two rows need a second look. With a stock of 500 the sale is still Done, but the change
    // reported is the 5.00 really paid out and not the 7.70 due. With the link cut, 500 has gone
    // in and nothing came out, so the result is Failed with nothing paid and the message has to
    // name the 5.00.
    const Scenario scenarios[] = {
        {"12.30 paid with 20.00", true, 12.30, R"({"insert":2000})", false, CashResultCode::Done, 2000, 770,
         20.00, 7.70, ""},
        {"escape with 5.00 inserted", true, 12.30, R"({"insert":500})", true, CashResultCode::Cancelled, 500,
         500, 0, 0, ""},
        {"escape as it completes", true, 12.30, R"({"insert":2000,"complete_on_regret":true})", true,
         CashResultCode::Done, 2000, 770, 20.00, 7.70, ""},
        {"short change", true, 12.30, R"({"insert":2000,"stock":500})", false, CashResultCode::Done, 2000,
         500, 20.00, 5.00, ""},
        {"link cut after the money is in", true, 12.30, R"({"insert":500,"cut_after_insert":true})", false,
         CashResultCode::Failed, 500, 0, 0, 0, "5.00"},
        {"refund", false, 7.70, "{}", false, CashResultCode::Done, 0, 770, 0, 7.70, ""},
        {"machine errors first", true, 12.30,
         R"({"insert":2000,"errors":[{"ErrorCode":53,"ErrorText":"Jam"}]})", false, CashResultCode::Failed, 0,
         0, 0, 0, "Error"},
    };
    int operation = 0;
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // Read before the scenario starts, because earlier rows have already moved the ledger.
        const int64_t in_before = service_->Ledger("in"), out_before = service_->Ledger("out");
        service_->Scenario(s.behaviour);
        int results = 0;
        std::optional<CashResult> result;
        // Counts the calls as well as keeping the last result: a second callback for the same
        // operation would otherwise overwrite the first unnoticed.
        auto record = [&](const CashResult& r) {
            ++results;
            result = r;
        };
        if (s.sale)
            driver_.Sale(++operation, 1234, s.amount, record);
        else
            driver_.Payment(++operation, 1234, s.amount, record);
        if (s.cancel) {
            // Once the driver has read a status with the money in (it asks again after each).
            ASSERT_TRUE(RunUntil([&] {
                // A second askStatusCG in the log proves that the answer to the first was read.
                // The search resumes at first + 1 so that it doesn't find the same request again;
                // a result that arrives early ends the wait too.
                const std::string queries = service_->Queries();
                const size_t first = queries.find("askStatusCG");
                return (first != std::string::npos &&
                        queries.find("askStatusCG", first + 1) != std::string::npos) ||
                       results > 0;
            }));
            // Takes the number the sale was started with, which is still the current value of the
            // counter.
            driver_.Cancel(operation);
        }
        // Waiting for the result alone is not enough: the next row's operation would be turned
        // away as busy if the driver had not yet returned to Idle.
        ASSERT_TRUE(
            RunUntil([&] { return results > 0 && driver_.GetState() == CashGuardWebDriver::State::Idle; }));
        EXPECT_EQ(results, 1);
        EXPECT_EQ(result->code, s.code) << result->message.CStr();
        EXPECT_EQ(service_->Ledger("in") - in_before, s.in);
        EXPECT_EQ(service_->Ledger("out") - out_before, s.out);
        EXPECT_DOUBLE_EQ(result->paid, s.paid);
        EXPECT_DOUBLE_EQ(result->change, s.change);
        // An empty text means that the row makes no demand on the message.
        if (s.named[0]) {
            // An amount is looked for as FormatMoney writes it, so the check doesn't depend on the
            // money format in use; other texts are searched for literally. Building a std::string
            // makes this a comparison of contents and not of pointers.
            const std::string named =
                s.named == std::string("5.00") ? std::string(FormatMoney(5.00).View()) : s.named;
            EXPECT_NE(result->message.View().find(named), std::string_view::npos) << result->message.CStr();
        }
        if (s.code == CashResultCode::Cancelled) {
            // Given back by the machine: no money is said to be kept.
            EXPECT_EQ(result->message.View(), "Operation canceled");
        }
        // Failed with nothing taken in singles out the row where the machine reports an error
        // first; the cut link also fails, but with 500 inside. The check relies on the query log
        // starting afresh with each Scenario call, since earlier rows did send balanceDueCG.
        if (s.code == CashResultCode::Failed && s.in == 0) {
            EXPECT_EQ(service_->Queries().find("balanceDueCG"), std::string::npos)
                << "nothing asked of the machine";
        }
    }
}

// The payment is left under way while a sale is asked for, so the sale's callback has to run
// inside the Sale call itself. That is why its counter is checked before the scheduler runs again.
TEST_F(CashGuardWeb, ValuesAreEncodedAndABusyDriverAnswersAtOnce) {
    service_->Scenario(R"({"insert":0})");
    int busy = 0;
    std::optional<CashResult> first;
    driver_.Payment(1, 1234, 5.00, [&](const CashResult& r) { first = r; });
    driver_.Sale(2, 1234, 1.00, [&](const CashResult& r) {
        ++busy;
        EXPECT_EQ(r.message.View(), "CashGuard is busy with another operation");
    });
    EXPECT_EQ(busy, 1);
    ASSERT_TRUE(RunUntil([&] { return first.has_value(); }));
    // A payout goes out as a negative amount in cents, 5.00 becoming -500. The 7 is the configured
    // ID_CASHGUARD and 1234 the second argument of Payment.
    EXPECT_NE(service_->Queries().find("balanceDueCG?cID=7&amount=-500&tID=1234"), std::string::npos)
        << service_->Queries();
    // Builds the log-in address without sending it: the space becomes %20, the ampersand %26 and
    // the equals sign %3D, while the separators between the parameters stay as they are.
    EXPECT_NE(driver_.CommandUrl(CashGuardWebDriver::Command::GetCookie)
                  .View()
                  .find("/Account/Login?UserName=ann%20%26%20co&Pin=12%3D34%26x"),
              std::string_view::npos);
}

// In the Init state a sale is neither refused as busy nor lost: it is kept and has to run to a
// normal end, with 20.00 in and 7.70 back, after the second log-in.
TEST_F(CashGuardWeb, ASaleTakenWhileTheDriverLogsInStartsOnceItIsIdle) {
    service_->Scenario(R"({"insert":2000})");
    driver_.Init();  // logging in again
    ASSERT_EQ(driver_.GetState(), CashGuardWebDriver::State::Init);
    std::optional<CashResult> result;
    driver_.Sale(1, 1234, 12.30, [&](const CashResult& r) { result = r; });
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->code, CashResultCode::Done) << result->message.CStr();
    EXPECT_DOUBLE_EQ(result->change, 7.70);
}

// The money does go in, but the final status carries an insertedAmount that is no whole,
// non-negative number. The sale must then fail with nothing booked as paid, and its message must
// give the operator amounts known from elsewhere.
TEST_F(CashGuardWeb, AStatusWhoseAmountsCannotBeReadBooksNothingAndNamesTheAmountAsked) {
    struct Case {
        const char* name;
        const char* behaviour;
    };
    // The letter case is chosen for readers that stop at the first bad character: 20x00 would pass
    // as 20 cents, which is the 0.20 the message is searched for below.
    const Case cases[] = {
        {"a letter in the amount",
         R"({"insert":2000,"running_once":true,"final":{"insertedAmount":"20x00"}})"},
        {"no amount", R"({"insert":2000,"running_once":true,"final":{"insertedAmount":null}})"},
        {"negative", R"({"insert":2000,"running_once":true,"final":{"insertedAmount":-2000}})"},
        {"a fraction", R"({"insert":2000,"running_once":true,"final":{"insertedAmount":2000.5}})"},
    };
    int operation = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_->Scenario(c.behaviour);
        int results = 0;
        std::optional<CashResult> result;
        driver_.Sale(++operation, 1234, 12.30, [&](const CashResult& r) {
            ++results;
            result = r;
        });
        ASSERT_TRUE(
            RunUntil([&] { return results > 0 && driver_.GetState() == CashGuardWebDriver::State::Idle; }));
        EXPECT_EQ(results, 1);
        EXPECT_EQ(result->code, CashResultCode::Failed) << result->message.CStr();
        EXPECT_EQ(result->paid, 0);
        const std::string_view message = result->message.View();
        // The amount asked and the last amount a sound answer showed; nothing read from the bad one.
        EXPECT_NE(message.find(FormatMoney(12.30).View()), std::string_view::npos) << message;
        EXPECT_NE(message.find(FormatMoney(20.00).View()), std::string_view::npos) << message;
        EXPECT_EQ(message.find(FormatMoney(0.20).View()), std::string_view::npos) << message;
        // The leading space matters: 0.00 is also the tail of 20.00, which the message is required
        // to contain.
        EXPECT_EQ(message.find(" " + std::string(FormatMoney(0.00).View())), std::string_view::npos)
            << message;
    }
}

// A first driver starts a sale and is destroyed midway; the fixture's driver, which knows nothing
// of that sale, is then asked to settle it from a record of its kind and amount.
TEST_F(CashGuardWeb, AfterARestartASaleStillRunningIsRegrettedAndAFinishedOneLeftToTheOperator) {
    struct Case {
        const char* name;
        const char* behaviour;
        const char* left_after;  // the query after which the till went down
        DeviceMoneyOutcome::Answer answer;
        // In cents. It serves as the expected ledger movement and, times 0.01, as both the taken
        // and the returned amount: 500 gives 5.00 for each.
        int64_t given_back;
    };
    const Case cases[] = {
        {"5.00 in, still running", R"({"insert":500})", "askStatusCG", DeviceMoneyOutcome::Answer::Refused,
         500},
        {"finished", R"({"insert":2000})", "balanceDueCG", DeviceMoneyOutcome::Answer::Unknown, 0},
    };
    int operation = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_->Scenario(c.behaviour);
        {
            // Lives in its own block, so that its destruction at the closing brace plays the till
            // going down in mid-sale.
            CashGuardWebDriver gone;
            gone.SetInfo(config_);
            gone.SetHeadless();
            gone.Init();
            const int64_t end = MonotonicMillis() + 20000;
            bool asked = false;
            // RunUntil can't be used here, since it polls the fixture's driver_ and this loop has
            // to drive the other one.
            while (service_->Queries().find(c.left_after) == std::string::npos && MonotonicMillis() < end) {
                RunScheduler(10, true, Restriction::Unrestricted, "test");
                gone.Poll();
                // The sale is asked for once, at the first Idle after the log-in; the flag keeps
                // later passes from starting another.
                if (!asked && gone.GetState() == CashGuardWebDriver::State::Idle) {
                    asked = true;
                    gone.Sale(++operation, 1234, 12.30, [](const CashResult&) {});
                }
            }
            // The loop also ends on its time limit, so reaching the wanted query has to be checked
            // separately.
            ASSERT_NE(service_->Queries().find(c.left_after), std::string::npos);
            // Its last request is answered before the till goes down.
            for (int i = 0; i < 30; ++i) RunScheduler(10, true, Restriction::Unrestricted, "test");
        }
        // Read after the first driver is gone, so the difference is what the settlement alone gave
        // back.
        const int64_t out_before = service_->Ledger("out");
        DeviceMoneyRecord record;
        record.kind = DeviceMoneyKind::CashSale;
        record.amount = 12.30;
        std::optional<DeviceMoneyOutcome> outcome;
        // True says that the driver took the settlement on; the outcome comes later through the
        // callback. Until then the driver is occupied, which the sale just below shows by being
        // answered at once.
        ASSERT_TRUE(driver_.SettleDeviceMoney(record, [&](const DeviceMoneyOutcome& o) { outcome = o; }));
        int busy = 0;
        driver_.Sale(++operation, 1234, 1.00, [&](const CashResult&) { ++busy; });
        EXPECT_EQ(busy, 1);
        ASSERT_TRUE(RunUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->answer, c.answer) << outcome->text.CStr();
        EXPECT_EQ(service_->Ledger("out") - out_before, c.given_back);
        EXPECT_DOUBLE_EQ(outcome->taken, c.given_back * 0.01);
        EXPECT_DOUBLE_EQ(outcome->returned, c.given_back * 0.01);
        ClearBufferedMessages();
    }
}

}  // namespace
