#include "app/tunnel_startup.h"

#include "foundation/settings/terminal_identity.h"
#include "net/tunnel/tunnel_client.h"

void StartRemoteServiceTunnel() {
    if (ThisTerminal.IsMaster()) StartTunnelClient();
}

void StopRemoteServiceTunnel() { StopTunnelClient(); }
