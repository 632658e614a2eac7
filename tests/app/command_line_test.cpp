/*
 * Runs lists of words through ParseCommandLine and checks the action, identity, server address and
 * switches that come out. Words are read from left to right, so their order decides which number
 * is the terminal and which word ends the reading.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Puts a program name in front, as main receives it, so that the cases list only the words after
// it.
CommandLine Parse(std::initializer_list<const char*> words) {
    std::vector<const char*> argv{"orvanto"};
    argv.insert(argv.end(), words);
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, NumbersSetTerminalThenNetwork) {
    struct Case {
        std::initializer_list<const char*> words;
        int terminal, network;
        const char* server;
    };
    // An address takes no number's place, so the 4 after it is the terminal. In the fourth case
    // "7x" gives 7, "abc" uses up the network's place with 0, and the 9 finds no place left.
    const Case cases[] = {
        {{"3", "2"}, 3, 2, ""},
        {{"0", "5"}, 0, 5, ""},  // 0 leaves the terminal to the settings but uses up the place
        {{"10.0.0.1", "4"}, 4, 0, "10.0.0.1"},
        {{"7x", "abc", "9"}, 7, 0, ""},  // a word without digits is the number 0
        {{"edit"}, 0, 0, ""},            // "edit" without its argument is a number too
        {{"-5"}, 0, 0, ""},
    };
    for (const Case& c : cases) {
        CommandLine line = Parse(c.words);
        EXPECT_EQ(line.action, CommandLineAction::Run);
        EXPECT_EQ(line.identity.terminal, c.terminal) << *c.words.begin();
        EXPECT_EQ(line.identity.network, c.network) << *c.words.begin();
        EXPECT_EQ(line.server_address, c.server);
        EXPECT_FALSE(line.editor_word.has_value());
    }
}

TEST(CommandLine, SwitchesInAnyCase) {
    CommandLine line = Parse({"CALIBRATE", "Safe", "edit", "menu", "translate_HELP", "2"});
    EXPECT_TRUE(line.calibrate);
    EXPECT_FALSE(line.console_keyboard);
    EXPECT_TRUE(line.translate_help);
    ASSERT_TRUE(line.editor_word.has_value());
    // "edit" consumes "menu" as its argument, which leaves 2 as the first number and so the
    // terminal.
    EXPECT_EQ(*line.editor_word, "menu");
    EXPECT_EQ(line.identity.terminal, 2);
    // The console keyboard is on by default; "Safe" turned it off above.
    EXPECT_TRUE(Parse({}).console_keyboard);
}

TEST(CommandLine, WordsThatEndTheProgramStopTheReading) {
    EXPECT_EQ(Parse({"VERSION"}).action, CommandLineAction::PrintVersion);
    // The number before "Regression" does not end the reading, but "Regression" does, so the later
    // "version" has no effect.
    EXPECT_EQ(Parse({"3", "Regression", "version"}).action, CommandLineAction::Regression);
    CommandLine encrypt = Parse({"encrypt_service_key", "secret", "version"});
    EXPECT_EQ(encrypt.action, CommandLineAction::EncryptKey);
    EXPECT_EQ(encrypt.key_service, KeyService::Service);
    EXPECT_EQ(encrypt.key_text, "secret");
    EXPECT_EQ(Parse({"decrypt_dataintegration_key", "x"}).action, CommandLineAction::DecryptKey);
    EXPECT_EQ(Parse({"generate_loyalty_key"}).action, CommandLineAction::GenerateKey);
    // Without its argument a key word falls through to the numbers.
    EXPECT_EQ(Parse({"encrypt_loyalty_key"}).action, CommandLineAction::Run);
}

}  // namespace
