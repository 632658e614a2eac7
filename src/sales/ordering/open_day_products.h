#pragma once
// The master's pass over the open tables when a business day starts: a table that stayed open from
// an earlier day (all its lines ordered before the day's first session operation) is given the
// open-day automatic products of its local, ordered by the employee who opened it. The pass runs as
// a scheduler process, ten tables a call, until it has walked the whole list without finding a
// table in use; a table in use is tried again on a later walk.

// On the master, when the site has open-day automatic products: resets the walk and registers the
// pass to run every 100 ms. Does nothing elsewhere.
void StartOpenDayProductsPass();

// The scheduler callback. Returns true when the call ended because there is no session yet or at
// the end of the list (the process then unregisters itself), false after ten tables.
bool OpenDayProductsPass(void* context);
