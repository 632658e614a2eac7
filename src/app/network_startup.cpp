#include "app/network_startup.h"

#include "app/data_startup.h"
#include "net/link/network.h"
#include "net/socket/net_address.h"

void StartTerminalNetwork() {
    IgnoreBrokenPipeSignal();
    SetTerminalRecordLookup(TerminalRecordKind);
    StartNetwork();
}

void StopTerminalNetwork() { StopNetwork(); }
