#include "net/messages/network_handlers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "data/params/parameters.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/core/memory.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/link/network.h"
#include "net/messages/net_message.h"

namespace {

constexpr const char* kNetCheckFile = "temp/netcheck.000";
constexpr int64_t kServerTimeWaitMs = 10000;
constexpr int64_t kClockResendMs = 60001;
constexpr int64_t kClockDriftNs = 2000000000;

bool server_time_received = false;
int64_t last_clock_broadcast_ms = -1;

std::span<const uint8_t> AsBytes(const String& text) {
    return {reinterpret_cast<const uint8_t*>(text.View().data()), text.View().size()};
}

// A text field of a payload: up to its first NUL, never beyond the bytes present.
String BoundedText(std::span<const uint8_t> bytes) {
    size_t length = 0;
    while (length < bytes.size() && bytes[length] != 0) ++length;
    return String::FromBytes(bytes.data(), static_cast<int>(length));
}

bool FromMaster() { return CurrentNetSource() == 1; }

// The folder check value at the terminal's slot of the check file, or nullopt when it cannot be read.
std::optional<uint32_t> ReadCheckValue(int terminal) {
    int file = open(kNetCheckFile, O_RDONLY | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    uint8_t bytes[4];
    ssize_t read = pread(file, bytes, sizeof bytes, static_cast<off_t>(4) * terminal);
    close(file);
    if (read != 4) return std::nullopt;
    ByteReader reader(bytes, 4);
    return reader.U32();
}

// A client that shares the master's folder writes a fresh value at its slot; the master reads it
// back from its own file.
uint32_t WriteCheckValue() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    uint32_t value = 0;
    while (value == 0) value = static_cast<uint32_t>(std::rand() % 0x7FFFFFFF);
    int file = open(kNetCheckFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) CriticalError("could not write to file 'temp\\netcheck.000'");
    String bytes;
    ByteWriter(bytes).U32(value);
    ssize_t written = pwrite(file, bytes.View().data(), 4, static_cast<off_t>(4) * ThisTerminal.number);
    close(file);
    if (written != 4) CriticalError("could not write to file 'temp\\netcheck.000'");
    return value;
}

void SendClientStartup() {
    uint32_t check = 0;
    if (!ThisTerminal.IsMaster() && ProgramSettings.GetInt("ORVNET") == 0) check = WriteCheckValue();
    String payload;
    ByteWriter writer(payload);
    writer.U8(static_cast<uint8_t>(NetCode::ClientStartup));
    writer.U8(static_cast<uint8_t>(ThisTerminal.number));
    writer.U16(0);
    writer.U32(check);
    char name[kTerminalNameField] = {};
    std::strncpy(name, ThisTerminal.name.CStr(), sizeof name - 1);
    writer.Bytes(std::string_view(name, sizeof name));
    NetworkSendMessage(kToMaster, AsBytes(payload));
}

void SendTerminateClient(int terminal, bool stop, const String& text) {
    String payload;
    ByteWriter writer(payload);
    writer.U8(static_cast<uint8_t>(NetCode::TerminateClient));
    writer.U8(stop ? 1 : 0);
    writer.Bytes(text.View());
    writer.U8(0);
    NetworkSendMessage(terminal, AsBytes(payload));
}

void SendServerTime(int destination, int64_t utc_ns, int64_t local_ns) {
    NetworkSendMessage(destination, AsBytes(ServerTimeMessage{utc_ns, local_ns}.Encode()));
}

void OnClientStartup() {
    std::span<const uint8_t> payload = CurrentNetPayload();
    if (!ThisTerminal.IsMaster() || payload.size() < kClientStartupSize) return;
    ByteReader reader(payload.data(), payload.size());
    reader.Skip(4);
    uint32_t check = reader.U32();
    int source = CurrentNetSource();
    String name = BoundedText(payload.subspan(8, kTerminalNameField));
    Log(LogCategory::Net, 2, "terminal %d (%s) started", source, name.CStr());
    if (check == 0 || source <= 1) return;
    // The slot of the terminal the link vouches for, not of the byte in the payload.
    if (ReadCheckValue(source) != check)
        SendTerminateClient(source, true, Translate("The server is running on a diferent folder."));
}

void OnClientTerminated() {
    if (!ThisTerminal.IsMaster() || CurrentNetPayload().size() < 2) return;
    ReleaseTerminalLocks(CurrentNetSource());
}

void OnTerminateClient() {
    std::span<const uint8_t> payload = CurrentNetPayload();
    if (ThisTerminal.IsMaster() || !FromMaster() || payload.size() < 2) return;
    String text = BoundedText(payload.subspan(2));
    if (payload[1] != 0) CriticalError(text.CStr());
    // A sale being sent to the master goes out first; the shutdown then sends what is queued.
    RequestShutdownWhenFree(GetTerminalParamInt("PWROFF", 0) != 0);
}

void OnWarnShutdown() {
    SetNetworkShuttingDown();
    RunShutdownWarningHook();
}

void OnUserMessage() {
    std::span<const uint8_t> payload = CurrentNetPayload();
    if (payload.size() < 2) return;
    QueueWarning(BoundedText(payload.subspan(1)).CStr());
}

void OnAskServerTime() {
    if (!ThisTerminal.IsMaster()) return;
    SendServerTime(CurrentNetSource(), RealtimeNanos(), LocalTimeNanos());
}

void OnServerTime() {
    std::span<const uint8_t> payload = CurrentNetPayload();
    if (ThisTerminal.IsMaster() || !FromMaster() || payload.size() < ServerTimeMessage::kSize) return;
    ByteReader reader(payload.data(), payload.size());
    reader.Skip(4);
    int64_t utc_ns = static_cast<int64_t>(reader.U64());
    int64_t local_ns = static_cast<int64_t>(reader.U64());
    SetProgramClock(utc_ns, local_ns);
    server_time_received = true;
    // Without the right to set the clock (test runs, or a machine set up so) the program clock stands.
    if (SetSystemClock(utc_ns) != PlatformResult::Done)
        Log(LogCategory::Net, 2, "system clock not set to the server's time");
}

}  // namespace

