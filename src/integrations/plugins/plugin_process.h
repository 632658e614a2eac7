#pragma once
// PluginProcess: a plug-in or other outside program running beside the program. It starts from an
// argument vector, never through a shell, so no text in the arguments can change what runs. The
// scheduler reads what it prints as it prints it (also inside restricted waits), so a full pipe
// never stops the child, and finds its end without ever blocking the program.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <vector>

#include "foundation/text/string.h"

class PluginProcess {
  public:
    // What a process keeps of its output; the rest is read and dropped (logged once).
    static constexpr int kMaxOutput = 16 << 20;

    // Starts argv[0] with the arguments in folder ("" = the program's own), giving it input on its
    // standard input (none: it reads nothing). A program that cannot start gives a process that has
    // already ended without output.
    static std::unique_ptr<PluginProcess> Start(const std::vector<String>& argv,
                                                const String& folder = String(),
                                                const std::optional<String>& input = std::nullopt);
    // A child still running is asked to end (SIGTERM) and waited for later by the scheduler.
    ~PluginProcess();
    PluginProcess(const PluginProcess&) = delete;
    PluginProcess& operator=(const PluginProcess&) = delete;

    // True once the program has ended and its output has been read.
    bool HasEnded() const { return ended_; }
    // Everything it printed so far.
    const String& Output() const { return output_; }
    // Whether the program could be started at all.
    bool Started() const { return pid_ > 0; }
    // Its exit status (128 + the signal that ended it) once ended; nullopt while it runs or when it
    // never started.
    std::optional<int> ExitStatus() const { return exit_status_; }

  private:
    PluginProcess() = default;
    static bool Pump(void* self);
    static bool WriteInput(void* self);
    bool ReadOutput();
    void CloseOutput();
    void CloseInput();

    pid_t pid_ = -1;
    int output_descriptor_ = -1;
    int input_descriptor_ = -1;
    String input_;
    size_t input_written_ = 0;
    String output_;
    bool output_cut_ = false;
    bool ended_ = false;
    std::optional<int> exit_status_;
};
