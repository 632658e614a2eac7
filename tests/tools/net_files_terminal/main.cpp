// A terminal of the network that end-to-end tests drive, working in the current folder:
//   net_files_terminal <terminal> <orvnet 0|1> serve           master or client: runs until stdin ends;
//                                                               a client prints "reloaded <n> <image>"
//                                                               for every open table it receives
//   net_files_terminal <terminal> <orvnet> change <path> <text> writes the file through the file layer
//                                                               and journals text as open table 12
//   net_files_terminal <terminal> 1 hold <path>                opens the file on the master, prints
//                                                               "handle <n>"; each stdin line is
//                                                               written at its start; ends at EOF
//   net_files_terminal <terminal> 1 forge <text>               writes, truncates and closes every
//                                                               handle 0..255 it did not open, then
//                                                               waits for a listing
// Each prints "ready" once its network runs and "done" when it has sent everything.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/journal/journal.h"
#include "data/journal/journal_entry.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_handle.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "net/counters/counters.h"
#include "net/files/file_sharing.h"
#include "net/files/orvnet_packet.h"
#include "net/link/network.h"
#include "net/locks/network_locks.h"
#include "tools/command_input.h"

namespace {

bool input_ended = false;
void (*line_handler)(const std::string&) = nullptr;
CommandInput input;

void HandleLine(const std::string& line) {
    if (line_handler) line_handler(line);
}

bool ReadInput(void*) {
    if (!input.Read(HandleLine)) input_ended = true;
    return true;
}

void RunUntilInputEnds(void (*on_line)(const std::string&)) {
    line_handler = on_line;
    RegisterProcess("test input", ReadInput, nullptr, kRunsWhenRestricted);
    SetProcessHandle(ReadInput, nullptr, 0);
    while (!input_ended) RunScheduler(200, true, Restriction::Unrestricted, "test");
}

void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

int held_handle = -1;

void WriteHeld(const std::string& line) {
    (void)SeekFileHandle(held_handle, 0, 0);
    (void)WriteFileHandle(held_handle, line.data(), static_cast<int>(line.size()));
    Say("written");
}

void SendRaw(OrvnetOp op, std::initializer_list<int32_t> words, const std::string& tail = "") {
    String message;
    ByteWriter out(message);
    out.U8(static_cast<uint8_t>(NetCode::OrvnetPacket));
    out.U8(static_cast<uint8_t>(op));
    out.U16(0);
    for (int32_t word : words) out.I32(word);
    message.Append(tail);
    NetworkSendMessage(
        kToMaster, {reinterpret_cast<const uint8_t*>(message.Data()), static_cast<size_t>(message.Length())});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: net_files_terminal terminal orvnet command ...\n");
        return 2;
    }
    ThisTerminal.number = std::atoi(argv[1]);
    if (const char* network = std::getenv("NET")) ThisTerminal.network = std::atoi(network);
    const bool orvnet = std::atoi(argv[2]) != 0;
    const std::string command = argv[3];
    ProgramSettings.SetInt(orvnet ? 1 : 0, "ORVNET");
    ProgramSettings.SetInt(30, "NetTimeout");
    SetTerminalRecordLookup([](int terminal) -> std::optional<int> {
        return terminal >= 2 && terminal <= 9 ? std::optional<int>(2) : std::nullopt;
    });
    LogInit();
    RegisterFileSharingHandlers();
    // A client program asks for locks and counters while it starts.
    RegisterLockHandlers();
    RegisterCounterHandlers();
    SetTerminalLocksRelease(OnLockTerminalLost);
    Journal::Instance().SetOpenTableReloader([](int number, std::string_view image) {
        std::printf("reloaded %d %.*s\n", number, static_cast<int>(image.size()), image.data());
        std::fflush(stdout);
    });
    ThisTerminal.name = String::Format("Terminal %d", ThisTerminal.number);
    if (ThisTerminal.IsMaster())
        RecoverLostTransactions();
    else
        ThisTerminal.server_address = "127.0.0.1";
    StartNetwork();
    if (!ThisTerminal.IsMaster() && orvnet) StartFileSharingClient();
    Say("ready");

    if (command == "serve") {
        RunUntilInputEnds(nullptr);
    } else if (command == "change" && argc >= 6) {
        FileStream file(argv[4], FileMode::Write);
        if (!file.Write(argv[5]) || !file.Close()) Say("write failed");
        BeginTransaction();
        (void)AddJournalEntry(MakeFileEntry(0, FileMode::Write, "temp\\orvt0012.000", argv[5]).View());
        EndTransaction();
    } else if (command == "hold" && argc >= 5) {
        FileOpenResult opened = OpenFileHandle(argv[4], FileMode::ReadWrite, kShareNone);
        held_handle = opened.handle;
        std::printf("handle %d\n", opened.handle);
        std::fflush(stdout);
        RunUntilInputEnds(WriteHeld);
        (void)CloseFileHandle(held_handle);
    } else if (command == "forge" && argc >= 5) {
        const std::string text = argv[4];
        for (int handle = 0; handle < 256; ++handle) {
            SendRaw(OrvnetOp::Write, {handle, static_cast<int32_t>(text.size())}, text);
            SendRaw(OrvnetOp::Truncate, {handle, 0});
            SendRaw(OrvnetOp::Close, {handle});
        }
        // The master answers in order: once the listing is back, it has handled all of the above.
        (void)ListDirectory("*", kListAll);
    }
    StopNetwork();
    Say("done");
    return 0;
}
