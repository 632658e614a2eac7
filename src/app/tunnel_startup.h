#pragma once
// The remote-service tunnel client of the master terminal: started after the counters when its
// settings name a device key and a server, stopped by the shutdown.
void StartRemoteServiceTunnel();
void StopRemoteServiceTunnel();
