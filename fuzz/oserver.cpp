// Requests of a program beside the till to the API server: the framing (text ended by 0x03, or
// binary frames after the opening block), the trees and the dispatch to the server object's and
// the bitmap class's methods, fed in pieces the way the socket delivers them.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

#include "api/oserver/bitmap_class.h"
#include "api/oserver/oserver_methods.h"
#include "api/oserver/oserver_objects.h"
#include "api/oserver/oserver_server.h"
#include "foundation/messages/message_queue.h"

namespace {

void Drain(int descriptor) {
    char chunk[65536];
    pollfd ready{descriptor, POLLIN, 0};
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN))
        if (read(descriptor, chunk, sizeof chunk) <= 0) break;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterOServerCoreMethods();
        RegisterOServerBitmapClass();
        return true;
    }();
    (void)registered;
    if (size < 1) return 0;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) std::abort();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    OServerClient* client = &OServerAttachClient(ends[0], peer);
    // The first byte says where the bytes are cut into socket reads.
    const size_t piece = 1 + data[0] % 128;
    bool connected = true;
    for (size_t position = 1; position < size && connected; position += piece) {
        const size_t take = std::min(piece, size - position);
        connected = OServerReceive(*client, {data + position, take});
        Drain(ends[1]);
    }
    if (connected) OServerDisconnect(*client);
    close(ends[1]);
    OServerClearObjects();
    ClearBufferedMessages();
    return 0;
}
