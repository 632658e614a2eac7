#pragma once
// The master's network locks and named counters for a test that runs as the master: started fresh,
// with their message handlers, and forgotten when the test ends.
#include "net/counters/counters.h"
#include "net/locks/network_locks.h"

inline void StartMasterServices() {
    ResetNetworkLocks();
    RegisterLockHandlers();
    ResetCounters();
    RegisterCounterHandlers();
}

inline void StopMasterServices() {
    ResetNetworkLocks();
    ResetCounters();
}
