/*
 * Drives RunScheduler and QuickScheduler with small recording processes and checks which of them
 * run, when, and how long the loop waits. A test registers a Probe, gives it a period, delay,
 * descriptor or idle flag, runs the scheduler and then reads the recorded times. The process table
 * is shared by the whole program, so the fixture unregisters its probes after each test. Most
 * tests run on a fake clock that also records the waits; the last one uses real time because it
 * measures processor use.
 */
#include "foundation/scheduler/scheduler.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/time/clocks.h"
#include "support/fake_clock.h"

namespace {

using ::testing::ElementsAre;

// A process whose work is a test's lambda; it records the monotonic time of every run.
struct Probe {
    // The result tells the scheduler whether the run did any work. The default reports none, so a
    // plain probe neither ends a call that stops on work nor keeps the loop awake.
    std::function<bool(Probe&)> work = [](Probe&) { return false; };
    std::vector<int64_t> runs;
    // Static, so that its address can be registered with the probe as context. This pair of
    // function and context identifies the process in later calls.
    static bool Run(void* context) {
        auto& probe = *static_cast<Probe*>(context);
        // The time is recorded before work is called, so work already sees the current run in
        // runs.
        probe.runs.push_back(MonotonicMillis());
        return probe.work(probe);
    }
};

// Owns the probes and descriptors of a test, so that a test that stops early at a failed assertion
// still leaves no process registered and no descriptor open.
class SchedulerTest : public ::testing::Test {
  protected:
    // A process registered for this test and removed after it.
    Probe& Add(const char* name, int flags) {
        // Each probe has its own allocation because the scheduler holds its address and tests hold
        // references to it; storing probes directly in the vector would move them when it grows.
        probes_.push_back(std::make_unique<Probe>());
        RegisterProcess(name, Probe::Run, probes_.back().get(), flags);
        return *probes_.back();
    }
    // Returns only the read end, but notes both ends for closing in TearDown.
    int Pipe() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        fds_.push_back(fds[0]);
        fds_.push_back(fds[1]);
        return fds[0];
    }
    // The byte stays in the pipe until somebody reads it, so the descriptor is reported readable
    // on every pass and not just once.
    void MakeReadable(int read_end) {
        int write_end = read_end + 1;  // pipe() hands out the pair in order here
        ASSERT_EQ(write(write_end, "x", 1), 1);
    }
    void TearDown() override {
        // Processes go before their descriptors are closed, so no entry is left watching a closed
        // number. Probes that a test has already unregistered are simply ignored here.
        for (auto& p : probes_) UnregisterProcess(Probe::Run, p.get());
        for (int fd : fds_) close(fd);
        EXPECT_EQ(SchedulerDepth(), 0);
    }

    std::vector<std::unique_ptr<Probe>> probes_;
    std::vector<int> fds_;
};

// Puts the scheduler on a fake clock, so that hours of waiting take no real time and run times can
// be compared exactly.
class FakeTimeSchedulerTest : public SchedulerTest {
  protected:
    FakeClock clock;
};

TEST_F(FakeTimeSchedulerTest, ZeroTimeoutIsExactlyOnePassWithoutWaiting) {
    Probe& idle = Add("idle", kIdleProcess);
    // The arguments are the time-out in milliseconds, whether to return after a pass that did
    // work, the restriction and a name for the caller.
    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(idle.runs.size(), 1u);
    EXPECT_THAT(clock.waits, ElementsAre(0));
}

TEST_F(FakeTimeSchedulerTest, RegisteringAPairTwiceKeepsTheFirstEntry) {
    Probe& probe = Add("first", kRunsWhenRestricted);
    // The pair is already known, so neither the new name nor the new flags are taken over.
    RegisterProcess("second", Probe::Run, &probe, kProcessOrdinary);
    const SchedulerProcess* entry = FindProcess(Probe::Run, &probe);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, "first");
    EXPECT_EQ(entry->flags, kRunsWhenRestricted);
    UnregisterProcess(Probe::Run, &probe);
    EXPECT_EQ(FindProcess(Probe::Run, &probe), nullptr);
    UnregisterProcess(Probe::Run, &probe);  // unknown pairs are ignored
    SetProcessPeriod(Probe::Run, &probe, 10);

    std::string long_name(100, 'n');
    Probe& named = Add(long_name.c_str(), 0);
    // Names are cut to 63 characters; a longer one is still registered.
    EXPECT_EQ(std::string(FindProcess(Probe::Run, &named)->name), long_name.substr(0, 63));
}