String ServerTimeMessage::Encode() const {
    String out;
    ByteWriter writer(out);
    writer.U8(static_cast<uint8_t>(NetCode::ServerTime));
    writer.Bytes(std::string_view("\0\0\0", 3));
    writer.U64(static_cast<uint64_t>(utc_ns));
    writer.U64(static_cast<uint64_t>(local_ns));
    return out;
}

void RegisterNetworkHandlers() {
    RegisterNetHandler(NetCode::ClientReply, true, [] {});
    RegisterNetHandler(NetCode::TerminateClient, false, OnTerminateClient);
    RegisterNetHandler(NetCode::ClientTerminated, false, OnClientTerminated);
    RegisterNetHandler(NetCode::ClientStartup, true, OnClientStartup);
    RegisterNetHandler(NetCode::WarnShutdown, false, OnWarnShutdown);
    RegisterNetHandler(NetCode::AskServerTime, true, OnAskServerTime);
    RegisterNetHandler(NetCode::ServerTime, true, OnServerTime);
    RegisterNetHandler(NetCode::UserMessage, false, OnUserMessage);
}

bool CatchClockChanges(void*) {
    int64_t now_ms = MonotonicMillis();
    if (last_clock_broadcast_ms < 0) last_clock_broadcast_ms = now_ms;
    int64_t utc_ns = RealtimeNanos();
    int64_t local_ns = LocalTimeNanos();
    ProgramTime program = ProgramClockBoth();
    bool in_step = std::llabs(utc_ns - program.utc_ns) < kClockDriftNs &&
                   std::llabs(local_ns - program.local_ns) < kClockDriftNs;
    if (ProgramClockIsSet() && in_step && now_ms - last_clock_broadcast_ms < kClockResendMs) return false;
    last_clock_broadcast_ms = now_ms;
    SetProgramClock(utc_ns, local_ns);
    SendServerTime(kToOthers, utc_ns, local_ns);
    return true;
}

void StartNetworkExchange() {
    RegisterNetworkHandlers();
    StartDeferredMessageProcess();
    server_time_received = false;
    // Without the network a client has no master to prove its folder to.
    if (ThisTerminal.IsMaster() || NetworkIsUp()) SendClientStartup();
    if (ThisTerminal.IsMaster()) {
        last_clock_broadcast_ms = -1;
        RegisterProcess("Catch system clock changes", CatchClockChanges, nullptr, kRunsWhenRestricted);
        SetProcessPeriod(CatchClockChanges, nullptr, 500);
        return;
    }
    if (!NetworkIsUp()) return;
    uint8_t ask = static_cast<uint8_t>(NetCode::AskServerTime);
    NetworkSendMessage(kToMaster, std::span<const uint8_t>(&ask, 1));
    int64_t start = MonotonicMillis();
    while (!server_time_received && !TimeoutExpired(start, kServerTimeWaitMs))
        RunScheduler(250, true, Restriction::Restricted, "wait server time");
    if (!server_time_received) CriticalError("without server time");
}

void StopNetworkExchange() { UnregisterProcess(CatchClockChanges, nullptr); }
