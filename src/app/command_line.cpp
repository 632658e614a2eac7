/*
 * Turns the argument words into one CommandLine in a single pass from left to right. Switches, the
 * editor word, the address and the numbers let the scan go on, while a key tool, "regression" or
 * "version" sets the action and returns at once. Settings gathered before such a word stay in the
 * result, and words after it are not looked at.
 */
#include "app/command_line.h"

#include <strings.h>

#include <cstring>

namespace {

struct KeyWord {
    const char* word;
    CommandLineAction action;
    KeyService service;
};

constexpr KeyWord kKeyWords[] = {
    {"encrypt_loyalty_key", CommandLineAction::EncryptKey, KeyService::Loyalty},
    {"decrypt_loyalty_key", CommandLineAction::DecryptKey, KeyService::Loyalty},
    {"generate_loyalty_key", CommandLineAction::GenerateKey, KeyService::Loyalty},
    {"encrypt_service_key", CommandLineAction::EncryptKey, KeyService::Service},
    {"decrypt_service_key", CommandLineAction::DecryptKey, KeyService::Service},
    {"generate_service_key", CommandLineAction::GenerateKey, KeyService::Service},
    {"generate_dataintegration_key", CommandLineAction::GenerateKey, KeyService::DataIntegration},
    {"encrypt_dataintegration_key", CommandLineAction::EncryptKey, KeyService::DataIntegration},
    {"decrypt_dataintegration_key", CommandLineAction::DecryptKey, KeyService::DataIntegration},
};

bool Is(const char* word, const char* known) { return strcasecmp(word, known) == 0; }

// The decimal value of the leading digits (0 when there are none).
int LeadingNumber(const char* word) {
    int value = 0;
    // The bound is tested before each multiplication, so at most nine digits are taken and the int
    // cannot overflow: "1234567890" gives 123456789, and "12ab" gives 12.
    for (const char* p = word; *p >= '0' && *p <= '9' && value < 100000000; ++p)
        value = value * 10 + (*p - '0');
    return value;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    int numbers_seen = 0;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        const bool has_argument = i + 1 < argc;
        if (Is(word, "calibrate")) {
            result.calibrate = true;
            continue;
        }
        if (Is(word, "safe")) {
            result.console_keyboard = false;
            continue;
        }
        if (Is(word, "edit") && has_argument) {
            // The increment consumes the argument, so the editor's word is not itself compared
            // with the known words on the next turn.
            result.editor_word = String(argv[++i]);
            continue;
        }
        const KeyWord* key_word = nullptr;
        for (const KeyWord& k : kKeyWords) {
            bool needs_argument = k.action != CommandLineAction::GenerateKey;
            // An encrypt or decrypt word that stands last does not match here and falls through to
            // the tests below.
            if (Is(word, k.word) && (!needs_argument || has_argument)) {
                key_word = &k;
                break;
            }
        }
        if (key_word) {
            result.action = key_word->action;
            result.key_service = key_word->service;
            if (key_word->action != CommandLineAction::GenerateKey) result.key_text = String(argv[i + 1]);
            return result;
        }
        if (Is(word, "translate_help")) {
            result.translate_help = true;
            continue;
        }
        if (Is(word, "regression")) {
            result.action = CommandLineAction::Regression;
            return result;
        }
        if (Is(word, "version")) {
            result.action = CommandLineAction::PrintVersion;
            return result;
        }
        if (std::strchr(word, '.')) {
            result.server_address = String(word);
            continue;
        }
        int value = LeadingNumber(word);
        if (numbers_seen == 0 && value != 0) result.identity.terminal = value;
        if (numbers_seen == 1 && value != 0) result.identity.network = value;
        // Counts words whose value is 0 too, which keeps the positions: "0 3" leaves the terminal
        // number alone and sets the network number to 3. From the third such word on, values are
        // ignored.
        ++numbers_seen;
    }
    return result;
}
