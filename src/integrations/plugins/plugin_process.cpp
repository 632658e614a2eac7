#include "integrations/plugins/plugin_process.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "foundation/log/log.h"
#include "foundation/platform/child_process.h"
#include "foundation/scheduler/scheduler.h"

namespace {

// How often a running child is asked whether it has ended.
constexpr int64_t kPollMs = 100;
// How often the children let go by their owners are waited for.
constexpr int64_t kReapMs = 1000;
// 16 x 64 KiB: the largest pipe an unprivileged program gets.
constexpr int kChunksPerPass = 16;

std::vector<pid_t>& LeftChildren() {
    static std::vector<pid_t> children;
    return children;
}

// Waits for the children whose processes were freed while they ran, so none stays a zombie.
bool ReapLeftChildren(void*) {
    auto& children = LeftChildren();
    std::erase_if(children, [](pid_t pid) { return PollChildProcess(pid).has_value(); });
    if (children.empty()) UnregisterProcess(&ReapLeftChildren, nullptr);
    return false;
}

void LeaveChild(pid_t pid) {
    StopChildProcess(pid);
    LeftChildren().push_back(pid);
    RegisterProcess("Plug-in leftovers", &ReapLeftChildren, nullptr, kRunsWhenRestricted);
    SetProcessPeriod(&ReapLeftChildren, nullptr, kReapMs);
}

}  // namespace

std::unique_ptr<PluginProcess> PluginProcess::Start(const std::vector<String>& argv, const String& folder,
                                                    const std::optional<String>& input) {
    std::unique_ptr<PluginProcess> process(new PluginProcess());
    const std::optional<PipedChild> child = StartPipedChildProcess(argv, folder, input.has_value());
    if (!child) {
        process->ended_ = true;
        return process;
    }
    process->pid_ = child->pid;
    process->output_descriptor_ = child->output;
    process->input_descriptor_ = child->input;
    void* self = process.get();
    RegisterProcess("Plug-in process", &Pump, self, kRunsWhenRestricted);
    SetProcessHandle(&Pump, self, child->output);
    SetProcessPeriod(&Pump, self, kPollMs);
    if (input) {
        process->input_ = *input;
        RegisterProcess("Plug-in input", &WriteInput, self, kRunsWhenRestricted);
        SetProcessHandle(&WriteInput, self, child->input, WatchDirection::Writable);
    }
    return process;
}

PluginProcess::~PluginProcess() {
    UnregisterProcess(&Pump, this);
    CloseInput();
    CloseOutput();
    if (!ended_ && pid_ > 0) LeaveChild(pid_);
}

bool PluginProcess::Pump(void* context) {
    auto& process = *static_cast<PluginProcess*>(context);
    if (process.ended_) return false;
    bool read = process.ReadOutput();
    if (!process.exit_status_) process.exit_status_ = PollChildProcess(process.pid_);
    if (!process.exit_status_) return read;
    // Whatever the child printed is in the pipe once it has ended; a program it started that still
    // holds the pipe open prints no more of this run.
    read = process.ReadOutput() || read;
    process.CloseInput();
    process.CloseOutput();
    process.ended_ = true;
    UnregisterProcess(&Pump, context);
    Log(LogCategory::Debug, 2, "plug-in process %d ended with status %d (%d bytes printed)",
        static_cast<int>(process.pid_), *process.exit_status_, process.output_.Length());
    return read;
}

bool PluginProcess::ReadOutput() {
    if (output_descriptor_ < 0) return false;
    bool got = false;
    char chunk[65536];
    // A pass reads at most what a full pipe can hold, so a program that never stops printing
    // cannot hold the scheduler.
    for (int chunks = 0; chunks < kChunksPerPass; ++chunks) {
        const ssize_t count = read(output_descriptor_, chunk, sizeof chunk);
        if (count > 0) {
            got = true;
            const int room = kMaxOutput - output_.Length();
            if (count > room && !output_cut_) {
                output_cut_ = true;
                Log(LogCategory::Debug, 1,
                    "plug-in process %d printed more than %d bytes; the rest is dropped",
                    static_cast<int>(pid_), kMaxOutput);
            }
            if (room > 0) output_.AppendBytes(chunk, count < room ? static_cast<int>(count) : room);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return got;
        CloseOutput();  // end of output, or an error that ends it
        return got;
    }
    return got;
}

bool PluginProcess::WriteInput(void* context) {
    auto& process = *static_cast<PluginProcess*>(context);
    if (process.input_descriptor_ < 0) return false;
    const size_t left = static_cast<size_t>(process.input_.Length()) - process.input_written_;
    if (left > 0) {
        const ssize_t count =
            write(process.input_descriptor_, process.input_.Data() + process.input_written_, left);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) return false;
        if (count > 0) process.input_written_ += static_cast<size_t>(count);
        if (count > 0 && static_cast<size_t>(count) < left) return true;
    }
    // All given, or the child stopped reading: it sees the end of its input.
    process.CloseInput();
    return true;
}

void PluginProcess::CloseOutput() {
    if (output_descriptor_ < 0) return;
    SetProcessHandle(&Pump, this, -1);
    close(output_descriptor_);
    output_descriptor_ = -1;
}

void PluginProcess::CloseInput() {
    UnregisterProcess(&WriteInput, this);
    if (input_descriptor_ < 0) return;
    close(input_descriptor_);
    input_descriptor_ = -1;
}
