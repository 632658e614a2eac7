#include "foundation/platform/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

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

namespace {

// Both ends closed on exec; ours also non-blocking.
bool MakePipe(std::array<int, 2>& ends, int our_end) {
    if (pipe2(ends.data(), O_CLOEXEC) != 0) return false;
    (void)fcntl(ends[our_end], F_SETFL, O_NONBLOCK);
    return true;
}

void CloseAll(std::initializer_list<int> descriptors) {
    for (int descriptor : descriptors)
        if (descriptor >= 0) close(descriptor);
}

}  // namespace

std::optional<PipedChild> StartPipedChildProcess(const std::vector<String>& argv, const String& folder,
                                                 bool with_input) {
    if (argv.empty()) return std::nullopt;
    std::vector<const char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const String& argument : argv) pointers.push_back(argument.CStr());
    pointers.push_back(nullptr);

    std::array<int, 2> output{-1, -1};
    std::array<int, 2> input{-1, -1};
    if (!MakePipe(output, 0) || (with_input && !MakePipe(input, 1))) {
        (void)PlatformFailure(String::Format("Start %s", argv[0].CStr()).CStr());
        CloseAll({output[0], output[1], input[0], input[1]});
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (with_input)
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // Sockets, files and devices of ours that lack close-on-exec stay ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (!folder.IsEmpty()) posix_spawn_file_actions_addchdir_np(&actions, folder.CStr());
    pid_t pid = 0;
    const int spawned = Sys().SpawnWith(&pid, pointers.data(), &actions);
    const int error = errno;
    posix_spawn_file_actions_destroy(&actions);
    CloseAll({output[1], input[0]});
    if (spawned != 0) {
        errno = error;
        (void)PlatformFailure(String::Format("Start %s", argv[0].CStr()).CStr());
        CloseAll({output[0], input[1]});
        return std::nullopt;
    }
    return PipedChild{pid, input[1], output[0]};
}

void StopChildProcess(pid_t pid) {
    if (pid > 0) (void)Sys().Kill(pid, SIGTERM);
}
