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

// The wait with the pointer as a mouse (the terminal's pointer enabled) and as a touch screen.
class PointerWaitTest : public InputTest, public testing::WithParamInterface<bool> {
  protected:
    static constexpr int kMask = kWaitPointer | kWaitTouch;
    void SetUp() override {
        InputTest::SetUp();
        Pointer().settings.enabled = GetParam();
        // The first look at the pointer takes its state as it finds it.
        ASSERT_EQ(WaitUserEvent(kMask, 10).type, UserEventType::None);
    }
    static bool IsPress(const UserEvent& event, int x, int y) {
        return (event.type == UserEventType::PointerPressed || event.type == UserEventType::TouchPressed) &&
               event.x == x && event.y == y;
    }
    static void Touch(int x, int y) {
        SetPointerState(x, y, 1, false);
        SetPointerState(x, y, 0, false);
    }
};

// Two touches read at once, or come while nobody waits: the first press's button waits for its
// release, which takes the release from the queue, and the second press is still a press.
TEST_P(PointerWaitTest, EveryQueuedPressIsReportedOnce) {
    Touch(10, 10);
    Touch(50, 60);
    UserEvent first = WaitUserEvent(kMask, 10);
    EXPECT_TRUE(IsPress(first, 10, 10)) << static_cast<int>(first.type);
    WaitInputRelease();
    UserEvent second = WaitUserEvent(kMask, 10);
    EXPECT_TRUE(IsPress(second, 50, 60)) << static_cast<int>(second.type);
    WaitInputRelease();
    EXPECT_EQ(WaitUserEvent(kMask, 10).type, UserEventType::None);

    // A touch that came before a wait that ignored it (a key dialog) is still pending for the next.
    Type({kKeyA, kKeyA | 0x80});
    Touch(70, 80);
    EXPECT_EQ(WaitUserEvent(kWaitKey, 10).type, UserEventType::Key);
    (void)GetKey();
    EXPECT_TRUE(IsPress(WaitUserEvent(kMask, 10), 70, 80));
}

// A press taken by one wait and still held is no new press for the next; its release is.
TEST_P(PointerWaitTest, APressHeldIntoTheNextWaitIsNoNewPress) {
    SetPointerState(30, 40, 1, false);
    EXPECT_TRUE(IsPress(WaitUserEvent(kMask, 10), 30, 40));
    EXPECT_EQ(WaitUserEvent(kMask, 10).type, UserEventType::None);
    SetPointerState(30, 40, 0, false);
    const UserEventType released = WaitUserEvent(kMask, 10).type;
    EXPECT_TRUE(released == UserEventType::PointerReleased || released == UserEventType::TouchReleased);
}

INSTANTIATE_TEST_SUITE_P(MouseAndTouch, PointerWaitTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Mouse" : "Touch"; });

}  // namespace
