#include "integrations/plugins/plugin_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <list>
#include <utility>

#include "foundation/core/program_state.h"
#include "foundation/files/path.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"

namespace {

// The step of a waiting run: the scheduler runs at least this often.
constexpr int64_t kWaitStepMs = 100;
constexpr int64_t kCompletionPollMs = 100;

int waiting_runs = 0;

struct PendingRun {
    std::unique_ptr<PluginProcess> process;
    PluginCompletion completion;
};

std::list<PendingRun>& PendingRuns() {
    static std::list<PendingRun> runs;
    return runs;
}

bool IsExecutableFile(const String& path) {
    struct stat status {};
    return stat(path.CStr(), &status) == 0 && S_ISREG(status.st_mode) && access(path.CStr(), X_OK) == 0;
}

bool IsFolder(const String& path) {
    struct stat status {};
    return stat(path.CStr(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The argument vector of a plug-in run; empty when the plug-in has no program.
std::vector<String> PluginArgv(const String& path, const PluginArguments& arguments) {
    const String program = PluginProgram(path);
    if (program.IsEmpty()) {
        Log(LogCategory::Debug, 1, "plug-in %s not found", path.CStr());
        return {};
    }
    // Values are not logged: they may carry user names, passwords or card data.
    Log(LogCategory::Debug, 1, "running plug-in %s with %zu arguments", path.CStr(), arguments.size());
    std::vector<String> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

String WaitForEnd(std::unique_ptr<PluginProcess> process, const char* label) {
    ++waiting_runs;
    while (!process->HasEnded() && !ProgramEnding)
        RunScheduler(kWaitStepMs, true, Restriction::WhenNested, label);
    --waiting_runs;
    // On the way out of the program a child still running is let go.
    return process->Output();
}

// Calls the completions of the runs that have ended, from ordinary passes only, so that none runs
// in the middle of another operation.
bool CallCompletions(void*) {
    auto& runs = PendingRuns();
    std::vector<PendingRun> ended;
    for (auto it = runs.begin(); it != runs.end();) {
        if (it->process->HasEnded()) {
            ended.push_back(std::move(*it));
            it = runs.erase(it);
        } else {
            ++it;
        }
    }
    if (runs.empty()) UnregisterProcess(&CallCompletions, nullptr);
    for (PendingRun& run : ended) run.completion(run.process->Output());
    return !ended.empty();
}

}  // namespace

String PluginProgram(const String& path) {
    String local = PathToUnix(path.View());
    while (local.Length() > 1 && local.EndsWith("/")) local = local.Mid(0, local.Length() - 1);
    // A name without a folder is still a file here, never one searched on PATH.
    if (local.Find("/") < 0) local = String("./") + local;
    if (IsExecutableFile(local)) return local;
    if (!IsFolder(local)) return String();
    const String inside = local + "/" + PathFileName(local.View());
    return IsExecutableFile(inside) ? inside : String();
}

String plugin(const String& path, const PluginArguments& arguments) {
    return WaitForEnd(PluginProcess::Start(PluginArgv(path, arguments)), "Plug-in wait");
}

void plugin(const String& path, const PluginArguments& arguments, PluginCompletion completion) {
    PendingRuns().push_back({PluginProcess::Start(PluginArgv(path, arguments)), std::move(completion)});
    RegisterProcess("Plug-in completions", &CallCompletions, nullptr, kProcessOrdinary);
    SetProcessPeriod(&CallCompletions, nullptr, kCompletionPollMs);
}

std::unique_ptr<PluginProcess> plugin(const String& path, const PluginArguments& arguments, InBackground) {
    return PluginProcess::Start(PluginArgv(path, arguments));
}

String RunProgram(const String& path, const PluginArguments& arguments, const String& folder) {
    Log(LogCategory::Debug, 1, "running program %s with %zu arguments", path.CStr(), arguments.size());
    std::vector<String> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return WaitForEnd(PluginProcess::Start(argv, folder), "Program wait");
}

String RunProgramWaiting(const String& program, const String& argument, const String& input) {
    Log(LogCategory::Debug, 1, "running program %s", program.CStr());
    return WaitForEnd(PluginProcess::Start({program, argument}, String(), input), "Program wait");
}

bool PlugInCallInProgress() { return waiting_runs > 0; }

void DropPendingPlugins() {
    PendingRuns().clear();
    UnregisterProcess(&CallCompletions, nullptr);
}
