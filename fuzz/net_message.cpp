// Messages from the other terminals of the site, handled by the rows of the terminal network's own
// handler table: locks, counters, UID codes, start-up, time, user messages and the ping and
// hardware queries. The input's first two bytes say which terminal this is (master or client) and
// who sent it; the rest is the payload.
#include <memory>
#include <string_view>

#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "fuzz_folder.h"
#include "net/counters/counters.h"
#include "net/hardware/network_tools.h"
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "net/messages/network_handlers.h"
#include "net/uid/uid_codes.h"

namespace {

struct Site {
    Site() {
        EnterFuzzFolder();
        RegisterNetworkHandlers();
        RegisterLockHandlers();
        RegisterCounterHandlers();
        RegisterUidHandler();
        RegisterNetworkToolHandlers();
        // These act on the program itself (stop it, set the system clock) and are taken from the
        // master alone; the fuzzer plays other terminals.
        for (NetCode code : {NetCode::TerminateClient, NetCode::WarnShutdown, NetCode::ServerTime,
                             NetCode::OrvnetPacket, NetCode::BootloadRequest})
            UnregisterNetHandler(code);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Site site;
    if (size < 3) return 0;
    ThisTerminal.number = data[0] & 1 ? 1 : 3;
    auto message = std::make_shared<NetMessage>();
    message->source = static_cast<int16_t>(1 + data[1] % 8);
    message->destination = static_cast<int16_t>(ThisTerminal.number);
    message->payload.assign(data + 2, data + size);
    if (message->source == ThisTerminal.number) message->source = 2;
    DispatchNetMessage(true, message);
    while (ProcessDeferredMessages(-1)) {
    }
    ClearBufferedMessages();
    return 0;
}
