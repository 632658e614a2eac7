#include "foundation/scheduler/scheduler.h"
#include "input_fixture.h"

namespace {

using UserEventTest = InputTest;

constexpr uint8_t kKeyA = 30;

bool ReleaseTheKey(void*) {
    RecordScancode(kKeyA | 0x80);
    (void)KeyboardProcessStep();
    UnregisterProcess(ReleaseTheKey, nullptr);
    return true;
}

// A key held after its event keeps the wait going; the release answers it within the pass that
// brought it rather than at the end of a 25 ms slice.
TEST_F(UserEventTest, TheWaitForAReleaseEndsWithThePassThatBroughtIt) {
    Type({kKeyA});
    ASSERT_EQ(WaitUserEvent(kWaitKey).type, UserEventType::Key);
    RegisterProcess("release", ReleaseTheKey, nullptr, 0);
    SetProcessDelay(ReleaseTheKey, nullptr, 4);

    const int64_t start = MonotonicMillis();
    EXPECT_FALSE(InputReleased());
    WaitInputRelease();
    EXPECT_LE(MonotonicMillis() - start, 6);
    EXPECT_TRUE(InputReleased());
}

// Held on, the wait gives the scheduler 25 ms at a time and answers false each time.
TEST_F(UserEventTest, AKeyStillHeldIsNotReleasedAfterASlice) {
    Type({kKeyA});
    ASSERT_EQ(WaitUserEvent(kWaitKey).type, UserEventType::Key);
    const int64_t start = MonotonicMillis();
    EXPECT_FALSE(InputReleased());
    EXPECT_GE(MonotonicMillis() - start, 25);
    Type({kKeyA | 0x80});
    EXPECT_TRUE(InputReleased());
}

}  // namespace
