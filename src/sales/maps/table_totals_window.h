#pragma once
// Where the totals window prints: this terminal's system printer, which the device layer knows;
// the program connects it. Unset, the totals are not printed.
#include <functional>

void SetSystemPrinterSource(std::function<int()> source);
