/*
 * Tests clock readings, timeouts, delays and the setting of the system clock, mostly against
 * fakes, so that the expected times are exact. A FakeClock on the stack supplies the time and
 * moves when a test advances it or a delay runs. The program clock is state shared by the whole
 * process, so the test that sets it clears it before and after.
 */
#include "foundation/time/clocks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/time/delay.h"
#include "support/fake_clock.h"
#include "support/fake_system_calls.h"

namespace {

TEST(ClocksTest, MonotonicClockStartsAtOneSecond) {
    FakeClock clock;
    EXPECT_EQ(MonotonicMillis(), 1000);
    clock.AdvanceNs(2500000);
    EXPECT_EQ(MonotonicMicros(), 1002500);
    EXPECT_EQ(MonotonicNanos(), 1002500000);
}

TEST(ClocksTest, TicksCount91ASecondInStepsOfFive) {
    FakeClock clock;
    clock.monotonic_ns += 500000000;  // half-way through a second
    int64_t first = GetTicks();
    // Half a second is 45.5 ticks, which is cut to 45, already a multiple of five.
    EXPECT_EQ(first, 45);
    clock.AdvanceMs(1000);
    EXPECT_EQ(GetTicks(), 135);  // 45 + 91 = 136, rounded down to a step
    for (int i = 0; i < 200; ++i) {
        clock.AdvanceMs(7);
        EXPECT_EQ(GetTicks() % 5, 0);
    }
    // Long runs do not wrap: a year of ticks.
    clock.AdvanceMs(int64_t{366} * 86400 * 1000);
    // This is about 2.88 billion ticks, more than a 32-bit int can hold.
    EXPECT_GT(GetTicks(), int64_t{366} * 86400 * 91 - 100);
}

TEST(ClocksTest, TimeoutsExpireStrictlyAfterTheirDuration) {
    FakeClock clock;
    int64_t start = MonotonicMillis();
    clock.AdvanceMs(100);
    // The elapsed time must exceed the duration: 100 of 100 ms is still running, 101 is not.
    EXPECT_FALSE(TimeoutExpired(start, 100));
    clock.AdvanceMs(1);
    EXPECT_TRUE(TimeoutExpired(start, 100));
    // A start beyond the clock (from a clock restarted since) is measured from the clock's zero.
    EXPECT_FALSE(TimeoutExpired(MonotonicMillis() + 50, MonotonicMillis()));
    EXPECT_TRUE(TimeoutExpiredMicros(MonotonicMicros() - 11, 10));
}

TEST(ClocksTest, LocalTimeAddsTheZoneOffset) {
    FakeClock clock;
    clock.utc_offset_seconds = 3600;
    EXPECT_EQ(RealtimeSeconds(), 1700000000);
    EXPECT_EQ(LocalTimeSeconds(), 1700003600);
    // The fake time stands still between the two readings, so their difference is exactly the
    // offset.
    EXPECT_EQ(LocalTimeNanos() - RealtimeNanos(), 3600 * kNanosPerSecond);
}

TEST(ClocksTest, ProgramClockFollowsTheBootClockNotTheWallClock) {
    FakeClock clock;
    // While the program clock is unset, NowLocalSeconds falls back on the system's local time.
    ClearProgramClock();
    EXPECT_FALSE(ProgramClockIsSet());
    EXPECT_EQ(NowLocalSeconds(), LocalTimeSeconds());

    // UTC and local time are handed over together, 7200 seconds apart, and run on from the boot
    // clock's reading at this moment.
    SetProgramClock(2000000000 * kNanosPerSecond, 2000007200 * kNanosPerSecond);
    EXPECT_TRUE(ProgramClockIsSet());
    clock.AdvanceMs(5000);
    clock.realtime_ns -= 3600 * kNanosPerSecond;  // someone turns the system clock back
    // The 5 seconds come from the boot clock; the hour taken off the wall clock must not show.
    EXPECT_EQ(ProgramUtcSeconds(), 2000000005);
    EXPECT_EQ(ProgramLocalSeconds(), 2000007205);
    EXPECT_EQ(ProgramUtcOffset(), 7200);
    ProgramTime both = ProgramClockBoth();
    EXPECT_EQ(both.local_ns - both.utc_ns, 7200 * kNanosPerSecond);
    EXPECT_EQ(NowLocalSeconds(), 2000007205);
    DayAndTime now = CurrentDayAndTime();
    EXPECT_EQ(now.day, UnixToDay(2000007205));
    ClearProgramClock();
}

TEST(ClocksTest, KernelReleasesCompare) {
    // Reading stops at the dash, so the 18 does not become the fourth number, and numbers not
    // given are 0.
    EXPECT_EQ(ParseKernelRelease("6.1.0-18-amd64"), (std::array<int, 4>{6, 1, 0, 0}));
    EXPECT_EQ(ParseKernelRelease("2.6.39.4"), (std::array<int, 4>{2, 6, 39, 4}));
    EXPECT_EQ(ParseKernelRelease("5.15"), (std::array<int, 4>{5, 15, 0, 0}));
    EXPECT_EQ(ParseKernelRelease("weird"), (std::array<int, 4>{}));
    // A positive result means that the running kernel is newer than the version given.
    EXPECT_GT(CompareKernelVersion({2, 6, 39}), 0);
    EXPECT_EQ(CompareKernelVersion({KernelVersion()[0], KernelVersion()[1], KernelVersion()[2]}), 0);
}

TEST(ClocksTest, AdjtimeTellsWhetherTheHardwareClockKeepsUtc) {
    std::string path = testing::TempDir() + "adjtime_test";
    // The third line of the file decides; the first two are the same in both texts.
    for (auto [text, utc] :
         {std::pair{"0.0 0 0.0\n0\nUTC\n", true}, std::pair{"0.0 0 0.0\n0\nLOCAL\n", false}}) {
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(text, f);
        std::fclose(f);
        EXPECT_EQ(RtcIsUtc(path.c_str()), utc);
    }
    std::remove(path.c_str());
    EXPECT_FALSE(RtcIsUtc("/nonexistent/adjtime"));
}

TEST(ClocksTest, SettingTheSystemClockWithoutTheRightIsHarmless) {
    FakeSystemCalls sys(EPERM);
    // Both device names fail, yet the system clock is still tried. Its call takes microseconds, so
    // 123456789 ns is cut to 123456.
    EXPECT_EQ(SetSystemClock(1700000000 * kNanosPerSecond + 123456789), PlatformResult::Refused);
    EXPECT_THAT(sys.calls, ::testing::ElementsAre("open /dev/rtc", "open /dev/misc/rtc",
                                                  "settimeofday 1700000000.123456"));
}

TEST(ClocksTest, SettingTheSystemClockWritesTheHardwareClockFirst) {
    FakeSystemCalls sys(0);
    EXPECT_EQ(SetSystemClock(1700000000 * kNanosPerSecond), PlatformResult::Done);
    // The ASSERT guards the indexes below. Index 3 is the last call, so the system clock is set
    // after the work on the hardware clock.
    ASSERT_EQ(sys.calls.size(), 4u);
    EXPECT_EQ(sys.calls[0], "open /dev/rtc");
    EXPECT_EQ(sys.calls[3], "settimeofday 1700000000.0");
}

TEST(ClocksTest, SmallDelayWaitsRestrictedForItsTime) {
    FakeClock clock;
    int64_t start = MonotonicMillis();
    SmallDelay(40);
    // As with the timeouts, more than 40 ms must pass, so the wait ends when the fake clock has
    // moved by 41.
    EXPECT_GT(MonotonicMillis(), start + 40);
    EXPECT_LE(MonotonicMillis(), start + 41);
    start = MonotonicMillis();
    SmallDelay(2000000);  // refused as too long
    DelayMicros(-5);
    EXPECT_EQ(MonotonicMillis(), start);
    DelayMicros(2600);  // rounds to 3 ms
    // The 3 ms must again be exceeded, which makes 4; the two refused calls before added nothing.
    EXPECT_EQ(MonotonicMillis(), start + 4);
}

}  // namespace
