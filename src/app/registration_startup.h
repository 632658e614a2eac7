#pragma once
// Connects the registration of closed sales: the REGISTA_MESA handler, which only the master runs.
void ConnectSaleRegistration();
