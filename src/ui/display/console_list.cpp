#include "ui/display/console_list.h"

#include <algorithm>

ConsoleList ParseConsoleList(std::string_view consoles, int console) {
    ConsoleList list;
    size_t i = 0;
    while (i < consoles.size() && static_cast<int>(list.numbers.size()) < ConsoleList::kMaxConsoles) {
        if (consoles[i] < '0' || consoles[i] > '9') {
            ++i;
            continue;
        }
        int number = 0;
        while (i < consoles.size() && consoles[i] >= '0' && consoles[i] <= '9') {
            if (number < 100000) number = number * 10 + (consoles[i] - '0');
            ++i;
        }
        list.numbers.push_back(number);
    }
    std::sort(list.numbers.begin(), list.numbers.end());
    auto found = std::find(list.numbers.begin(), list.numbers.end(), console);
    if (found != list.numbers.end()) list.index = static_cast<int>(found - list.numbers.begin());
    return list;
}