TEST_F(FakeTimeSchedulerTest, TimersRunOnMultiplesOfTheirPeriod) {
    MonotonicMillis();  // the clock now reads 1000 ms
    clock.AdvanceMs(11345);
    ASSERT_EQ(MonotonicMillis(), 12345);
    Probe& timer = Add("timer", 0);
    SetProcessPeriod(Probe::Run, &timer, 1000);
    RunScheduler(3000, false, Restriction::Unrestricted, "test");
    // The first run comes at once, at 12345, and the next at the following multiple of 1000
    // instead of 13345. The call ends around 15345, before 16000 is due.
    EXPECT_THAT(timer.runs, ElementsAre(12345, 13000, 14000, 15000));

    // The same period changes nothing; another one runs on the next pass.
    timer.runs.clear();
    // Setting the same period must not make the timer due at once, or a caller that repeats the
    // setting would run it on every pass. Its next run stays at 16000.
    SetProcessPeriod(Probe::Run, &timer, 1000);
    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_TRUE(timer.runs.empty());
    SetProcessPeriod(Probe::Run, &timer, 400);
    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(timer.runs.size(), 1u);
}

TEST_F(FakeTimeSchedulerTest, DelayRunsOnceAndThenNotForADay) {
    Probe& once = Add("once", 0);
    int64_t start = MonotonicMillis();
    SetProcessDelay(Probe::Run, &once, 500);
    // Ten hours are 36,000,000 ms, far beyond the delay of 500, so a process that went on
    // repeating would show up as further runs.
    RunScheduler(10 * 3600 * 1000, false, Restriction::Unrestricted, "test");
    EXPECT_THAT(once.runs, ElementsAre(start + 500));
    // The wait between passes never exceeds a day.
    for (int wait : clock.waits) EXPECT_LE(wait, kSchedulerDayMs);
}

TEST_F(FakeTimeSchedulerTest, StopWhenWorkReturnsAfterThePassThatDidWork) {
    Probe& late = Add("late", 0);
    late.work = [](Probe&) { return true; };
    int64_t start = MonotonicMillis();
    SetProcessDelay(Probe::Run, &late, 100);
    RunScheduler(250, true, Restriction::Unrestricted, "test");
    // The call returns at the moment of the pass that did work, 150 ms before its time-out.
    EXPECT_EQ(MonotonicMillis(), start + 100);

    UnregisterProcess(Probe::Run, &late);
    start = MonotonicMillis();
    RunScheduler(250, true, Restriction::Unrestricted, "test");
    // With no work to stop it, the loop ends only once the time-out has been passed, not when it
    // is just reached, hence 251 and not 250.
    EXPECT_GT(MonotonicMillis(), start + 250);
    EXPECT_LE(MonotonicMillis(), start + 251);
}

TEST_F(FakeTimeSchedulerTest, RestrictedCallsRunOnlyProcessesFlaggedForThem) {
    int fd = Pipe();
    MakeReadable(fd);
    std::vector<Probe*> by_flags;
    // Value 1 lets a process run in restricted calls, 2 makes it idle, 3 is both and 0 neither.
    // All four share one timer period and one readable descriptor, so the flags alone make the
    // difference.
    for (int flags : {0, 1, 2, 3}) {
        Probe& p = Add("p", flags);
        SetProcessPeriod(Probe::Run, &p, 50);
        SetProcessHandle(Probe::Run, &p, fd);
        by_flags.push_back(&p);
    }
    RunScheduler(0, false, Restriction::Restricted, "test");
    // Flag 1 runs as timer and for the descriptor; flag 3 as timer, idle and for the descriptor.
    EXPECT_EQ(by_flags[0]->runs.size(), 0u);
    EXPECT_EQ(by_flags[1]->runs.size(), 2u);
    EXPECT_EQ(by_flags[2]->runs.size(), 0u);
    EXPECT_EQ(by_flags[3]->runs.size(), 3u);

    // The timers that the restricted call passed over are still due and run now: flag 0 as timer
    // and for the descriptor, flag 2 as idle process too.
    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(by_flags[0]->runs.size(), 2u);
    EXPECT_EQ(by_flags[2]->runs.size(), 3u);
}

