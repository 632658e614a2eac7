#include "app/housekeeping.h"

#include <gtest/gtest.h>

#include "data/params/applied_parameters.h"
#include "foundation/lifecycle/program_options.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "ui/graphics/graphics_environment.h"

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
