// One terminal of a site that prints, for the end-to-end tests: print_terminal <terminal> <net>
// [master address] [Setting=value ...], started in the terminal's own folder. It sets up as the
// program does: settings, the terminals and parameter tables of files/data, the terminal network,
// print delivery connected to the printer devices, and the device drivers of files/data/orvtdrvs.orv
// that belong to this terminal. It prints "ready" once all of that runs and "connected N" when
// terminal N joins, and reads commands from standard input: "print <printer> <text>" (a one-line job
// sent through delivery, answered by "sent <printer>") and "quit". Each CALLER_ID_INFO that reaches it
// is said as "caller id from <terminal> <calling>/<called>".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "app/data_startup.h"
#include "app/network_startup.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/network/device_messages.h"
#include "devices/printing/printer_lookup.h"
#include "documents/delivery/print_delivery.h"
#include "documents/jobs/print_job.h"
#include "drivers/driver_list.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "net/link/network.h"
#include "net/messages/net_message.h"
#include "tools/command_input.h"
#include "tools/terminal_words.h"

namespace {

constexpr int kHighestTerminal = 9;
CommandInput input;
std::set<int> connected_terminals;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Quit() {
    CloseDeviceDrivers();
    StopTerminalNetwork();
    Say("stopped");
    std::exit(0);
}

void RunCommand(const std::string& line) {
    char word[16] = {};
    int printer = 0;
    int offset = 0;
    if (std::sscanf(line.c_str(), "%15s %d %n", word, &printer, &offset) < 1) return;
    std::string command = word;
    if (command == "quit") Quit();
    if (command == "print" && offset > 0) {
        PrintJob job;
        job.AddControl(PrintCode::StartDocument);
        job.AddLine(line.substr(static_cast<size_t>(offset)));
        job.AddControl(PrintCode::EndDocument);
        job.Send(printer);
        Say("sent " + std::to_string(printer));
    }
}

void SayCallerId() {
    const std::span<const uint8_t> payload = CurrentNetPayload();
    if (payload.size() < 65) return;
    const std::string calling(reinterpret_cast<const char*>(payload.data() + 1));
    const std::string called(reinterpret_cast<const char*>(payload.data() + 33));
    Say("caller id from " + std::to_string(CurrentNetSource()) + " " + calling + "/" + called);
}

bool ReadInput(void*) {
    if (!input.Read(RunCommand)) Quit();
    return true;
}

bool WatchTerminals(void*) {
    for (int terminal = 1; terminal <= kHighestTerminal; ++terminal) {
        if (terminal == ThisTerminal.number) continue;
        bool now = TerminalConnected(terminal);
        if (now && connected_terminals.insert(terminal).second) Say("connected " + std::to_string(terminal));
        if (!now) connected_terminals.erase(terminal);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!TakeTerminalWords(argc, argv)) return 2;
    if (!InitCodePages()) return 3;

    // The start-up's order: message rows, tables, network, then the printers and the drivers.
    RegisterPrinterErrorHandler();
    RegisterDeviceMessageHandlers();
    RegisterNetHandler(NetCode::CallerIdInfo, true, SayCallerId);
    ConnectPrinterDevices();
    InstallDrivers();
    OpenTerminalTables();
    CheckOwnTerminalRecord();
    StartTerminalNetwork();
    RecoverSpoolCounter();
    StartDeviceDrivers();

    RegisterProcess("test input", ReadInput, nullptr, kRunsWhenRestricted);
    SetProcessHandle(ReadInput, nullptr, 0);
    RegisterProcess("test terminals", WatchTerminals, nullptr, kProcessOrdinary);
    SetProcessPeriod(WatchTerminals, nullptr, 20);
    Say("ready");
    for (;;) RunScheduler(-1, false, Restriction::Unrestricted, "print_terminal");
}
