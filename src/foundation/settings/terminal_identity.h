#pragma once
// Which terminal of the site this program is. Fixed at start-up, before any table or network code
// runs; terminal 1 is the master, which alone writes the shared files.
#include <string_view>

#include "foundation/text/string.h"

struct TerminalIdentity {
    int number = 1;
    int network = 0;
    String name;
    // The master terminal's address from the command line or the setting "SERVER" ("" when none);
    // the terminal network reads it when it starts.
    String server_address;

    bool IsMaster() const { return number == 1; }
};

// This terminal.
extern TerminalIdentity ThisTerminal;

// What the command line said: 0 where it gave nothing.
struct CommandLineIdentity {
    int terminal = 0;
    int network = 0;
};

enum class [[nodiscard]] IdentityResult{
    Known,
    // The setting "POSTO" exists but is 0 and nothing else gave a number.
    PostoNotSet,
};

// Sets ThisTerminal from the command line, else the digits of host_name when "SETPOSTOIP" is set,
// else "POSTO", else 1; the network from the command line, else "NET"; the name is the translation
// of "Terminal %d".
IdentityResult DetermineTerminalIdentity(const CommandLineIdentity& command_line, std::string_view host_name);

// The name of this machine, as DetermineTerminalIdentity reads its digits.
String HostName();
