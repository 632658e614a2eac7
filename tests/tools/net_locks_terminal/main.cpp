// One terminal of a site for the end-to-end tests of locks and counters:
// net_locks_terminal <terminal> <net> [master address] [known=2,3] [Setting=value ...]. The master
// keeps its counter table in files/data of its folder and replays its crash log at start. Prints
// "ready" once the network is up and reads commands from standard input, each answered by a line:
// "lock NAME" (locked NAME), "release NAME" (released NAME), "try NAME" (try NAME granted|short|long),
// "draw KIND" (number N, one number of the counter kind in series "A"), "drawloop KIND" (numbers for
// ever) and "quit".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "data/catalogue/catalogue.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "net/counters/counters.h"
#include "net/link/network.h"
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "tools/command_input.h"

namespace {

std::set<int> known_terminals;
CommandInput input;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void RunCommand(const std::string& line) {
    char word[16] = {};
    char name[64] = {};
    if (std::sscanf(line.c_str(), "%15s %63s", word, name) < 1) return;
    std::string command = word;
    if (command == "quit") {
        StopNetwork();
        std::exit(0);
    } else if (command == "lock") {
        WaitLock(name, kShortHold);
        Say(std::string("locked ") + name);
    } else if (command == "release") {
        ReleaseLock(name);
        Say(std::string("released ") + name);
    } else if (command == "try") {
        const char* words[] = {"granted", "short", "long", "unanswered"};
        TryLockResult result = TryLockAndReturn(name, kShortHold);
        Say(std::string("try ") + name + " " + words[static_cast<int>(result)]);
    } else if (command == "draw" || command == "drawloop") {
        int kind = std::atoi(name);
        do {
            Say("number " + std::to_string(GetCounter(kind, 1, nullptr, "A").number));
        } while (command == "drawloop");
    }
}

bool ReadInput(void*) {
    if (!input.Read(RunCommand)) RunCommand("quit");
    return true;
}

// The master's counter table, a file table written through the crash log.
void OpenCounterTable() {
    mkdir("files", 0777);
    mkdir("files/data", 0777);
    mkdir("temp", 0777);
    static Table table;
    table.Open(FindCatalogueTable("doccounter")->Definition());
    RecoverLostTransactions();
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
    if (ThisTerminal.IsMaster()) OpenCounterTable();
    SetTerminalRecordLookup([](int terminal) -> std::optional<int> {
        if (!known_terminals.contains(terminal)) return std::nullopt;
        return 2;
    });
    RegisterLockHandlers();
    RegisterCounterHandlers();
    SetTerminalLocksRelease(OnLockTerminalLost);
    StartNetwork();
    RegisterProcess("test input", ReadInput, nullptr, kRunsWhenRestricted);
    SetProcessHandle(ReadInput, nullptr, 0);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) RunScheduler(-1, false, Restriction::Unrestricted, "net_locks_terminal");
}
