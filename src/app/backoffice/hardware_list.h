#pragma once
// The terminals and their hardware: the description that this terminal gives when another one asks
// for it, and the Maintenance menu's window that lists every terminal's.
#include <vector>

#include "foundation/text/string.h"

// "Terminal %d", the memory of the machine and the tree of this terminal's devices, one line each.
std::vector<String> TerminalHardwareDescription();
// Answers the network's hardware requests with TerminalHardwareDescription.
void ConnectHardwareDescription();

// The "Hardware List" window: every terminal's description, in terminal order; OK or escape closes it.
void HardwareListWindow();
