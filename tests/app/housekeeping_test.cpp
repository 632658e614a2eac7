/*
 * Drives the periodic housekeeping calls by hand: a test sets CurrentTicks, calls the tick
 * function with a null argument and looks at what changed. One tick function serves the exit
 * request, the master's import and the refresh of open tables; another serves the clock and the
 * focus frame. The tests work on process-wide state such as ThisTerminal, the parameters and
 * GraphicsStarted, so they put back what they change for the tests that follow.
 */
#include "app/housekeeping.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "data/exchange/data_import.h"
#include "data/params/applied_parameters.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "support/fake_clock.h"
#include "support/temp_folder.h"
#include "ui/graphics/graphics_environment.h"
#include "ui/input/card_data.h"

namespace {

TEST(Housekeeping, TheExitRequestEndsTheProgramOnlyWhileShutdownIsAllowed) {
    ExitRequested = true;
    ShutdownAllowed = false;
    AutomaticImportsTick(nullptr);  // a blocked terminal stays
    ShutdownAllowed = true;
    // The exit happens in the child process of the death test; the parent lives on with
    // ExitRequested still set and must clear it.
    EXPECT_EXIT(AutomaticImportsTick(nullptr), testing::ExitedWithCode(1), "");
    ExitRequested = false;
}

TEST(Housekeeping, TheMasterImportsOnceTheIntervalHasPassed) {
    FakeClock clock;
    TempFolder folder;
    char* cwd = getcwd(nullptr, 0);
    const std::string before = cwd;
    free(cwd);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    ImportPendingFiles(true);  // the start-up's import
    for (int interval : {0, 3}) {
        CurrentParameters().import_interval_seconds = interval;
        // A second is 91 ticks, and an interval of 0 counts as 5 s: 0 gives 455 ticks and 3 gives
        // 273. At exactly that distance nothing is imported yet; one tick more starts the pass.
        const int due = (interval ? interval : 5) * 91;
        clock.AdvanceMs(60000);
        const std::optional<int64_t> last = LastImportPassTicks();
        ASSERT_TRUE(last);
        CurrentTicks = *last + due;
        AutomaticImportsTick(nullptr);
        EXPECT_EQ(LastImportPassTicks(), last) << interval;
        CurrentTicks = *last + due + 1;
        AutomaticImportsTick(nullptr);
        EXPECT_NE(LastImportPassTicks(), last) << interval;
    }
    // Only the master imports.
    ThisTerminal.number = 2;
    clock.AdvanceMs(60000);
    const std::optional<int64_t> last = LastImportPassTicks();
    ASSERT_TRUE(last);
    // Far beyond the 455 ticks of the longest interval tried above, so the terminal number is what
    // holds the import back.
    CurrentTicks = *last + 10000;
    AutomaticImportsTick(nullptr);
    EXPECT_EQ(LastImportPassTicks(), last);
    ThisTerminal.number = 1;
    CurrentParameters().import_interval_seconds = 0;
    // Leaves the temporary folder before its destructor runs at the end of the scope.
    ASSERT_EQ(chdir(before.c_str()), 0);
}

// Every terminal refreshes its open tables' views every 30 s, and the screen loop hears of it.
TEST(Housekeeping, EveryTerminalPassesOverItsOpenTablesEveryThirtySeconds) {
    ThisTerminal.number = 2;
    StartHousekeeping();
    const int64_t start = GetTicks();
    LowerCardEvent();
    CurrentTicks = start + 2730;
    AutomaticImportsTick(nullptr);
    EXPECT_FALSE(CardEventRaised());
    CurrentTicks = start + 2731;
    AutomaticImportsTick(nullptr);
    EXPECT_TRUE(CardEventRaised());
    LowerCardEvent();
    // The next 30 s (30 * 91 = 2730 ticks) count from the pass at start + 2731, so at start + 5461
    // the event stays down.
    CurrentTicks = start + 2731 + 2730;
    AutomaticImportsTick(nullptr);
    EXPECT_FALSE(CardEventRaised());
    ThisTerminal.number = 1;
}

TEST(Housekeeping, TheClockWaitsForTheScreen) { EXPECT_FALSE(ClockUpdateTick(nullptr)); }

TEST(Housekeeping, CfocusMakesTheClockMoveTheFocusFrame) {
    GraphicsStarted = true;
    for (bool animated : {true, false}) {
        CurrentParameters().focus_animation = animated;
        EXPECT_TRUE(ClockUpdateTick(nullptr));
        EXPECT_EQ(Graphics().animated_focus, animated);
    }
    GraphicsStarted = false;
}

}  // namespace
