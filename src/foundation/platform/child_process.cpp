#include "foundation/platform/child_process.h"

#include <sys/wait.h>

#include <cerrno>

#include "foundation/log/log.h"
#include "foundation/platform/platform_result.h"
#include "foundation/platform/system_calls.h"

std::optional<pid_t> StartChildProcess(const std::vector<String>& argv) {
    if (argv.empty()) return std::nullopt;
    std::vector<const char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const String& argument : argv) pointers.push_back(argument.CStr());
    pointers.push_back(nullptr);
    pid_t pid = 0;
    if (Sys().Spawn(&pid, pointers.data()) != 0) {
        (void)PlatformFailure(String::Format("Start %s", argv[0].CStr()).CStr());
        return std::nullopt;
    }
    return pid;
}

namespace {
std::optional<int> Wait(pid_t pid, int options) {
    int status = 0;
    pid_t ended;
    do ended = Sys().WaitPid(pid, &status, options);
    while (ended < 0 && errno == EINTR);
    if (ended != pid) return std::nullopt;
    // A child ended by a signal reports 128 + the signal, as a shell would.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

std::optional<int> WaitChildProcess(pid_t pid) { return Wait(pid, 0); }
std::optional<int> PollChildProcess(pid_t pid) { return Wait(pid, WNOHANG); }
