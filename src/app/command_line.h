#pragma once
// The words of the program's command line. Each word is compared, in any case, with the known words
// in a fixed order; the first match wins, and a word that takes an argument matches only when one
// follows. Any other word with a '.' is the master terminal's address, and the rest are numbers: the
// first sets the terminal number and the second the network number (a 0 keeps the setting's value).
#include <optional>

#include "foundation/settings/terminal_identity.h"
#include "foundation/text/string.h"

// What the program does with its command line: run, or do one thing and end.
enum class CommandLineAction {
    Run,
    PrintVersion,  // "version": print the version line, exit 0
    Regression,    // "regression": stop, as regression tests need a debug build (exit 5)
    EncryptKey,    // the key tools: do their work, exit 0
    DecryptKey,
    GenerateKey,
};

// The services whose keys the key tools handle.
enum class KeyService { Loyalty, Service, DataIntegration };

struct CommandLine {
    CommandLineAction action = CommandLineAction::Run;
    KeyService key_service = KeyService::Loyalty;
    String key_text;  // the argument of an encrypt or decrypt word

    bool calibrate = false;
    bool console_keyboard = true;
    bool translate_help = false;
    std::optional<String> editor_word;
    CommandLineIdentity identity;
    String server_address;
};

// Reads the words after the program's name. Stops at the first word that ends the program.
CommandLine ParseCommandLine(int argc, const char* const* argv);
