#pragma once
// Three small tools around the terminal network: the start-up window that waits until the site's
// terminals are connected, the Ping Test screen that measures the link to another terminal, and the
// list of every terminal's hardware for the Maintenance menu. Their waits are unrestricted, since
// the answers they wait for are deferred messages.
#include <functional>
#include <vector>

#include "foundation/text/string.h"

class ListBox;

// The "Network" window: shown while a terminal of type 0 or 1 is missing, on a site with at least
// two of them; OK (enabled once every type-0 terminal is there) or the last connection closes it.
void WaitForTerminals();
// The "Ping Test" window: a 1 MB block or a burst of pings to the chosen terminal.
void PingTestScreen();
// Asks every terminal for its hardware description and fills the list in terminal order, each
// terminal's lines followed by an empty line; warns when some did not answer within about 4 s.
void GetNetworkHardwareList(ListBox& list);

// This terminal's hardware description, one text per line; connected by the module that knows the
// terminal's properties. Without it the description is empty.
void SetHardwareDescription(std::function<std::vector<String>()> description);

// Adds the rows of the ping and hardware messages to the handler table.
void RegisterNetworkToolHandlers();

// The ping state (for tests): pings still to send and acknowledgements received.
struct PingCounts {
    int to_send;
    int acknowledged;
};
PingCounts CurrentPingCounts();
void SetPingCounts(PingCounts counts);
// The hardware replies received, in terminal order: {terminal, text}.
std::vector<std::pair<int, String>> HardwareReplies();
void ClearHardwareReplies();