TEST_F(FakeTimeSchedulerTest, NestedCallsAreRestrictedWhenAskedToFollowTheNesting) {
    std::vector<bool> indicator;
    int held_deliveries = 0;
    SetBusyIndicatorHandler([&](bool restricted) { indicator.push_back(restricted); });
    SetDeferredMessagesHandler([&] { ++held_deliveries; });
    Probe& ordinary = Add("ordinary", kIdleProcess);
    Probe& outer = Add("outer", kIdleProcess | kRunsWhenRestricted);
    outer.work = [&](Probe&) {
        // The inner call runs this process again at depth 2. Without the test for depth 1 it would
        // start another call each time and never come back.
        if (SchedulerDepth() == 1) RunScheduler(0, false, Restriction::WhenNested, "inner");
        return false;
    };
    RunScheduler(0, false, Restriction::WhenNested, "outer");
    // Both handlers refer to local variables of this test, so they must be removed before it ends.
    SetBusyIndicatorHandler(nullptr);
    SetDeferredMessagesHandler(nullptr);
    EXPECT_THAT(indicator, ElementsAre(false, true));
    EXPECT_EQ(held_deliveries, 1);  // only the unrestricted call hands held messages over
    EXPECT_EQ(ordinary.runs.size(), 1u);
    EXPECT_EQ(outer.runs.size(), 2u);
}

