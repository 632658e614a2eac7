/*
 * Exercises the wrappers around system calls for the clock, power, console, port access and child
 * processes. Where a call could change the machine, FakeSystemCalls stands in, gives the chosen
 * error or success, and records each call as text for comparison. The console and child process
 * tests use real pipes and programs instead. Failures come back as a PlatformResult or an empty
 * optional, so no test expects an exception.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <unistd.h>

#include "foundation/platform/child_process.h"
#include "foundation/platform/console.h"
#include "foundation/platform/port_io.h"
#include "foundation/platform/power.h"
#include "foundation/platform/system_clock.h"
#include "support/fake_system_calls.h"

namespace {

using ::testing::ElementsAre;

// Without the capabilities every call that changes the machine is refused, reported, and harmless.
TEST(PlatformTest, RefusalsAreReturnedNotFatal) {
    FakeSystemCalls sys(EPERM);
    // The second argument is in milliseconds and shows up as .250 in the recorded call.
    EXPECT_EQ(SetSystemTime(1700000000, 250), PlatformResult::Refused);
    EXPECT_EQ(PowerOff(), PlatformResult::Refused);
    EXPECT_EQ(SetConsoleSpeaker(3, 1190), PlatformResult::Refused);
    EXPECT_EQ(SetConsoleKeyboardLeds(3, 4), PlatformResult::Refused);
    EXPECT_EQ(ActivateVirtualTerminal(3, 2), PlatformResult::Refused);
    // The clock device has two possible paths. The second is tried after the first is refused,
    // hence two recorded opens for this one call.
    EXPECT_EQ(WriteHardwareClock(std::tm{}), PlatformResult::Refused);
    EXPECT_EQ(StartChildProcess({"true"}), std::nullopt);
    EXPECT_THAT(sys.calls,
                ElementsAre("settimeofday 1700000000.250", "reboot", "ioctl 3 " + std::to_string(KIOCSOUND),
                            "ioctl 3 " + std::to_string(KDSETLED), "ioctl 3 " + std::to_string(VT_ACTIVATE),
                            "open /dev/rtc", "open /dev/misc/rtc", "spawn true"));
}

TEST(PlatformTest, PortAccessWithoutPrivilegeRunsNoPortInstruction) {
    FakeSystemCalls sys(EPERM);
    // Whether the privilege is held is kept between calls, so it is dropped first in case another
    // test left it on. Dropping what is not held makes no system call, as the list below shows.
    PortIoDisable();
    // Without the privilege a real port instruction would end the process with a signal, so a
    // refusal has to return before it.
    EXPECT_EQ(PortOutByte(0x378, 0x1FF), PlatformResult::Refused);
    EXPECT_EQ(PortInByte(0x379), std::nullopt);
    EXPECT_FALSE(PortIoEnabled());
    // Each access asks again, so a privilege granted later is taken.
    EXPECT_THAT(sys.calls, ElementsAre("iopl 3", "iopl 3"));
}

TEST(PlatformTest, PortPrivilegeIsTakenOnceAndDropped) {
    FakeSystemCalls sys(0);
    EXPECT_EQ(PortIoEnable(), PlatformResult::Done);
    EXPECT_TRUE(PortIoEnabled());
    PortIoDisable();
    EXPECT_FALSE(PortIoEnabled());
    // Level 3 allows port access and level 0 takes it away again.
    EXPECT_THAT(sys.calls, ElementsAre("iopl 3", "iopl 0"));
}

TEST(PlatformTest, HardwareClockIsReadThenWritten) {
    FakeSystemCalls sys(0);
    std::tm fields{};
    // tm_year counts from 1900, so 124 is the year 2024.
    fields.tm_year = 124;
    EXPECT_EQ(WriteHardwareClock(fields), PlatformResult::Done);
    ASSERT_EQ(sys.calls.size(), 3u);
    EXPECT_EQ(sys.calls[0], "open /dev/rtc");
}

TEST(PlatformTest, ConsoleCallsOnSomethingThatIsNoConsoleAreHarmless) {
    // A pipe is a valid descriptor but no terminal, so the kernel itself turns the console
    // requests down.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(SetConsoleSpeaker(fds[1], 2705), PlatformResult::Unavailable);
    EXPECT_EQ(SetConsoleKeyboardLeds(fds[1], 1), PlatformResult::Unavailable);
    EXPECT_EQ(ActivateVirtualTerminal(fds[1], 0), PlatformResult::Failed);
    close(fds[0]);
    close(fds[1]);
}

TEST(PlatformTest, ChildProcessesRunWithoutAShell) {
    struct Case {
        std::vector<String> argv;
        std::optional<int> status;
    } cases[] = {
        {{"true"}, 0},
        {{"false"}, 1},
        {{"sh", "-c", "exit 7"}, 7},
        {{"sh", "-c", "kill -9 $$"}, 128 + 9},
        {{"test", "a;exit 3", "=", "a;exit 3"}, 0},  // the argument is one word, not a command
    };
    for (const Case& c : cases) {
        std::optional<pid_t> pid = StartChildProcess(c.argv);
        // Stops the test on a failed start, because the next line dereferences the optional.
        ASSERT_TRUE(pid) << c.argv[0].CStr();
        EXPECT_EQ(WaitChildProcess(*pid), c.status) << c.argv.back().CStr();
    }
    // A program that does not exist is reported by the start itself, not later as an exit status.
    EXPECT_EQ(StartChildProcess({"/nonexistent/program"}), std::nullopt);
    EXPECT_EQ(StartChildProcess({}), std::nullopt);
    // Process 1 is not a child of the test, so there is nothing to wait for.
    EXPECT_EQ(WaitChildProcess(1), std::nullopt);
}

TEST(PlatformTest, PollingAChildDoesNotBlock) {
    int fds[2];
    // Descriptors from pipe stay open in a started program, which is how the shell below can use
    // them by number.
    ASSERT_EQ(pipe(fds), 0);
    // The child drops its copy of the write end and runs until we close ours.
    std::optional<pid_t> pid =
        StartChildProcess({"sh", "-c", String::Format("exec %d>&-; read x <&%d; exit 4", fds[1], fds[0])});
    ASSERT_TRUE(pid);
    EXPECT_EQ(PollChildProcess(*pid), std::nullopt);
    // The last write end closes, so the child's read sees the end of input and the child exits
    // with 4. Waiting before this close would block forever.
    close(fds[1]);
    EXPECT_EQ(WaitChildProcess(*pid), 4);
    close(fds[0]);
}

}  // namespace
