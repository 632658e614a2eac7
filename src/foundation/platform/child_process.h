#pragma once
// Starting other programs. The program and its arguments are passed as they are, without a shell,
// so no text in them can change what runs.
#include <sys/types.h>

#include <optional>
#include <vector>

#include "foundation/text/string.h"

// Starts argv[0] (searched on PATH) with the arguments; its pid, or nullopt (logged) when it could
// not be started.
std::optional<pid_t> StartChildProcess(const std::vector<String>& argv);
// Waits for the child to end; its exit status (128 + the signal when a signal ended it), or nullopt
// when it is no child of ours.
std::optional<int> WaitChildProcess(pid_t pid);
// The exit status once the child has ended, nullopt while it runs (does not block).
std::optional<int> PollChildProcess(pid_t pid);

// A child whose standard input and output are pipes of ours. The caller owns both descriptors
// (non-blocking, closed on exec); input is -1 when the child reads nothing (/dev/null).
struct PipedChild {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};
// Starts argv[0] (searched on PATH, or relative to folder) in folder ("" = ours) with its standard
// output on a pipe, its standard input on a pipe when with_input is set, and its standard error
// shared with ours. No other descriptor of ours reaches it. nullopt (logged) when it could not be
// started.
std::optional<PipedChild> StartPipedChildProcess(const std::vector<String>& argv, const String& folder,
                                                 bool with_input);
// Asks the child to end (SIGTERM); it still has to be waited for.
void StopChildProcess(pid_t pid);