TEST_F(FakeTimeSchedulerTest, CallbacksMayUnregisterThemselvesAndOthers) {
    Probe& self = Add("self", 0);
    Probe& victim = Add("victim", 0);
    Probe& survivor = Add("survivor", 0);
    // The probe itself stays alive in probes_ after it is unregistered, so the lambda may go on
    // using its captures and return normally.
    self.work = [&](Probe& me) {
        UnregisterProcess(Probe::Run, &me);
        UnregisterProcess(Probe::Run, &victim);
        return true;
    };
    for (Probe* p : {&self, &victim, &survivor}) SetProcessPeriod(Probe::Run, p, 100);
    RunScheduler(1000, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(self.runs.size(), 1u);
    EXPECT_TRUE(victim.runs.empty());
    // Any 1000 ms hold at least ten multiples of 100, so nine is a loose bound. It shows that
    // removing two entries during the walk does not cost the third its turns.
    EXPECT_GE(survivor.runs.size(), 9u);

    // The same from descriptor callbacks: the second ready descriptor's process is gone.
    int a = Pipe(), b = Pipe();
    // Both descriptors are made readable before the pass, so both are ready when the first
    // callback removes the other process.
    MakeReadable(a);
    MakeReadable(b);
    Probe& reader = Add("reader", 0);
    Probe& removed = Add("removed", 0);
    reader.work = [&](Probe& me) {
        UnregisterProcess(Probe::Run, &removed);
        UnregisterProcess(Probe::Run, &me);
        return true;
    };
    SetProcessHandle(Probe::Run, &reader, a);
    SetProcessHandle(Probe::Run, &removed, b);
    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(reader.runs.size(), 1u);
    EXPECT_TRUE(removed.runs.empty());
}

TEST_F(FakeTimeSchedulerTest, IdleProcessesRunAfterWorkAndKeepTheLoopAwake) {
    Probe& idle = Add("idle", kIdleProcess);
    // The size is 1 in the first call, so calls one to three report work and the fourth reports
    // none.
    idle.work = [](Probe& me) { return me.runs.size() <= 3; };
    RunScheduler(1000, false, Restriction::Unrestricted, "test");
    // Three runs that did work, one that did not; then the loop slept to its time-out.
    EXPECT_EQ(idle.runs.size(), 4u);
    EXPECT_EQ(FindProcess(Probe::Run, &idle)->idle_count, 0);
    EXPECT_THAT(clock.waits, ElementsAre(0, 0, 0, 1001));
}

TEST_F(FakeTimeSchedulerTest, DescriptorsAboveTheOldSelectLimitAreWatched) {
    int fd = Pipe();
    MakeReadable(fd);
    // This asks for the lowest free descriptor from 1500 up, beyond the 1024 that an fd_set of
    // select can hold. It fails when the process limit on open files is lower. The copy refers to
    // the same pipe, so the byte written above makes it readable too.
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 1500);
    ASSERT_GE(high, 1500);
    fds_.push_back(high);
    Probe& reader = Add("reader", 0);
    SetProcessHandle(Probe::Run, &reader, high);
    RunScheduler(0, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(reader.runs.size(), 1u);
}

TEST_F(FakeTimeSchedulerTest, AClosedDescriptorIsDroppedInsteadOfSpinning) {
    int fds[2];
    // The pair is made without Pipe(), because TearDown would otherwise close the two numbers a
    // second time, when they might belong to something else.
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    close(fds[1]);
    Probe& stale = Add("stale", 0);
    SetProcessHandle(Probe::Run, &stale, fds[0]);
    RunScheduler(1000, false, Restriction::Unrestricted, "test");
    EXPECT_TRUE(stale.runs.empty());
    EXPECT_EQ(FindProcess(Probe::Run, &stale)->descriptor, -1);
    // A descriptor that stayed in the watched set would end each wait at once and fill this list;
    // a few waits are enough to notice it and sleep.
    EXPECT_LE(clock.waits.size(), 3u);
}

TEST_F(FakeTimeSchedulerTest, QuickSchedulerRunsOnePassPerTickStep) {
    Probe& restricted = Add("restricted", kIdleProcess | kRunsWhenRestricted);
    for (int round = 0; round < 3; ++round) {
        // A pass needs both the 32nd call and a tick that has moved on. Three rounds use up 96
        // calls, whole groups of 32, so the count starts afresh after the loop.
        for (int i = 0; i < 32; ++i) QuickScheduler();
        clock.AdvanceMs(60);  // a little more than one tick step
    }
    EXPECT_EQ(restricted.runs.size(), 3u);
    for (int i = 0; i < 31; ++i) QuickScheduler();
    EXPECT_EQ(restricted.runs.size(), 3u);  // 31 calls only count
    QuickScheduler();
    EXPECT_EQ(restricted.runs.size(), 4u);
    size_t before = restricted.runs.size();
    for (int i = 0; i < 64; ++i) QuickScheduler();  // the tick has not moved
    EXPECT_EQ(restricted.runs.size(), before);
}

// A restricted wait beside a readable descriptor that it may not serve must sleep, not spin: the
// wait ends on an event (a timer descriptor of a process that may run) after a bounded real time.
TEST_F(SchedulerTest, RestrictedWaitBesideAReadableDescriptorItMayNotServeUsesNoCpu) {
    int busy = Pipe();
    MakeReadable(busy);
    Probe& ordinary = Add("ordinary", kProcessOrdinary);
    SetProcessHandle(Probe::Run, &ordinary, busy);

    int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    ASSERT_GE(timer, 0);
    fds_.push_back(timer);
    itimerspec due{};
    // 300 ms, given in nanoseconds because this field must stay below one second.
    due.it_value.tv_nsec = 300 * 1000000;
    ASSERT_EQ(timerfd_settime(timer, 0, &due, nullptr), 0);
    Probe& waker = Add("waker", kRunsWhenRestricted);
    // Reading the eight-byte counter makes the timer descriptor unreadable again. The true result
    // then ends the call below, which stops on work.
    waker.work = [timer](Probe&) {
        uint64_t expirations;
        return read(timer, &expirations, sizeof expirations) == sizeof expirations;
    };
    SetProcessHandle(Probe::Run, &waker, timer);

    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    int64_t start = MonotonicMillis();
    RunScheduler(5000, true, Restriction::Restricted, "test");
    int64_t wall_ms = MonotonicMillis() - start;
    getrusage(RUSAGE_SELF, &after);
    // User and system time are added, since a spinning loop would spend much of its time inside
    // the wait calls of the kernel.
    auto cpu_us = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000LL + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
    };
    int64_t cpu_ms = (cpu_us(after) - cpu_us(before)) / 1000;

    EXPECT_EQ(waker.runs.size(), 1u);
    EXPECT_TRUE(ordinary.runs.empty());
    EXPECT_GE(wall_ms, 250);
    // Staying well below the time-out of 5000 shows that the timer descriptor ended the wait.
    EXPECT_LT(wall_ms, 4000);
    // A loop that spins uses about as much processor time as real time; for a wait of 300 ms this
    // allows less than 30.
    EXPECT_LT(cpu_ms, wall_ms / 10) << "cpu " << cpu_ms << " ms over " << wall_ms << " ms";
}

}  // namespace
