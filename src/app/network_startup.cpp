#include "app/network_startup.h"

#include "app/data_startup.h"
#include "foundation/settings/terminal_identity.h"
#include "net/counters/counters.h"
#include "net/hardware/network_tools.h"
#include "net/link/network.h"
#include "net/locks/network_locks.h"
#include "net/socket/net_address.h"
#include "net/uid/uid_codes.h"

// The rows of the lock, counter, UID, ping and hardware messages, before any message can arrive. The master
// holds "IMPORT" from the start of its network until its files are loaded.
void ConnectLocksAndCounters() {
    RegisterLockHandlers();
    RegisterCounterHandlers();
    RegisterUidHandler();
    RegisterNetworkToolHandlers();
    SetTerminalLocksRelease(OnLockTerminalLost);
    if (ThisTerminal.IsMaster()) HoldLockOnMaster("IMPORT", kShortHold);
}

void StartTerminalNetwork() {
    IgnoreBrokenPipeSignal();
    SetTerminalRecordLookup(TerminalRecordKind);
    ConnectLocksAndCounters();
    StartNetwork();
}

void StopTerminalNetwork() { StopNetwork(); }
