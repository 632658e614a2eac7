#include "app/oserver_connections.h"

#include "api/oserver/classes/remote_classes.h"
#include "api/oserver/oserver_methods.h"
#include "api/oserver/oserver_objects.h"
#include "api/oserver/oserver_server.h"

void StartOServerApi() {
    if (OServerStarted()) return;
    // The server object's own rows come first: they open its part of the method table.
    if (OServerMethods().empty()) {
        RegisterOServerCoreMethods();
        RegisterRemoteClasses();
    }
    StartOServer();
}

void StopOServerApi() {
    StopOServer();
    OServerClearObjects();
}
