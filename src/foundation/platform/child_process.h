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
