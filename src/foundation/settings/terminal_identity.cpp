#include "foundation/settings/terminal_identity.h"

#include <unistd.h>

#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"

TerminalIdentity ThisTerminal;

namespace {

int DigitsOf(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9' && value < 100000000) value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

IdentityResult DetermineTerminalIdentity(const CommandLineIdentity& command_line,
                                         std::string_view host_name) {
    int number = command_line.terminal;
    if (number == 0) {
        if (ProgramSettings.GetInt("SETPOSTOIP") != 0) number = DigitsOf(host_name);
        if (number == 0) {
            if (ProgramSettings.Has("POSTO")) {
                number = ProgramSettings.GetInt("POSTO");
                if (number == 0) return IdentityResult::PostoNotSet;
            } else {
                number = 1;
            }
        }
    }
    ThisTerminal.number = number;
    ThisTerminal.network = command_line.network != 0 ? command_line.network : ProgramSettings.GetInt("NET");
    String name = TranslateFormat("Terminal %d", number);
    ThisTerminal.name = name.Length() > 31 ? String(name.View().substr(0, 31)) : name;
    return IdentityResult::Known;
}

String HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return String();
    return String(name);
}
