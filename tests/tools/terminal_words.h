#pragma once
// The command line of a terminal run without a screen: <terminal> <net> [master address]
// [Setting=value ...]. The settings are read first, the words then name the terminal, its network and
// its master and override single settings, and the terminal's own settings apply last.
#include <cstdlib>
#include <string>

#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"

// False, with nothing read, when the terminal or the network is missing.
inline bool TakeTerminalWords(int argc, char** argv) {
    if (argc < 3) return false;
    LoadProgramSettings();
    ThisTerminal.number = std::atoi(argv[1]);
    ThisTerminal.network = std::atoi(argv[2]);
    ThisTerminal.name = String::Format("Terminal %d", ThisTerminal.number);
    for (int i = 3; i < argc; ++i) {
        std::string word = argv[i];
        size_t equals = word.find('=');
        if (equals == std::string::npos)
            ThisTerminal.server_address = String(word.c_str());
        else
            ProgramSettings.Set(word.substr(0, equals), word.c_str() + equals + 1);
    }
    ApplyTerminalSettings(ThisTerminal.number);
    return true;
}
