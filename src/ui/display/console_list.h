#pragma once
// The virtual consoles that program instances on this machine use: the setting "CONSOLES" names
// them (any non-digit separates numbers) and "CONSOLE" says which one is this program's.
#include <string_view>
#include <vector>

struct ConsoleList {
    static constexpr int kMaxConsoles = 8;
    std::vector<int> numbers;  // ascending, at most kMaxConsoles
    int index = -1;            // this program's console in numbers, -1 when it is not listed
};

ConsoleList ParseConsoleList(std::string_view consoles, int console);
