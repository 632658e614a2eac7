#include "app/http_client_connections.h"

#include "foundation/files/directory.h"
#include "net/http/http_client_cache.h"
#include "net/http/http_client_connection.h"

void StartHttpClient() {
    // The client writes its cookie file and cached pictures here but never makes the folder itself.
    (void)MakeDirectory("temp\\cache");
}

void StopHttpClient() {
    HttpCookieStore::Save();
    CloseHttpSocketPool();
}
