#include "app/housekeeping.h"

#include <gtest/gtest.h>

#include "foundation/lifecycle/shutdown_request.h"

namespace {

TEST(Housekeeping, TheExitRequestEndsTheProgramOnlyWhileShutdownIsAllowed) {
    ExitRequested = true;
    ShutdownAllowed = false;
    AutomaticImportsTick(nullptr);  // a blocked terminal stays
    ShutdownAllowed = true;
    EXPECT_EXIT(AutomaticImportsTick(nullptr), testing::ExitedWithCode(1), "");
    ExitRequested = false;
}

TEST(Housekeeping, TheClockWaitsForTheScreen) { EXPECT_FALSE(ClockUpdateTick(nullptr)); }

}  // namespace
