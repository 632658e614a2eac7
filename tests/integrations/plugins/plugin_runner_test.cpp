/*
 * Runs real shell scripts through the plug-in runner's forms: waiting, with a completion, and as a
 * background process that the caller owns. It checks which words reach the program, how its path
 * is found, how output is gathered and when completions are called. Scripts report through their
 * output or through files in the fixture's folder. Everything that does not wait advances through
 * scheduler passes, which RunUntil makes until a condition holds.
 */
#include "integrations/plugins/plugin_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "integrations/plugins/plugin_script.h"

namespace {

// Goes through c_str(), so an embedded NUL would cut the text; the strings used here have none.
String S(const std::string& text) { return String(text.c_str()); }

// Runs the scheduler until the condition holds; false after the time-out.
template <typename Condition>
bool RunUntil(Condition condition, int64_t timeout_ms = 10000) {
    // The condition is tested before the first pass, so one that already holds needs none. The
    // time is looked at between passes, so a long pass can overrun it. Passes are unrestricted
    // because completions wait for such a pass.
    const int64_t end = MonotonicMillis() + timeout_ms;
    while (!condition()) {
        if (MonotonicMillis() > end) return false;
        RunScheduler(50, true, Restriction::Unrestricted, "test");
    }
    return true;
}

class PluginRunnerTest : public ::testing::Test {
  protected:
    // GoogleTest makes a new fixture object for each test, so scripts and marker files of one do
    // not show up in another.
    TempFolder folder_;
};

TEST_F(PluginRunnerTest, EveryArgumentReachesTheProgramAsOneWordJustAsItIs) {
    const std::string path =
        WritePlugInFolder(folder_, "echo", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    // The words carry what a shell would act on: blanks, quotes, a substitution, separators and a
    // pipe. An empty word and one like an option are there to show that none is dropped or read by
    // the runner.
    const PluginArguments arguments{S("a b  c"),
                                    S("\"quoted\" 'single'"),
                                    S("$(touch " + folder_ / "ran" + ")"),
                                    S("`id`; rm -rf x | y > z"),
                                    String(),
                                    S("-p"),
                                    S("ü\\n")};
    const String output = plugin(S(path), arguments);
    EXPECT_EQ(std::string(output.View()), "[a b  c]\n[\"quoted\" 'single']\n[$(touch " + folder_ / "ran" +
                                              ")]\n[`id`; rm -rf x | y > z]\n[]\n[-p]\n[ü\\n]\n");
    // Had a shell expanded the third argument, touch would have made this file.
    EXPECT_FALSE(TempFolder::Exists(folder_ / "ran"));
}

TEST_F(PluginRunnerTest, APlugInPathNamesTheProgramOrAFolderHoldingOneOfItsName) {
    const std::string in_folder = WritePlugInFolder(folder_, "web", "echo folder\n");
    const std::string file = WriteScript(folder_ / "plugins/qps", "echo file\n");
    mkdir((folder_ / "plugins/empty").c_str(), 0755);
    // Written without the execute bit, which WriteScript would have set, so the file is found but
    // cannot be run.
    TempFolder::Write(folder_ / "plugins/plain", "echo not executable\n");
    struct Case {
        std::string path;
        std::string output;
    } cases[] = {
        {in_folder, "folder\n"},
        {in_folder + "/", "folder\n"},
        {file, "file\n"},
        {folder_ / "plugins/empty", ""},
        {folder_ / "plugins/plain", ""},
        {folder_ / "plugins/missing", ""},
        // A bare name is a file of the working folder, never a program found on PATH.
        {"sh", ""},
    };
    // Paths that lead to no runnable program give empty output instead of an error, so this result
    // alone does not tell them from a program that printed nothing.
    for (const Case& c : cases) EXPECT_EQ(std::string(plugin(S(c.path), {}).View()), c.output) << c.path;
    // Program form, with backslashes.
    const std::string program_form =
        S(folder_.Path()).Replace("/", "\\").CStr() + std::string("\\plugins\\web");
    // Backslashes become slashes, and as the path is a folder, its last part is added once more as
    // the program: plugins\\web ends in plugins/web/web.
    EXPECT_EQ(std::string(PluginProgram(S(program_form)).View()), in_folder + "/web");
}

TEST_F(PluginRunnerTest, OutputBeyondThePipesBufferIsReadWhileTheProgramRuns) {
    // 4 MiB: a child whose pipe nobody read would stop at 64 KiB and never end.
    const std::string path =
        WritePlugInFolder(folder_, "big", "head -c 4194304 /dev/zero | tr '\\0' x\necho end\n");
    const String output = plugin(S(path), {});
    // 4 * 1024 * 1024 = 4194304 bytes of x, plus the four of "end" and its line feed. The check
    // for "xend" shows that the two parts join without a gap.
    ASSERT_EQ(output.Length(), 4194304 + 4);
    EXPECT_TRUE(output.EndsWith("xend\n"));
}

TEST_F(PluginRunnerTest, AProgramThatThePlugInLeftRunningDoesNotHoldTheRun) {
    // The background program keeps the output pipe open for 5 s after the plug-in has ended.
    const std::string path = WritePlugInFolder(folder_, "daemon", "(sleep 5; echo late) &\necho mine\n");
    const int64_t start = MonotonicMillis();
    EXPECT_EQ(std::string(plugin(S(path), {}).View()), "mine\n");
    // The background part sleeps 5 s, so a run that waited for the pipe to close would fail the
    // limit of 3 s. The run ends with the plug-in itself, and "late" is not in its output.
    EXPECT_LT(MonotonicMillis() - start, 3000);
}

TEST_F(PluginRunnerTest, TimersKeepFiringWhileAWaitingRunWaits) {
    const std::string path = WritePlugInFolder(folder_, "slow", "sleep 1\necho done\n");
    // The timer is a plain function pointer, so the lambda can capture nothing and counts in
    // statics. They keep their values when the test is repeated in one process, hence the resets.
    static int ticks = 0;
    static bool in_progress_seen = false;
    ticks = 0;
    in_progress_seen = false;
    auto tick = [](void*) {
        ++ticks;
        in_progress_seen = in_progress_seen || PlugInCallInProgress();
        return false;
    };
    RegisterProcess("test timer", tick, nullptr, kProcessOrdinary);
    // Period and removal name the timer by the same function and context pair it was registered
    // with.
    SetProcessPeriod(tick, nullptr, 100);
    const int64_t start = MonotonicMillis();
    EXPECT_EQ(std::string(plugin(S(path), {}).View()), "done\n");
    // Removed before the checks, so the timer is gone even when one of them fails.
    UnregisterProcess(tick, nullptr);
    EXPECT_GE(MonotonicMillis() - start, 900);
    // A period of 100 ms within a run of 1 s allows about ten ticks; asking for five leaves room
    // for a slow machine.
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(in_progress_seen);
    EXPECT_FALSE(PlugInCallInProgress());
}

TEST_F(PluginRunnerTest, ACompletionRunsOnceFromALaterPassAfterTheEnd) {
    const std::string path = WritePlugInFolder(folder_, "async", "printf \"%s\" \"$1\"\n");
    int calls = 0;
    String got;
    plugin(S(path), {S("the reply")}, [&](const String& output) {
        ++calls;
        got = output;
    });
    // The call returns at once and does not run the completion itself, so a caller can finish its
    // own setup first.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    EXPECT_EQ(std::string(got.View()), "the reply");
    // Further passes after the first call would reveal a completion that was delivered twice.
    RunScheduler(300, false, Restriction::Unrestricted, "test");
    EXPECT_EQ(calls, 1);
    // A plug-in that cannot start still answers, with nothing.
    plugin(S(folder_ / "plugins/none"), {}, [&](const String& output) {
        ++calls;
        got = output;
    });
    ASSERT_TRUE(RunUntil([&] { return calls == 2; }));
    EXPECT_TRUE(got.IsEmpty());
}

TEST_F(PluginRunnerTest, ACompletionWaitsForAnUnrestrictedPass) {
    const std::string path = WritePlugInFolder(folder_, "quick", "echo x\n");
    bool called = false;
    plugin(S(path), {}, [&](const String&) { called = true; });
    const int64_t end = MonotonicMillis() + 1000;
    while (MonotonicMillis() < end) RunScheduler(50, false, Restriction::Restricted, "test");
    EXPECT_FALSE(called);
    ASSERT_TRUE(RunUntil([&] { return called; }));
}

TEST_F(PluginRunnerTest, ABackgroundProcessIsPolledAndOneLetGoIsEndedAndWaitedFor) {
    // The script writes its process number to $1 and loops until the file $2 exists, so the test
    // decides when it ends.
    const std::string path = WritePlugInFolder(
        folder_, "bg", "echo $$ > \"$1\"\nwhile [ ! -e \"$2\" ]; do sleep 0.05; done\necho over\n");
    const std::string pid_file = folder_ / "pid";
    const std::string go = folder_ / "go";
    std::unique_ptr<PluginProcess> process = plugin(S(path), {S(pid_file), S(go)}, kInBackground);
    ASSERT_TRUE(process->Started());
    // Read gives "<missing>" for a file that is not there, so this waits until the script has
    // started.
    ASSERT_TRUE(RunUntil([&] { return TempFolder::Read(pid_file) != "<missing>"; }));
    RunScheduler(200, false, Restriction::Unrestricted, "test");
    EXPECT_FALSE(process->HasEnded());
    TempFolder::Write(go, "");
    ASSERT_TRUE(RunUntil([&] { return process->HasEnded(); }));
    EXPECT_EQ(std::string(process->Output().View()), "over\n");
    EXPECT_EQ(process->ExitStatus(), 0);

    // Freed while it runs: the child is asked to end and no zombie stays behind.
    std::remove(go.c_str());
    // Both files have to go before the second run: a leftover go file would end the script at
    // once, and an old pid file would name the first process.
    std::remove(pid_file.c_str());
    process = plugin(S(path), {S(pid_file), S(go)}, kInBackground);
    ASSERT_TRUE(RunUntil([&] { return TempFolder::Read(pid_file) != "<missing>"; }));
    const std::string proc = "/proc/" + std::to_string(std::stoi(TempFolder::Read(pid_file)));
    process.reset();
    // A process that has ended but was not waited for keeps its /proc entry, so its disappearance
    // shows that the child was ended and collected.
    EXPECT_TRUE(RunUntil([&] { return !TempFolder::Exists(proc); }));
}

TEST_F(PluginRunnerTest, OutsideProgramsTakeTheirFolderAndInput) {
    mkdir((folder_ / "work").c_str(), 0755);
    EXPECT_EQ(std::string(RunProgram(String("pwd"), {}, S(folder_ / "work")).View()),
              folder_ / "work" + "\n");
    // The shell's printf repeats its format for each argument, so "%s|" gives a|-ended piece per
    // word; $x comes back unexpanded.
    EXPECT_EQ(std::string(RunProgram(String("printf"), {S("%s|"), S("a b"), S("$x")}, String()).View()),
              "a b|$x|");
    // 1 MiB of input and output at once: neither pipe may stop the other.
    std::string input(1 << 20, 'i');
    input += "\nlast line";
    // The input is 1048576 + 10 bytes and ends without a line feed. Full equality shows that
    // nothing is lost or added at the end.
    EXPECT_EQ(std::string(RunProgramWaiting(String("cat"), String("-"), S(input)).View()), input);
    EXPECT_TRUE(RunProgram(String("no-such-program-here"), {}, String()).IsEmpty());
}

}  // namespace
