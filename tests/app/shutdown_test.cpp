#include "app/shutdown.h"

#include <gmock/gmock.h>  // before log.h: its Log macro would rename gmock's Log
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/lifecycle/program_options.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/log.h"
#include "foundation/time/clocks.h"
#include "support/fake_clock.h"
#include "support/fake_system_calls.h"
#include "ui/input/key_ring.h"

namespace {

namespace fs = std::filesystem;

// Refuses every call, as for a program without capabilities, and says on standard error which
// calls were made, so that the parent of a death test can see them.
class ReportingSystemCalls : public FakeSystemCalls {
  public:
    int Reboot(int command) override {
        std::fputs("[reboot asked]", stderr);
        return FakeSystemCalls::Reboot(command);
    }
};

class ShutdownTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvanto_shutdown_XXXXXX";
        directory_ = mkdtemp(pattern);
        previous_ = fs::current_path();
        fs::current_path(directory_);
        std::ofstream("log.ini") << "ClassFLOW=1\n[1]\nFileName=end.log\n";
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(directory_);
    }
    std::string LogText() const {
        for (const auto& entry : fs::directory_iterator(directory_)) {
            if (entry.path().string().ends_with("_end.log")) {
                std::ifstream in(entry.path());
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
        }
        return "";
    }
    fs::path directory_, previous_;
};

// Shuts down in a child process with the log open and the kernel's calls replaced.
[[noreturn]] void ShutDownWith(bool vnc_exclusive, const char* message, bool power_off) {
    ReportingSystemCalls calls;
    Options.vnc_exclusive = vnc_exclusive;
    SetLogFlowEcho(false);
    LogInit();
    std::fputs("[started]", stderr);
    Shutdown(message, power_off);
}

TEST_F(ShutdownTest, PowerOffIsSkippedWhenVncIsExclusive) {
    EXPECT_EXIT(ShutDownWith(true, "Closing now\n", true), testing::ExitedWithCode(1), "^\\[started\\]$");
    std::string log = LogText();
    EXPECT_NE(log.find("starting shutdown"), std::string::npos);
    EXPECT_NE(log.find("Program end"), std::string::npos);
    EXPECT_NE(log.find("Power off"), std::string::npos);
    EXPECT_LT(log.find("Program end"), log.find("Power off"));
}

TEST_F(ShutdownTest, RefusedPowerOffStillEndsWithStatusOne) {
    EXPECT_EXIT(ShutDownWith(false, nullptr, true), testing::ExitedWithCode(1), "\\[reboot asked\\]");
    EXPECT_EXIT(ShutDownWith(false, nullptr, false), testing::ExitedWithCode(1), "^\\[started\\]$");
    EXPECT_EQ(LogText().find("Power off"), std::string::npos);
}

int64_t shutdown_started = 0;

// At the exit: how long, in ticks, the shutdown waited for the keys.
void ReportWait() {
    std::fprintf(stderr, "[waited %lld]", static_cast<long long>(GetTicks() - shutdown_started));
}

// The keys are given about 3 s (272 ticks) to be let go, and no more. The wait goes a quarter second
// (23 ticks) at a time, so the end comes less than two quarters after the 272 ticks.
TEST_F(ShutdownTest, AHeldKeyDelaysTheEndByAtMostThreeSeconds) {
    auto shut_down = [](bool held) {
        FakeClock clock;
        KeyState[30] = held ? 1 : 0;
        shutdown_started = GetTicks();
        std::atexit(ReportWait);
        Shutdown(nullptr, false);
    };
    EXPECT_EXIT(shut_down(true), testing::ExitedWithCode(1),
                "^\\[waited (27[2-9]|28[0-9]|29[0-9]|30[0-9]|31[0-9])\\]$");
    EXPECT_EXIT(shut_down(false), testing::ExitedWithCode(1), "^\\[waited 0\\]$");
}

TEST_F(ShutdownTest, RequestsFromLowerModulesReachTheConnectedSequence) {
    EXPECT_EXIT(
        {
            SetShutdownHandler(&Shutdown);
            LogInit();
            RequestShutdown(nullptr, false);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_NE(LogText().find("Program end"), std::string::npos);
    // With nothing connected the request still ends the program.
    EXPECT_EXIT(
        {
            SetShutdownHandler(nullptr);
            RequestShutdown(nullptr, false);
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace
