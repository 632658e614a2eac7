// One terminal of the network for the end-to-end tests: net_terminal <terminal> <net> [master address]
// [known=2,3] [Setting=value ...]. It prints "ready" once the network is up and every user message it
// receives as "message <source> <length> <first bytes>", and reads commands from standard input:
// "send <destination> <text>", "big <destination> <bytes>" (a user message of that size) and "quit".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "net/link/network.h"
#include "net/messages/net_message.h"
#include "tools/command_input.h"

namespace {

std::set<int> known_terminals;
CommandInput input;

void SendUserMessage(int destination, const std::string& text) {
    std::vector<uint8_t> payload{static_cast<uint8_t>(NetCode::UserMessage)};
    payload.insert(payload.end(), text.begin(), text.end());
    NetworkSendMessage(destination, payload);
}

void RunCommand(const std::string& line) {
    char word[16] = {};
    int destination = 0;
    int offset = 0;
    if (std::sscanf(line.c_str(), "%15s %d %n", word, &destination, &offset) < 1) return;
    if (std::strcmp(word, "quit") == 0) {
        StopNetwork();
        std::printf("stopped\n");
        std::fflush(stdout);
        std::exit(0);
    }
    if (std::strcmp(word, "send") == 0)
        SendUserMessage(destination, line.substr(static_cast<size_t>(offset)));
    if (std::strcmp(word, "big") == 0) {
        long size = std::atol(line.c_str() + offset);
        SendUserMessage(destination, std::string(static_cast<size_t>(size), 'x'));
    }
}

bool ReadInput(void*) {
    if (!input.Read(RunCommand)) RunCommand("quit");
    return true;
}

void PrintUserMessage() {
    std::span<const uint8_t> payload = CurrentNetPayload();
    std::string start(reinterpret_cast<const char*>(payload.data()) + 1,
                      std::min<size_t>(payload.size() - 1, 20));
    std::printf("message %d %zu %s\n", CurrentNetSource(), payload.size() - 1, start.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    ThisTerminal.number = std::atoi(argv[1]);
    ThisTerminal.network = std::atoi(argv[2]);
    ThisTerminal.name = String::Format("Terminal %d", ThisTerminal.number);
    ApplyEnvironmentOverrides();
    for (int i = 3; i < argc; ++i) {
        std::string word = argv[i];
        size_t equals = word.find('=');
        if (equals == std::string::npos) {
            ThisTerminal.server_address = String(word.c_str());
        } else if (word.starts_with("known=")) {
            const char* p = word.c_str() + 6;
            for (char* end = nullptr;; p = *end == ',' ? end + 1 : end) {
                long terminal = std::strtol(p, &end, 10);
                if (end == p) break;
                known_terminals.insert(static_cast<int>(terminal));
            }
        } else {
            ProgramSettings.Set(word.substr(0, equals), word.c_str() + equals + 1);
        }
    }
    SetTerminalRecordLookup([](int terminal) -> std::optional<int> {
        if (!known_terminals.contains(terminal)) return std::nullopt;
        return 2;
    });
    StartNetwork();
    RegisterNetHandler(NetCode::UserMessage, true, PrintUserMessage);
    RegisterProcess("test input", ReadInput, nullptr, kRunsWhenRestricted);
    SetProcessHandle(ReadInput, nullptr, 0);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) RunScheduler(-1, false, Restriction::Unrestricted, "net_terminal");
}
