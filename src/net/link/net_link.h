#pragma once
// One TCP connection of the terminal network: the peer's identity, what waits to go out and the frame
// being received. The master keeps one per accepted socket (and those waiting for their client to
// come back); a client has one, to the master.
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "net/link/wire.h"
#include "net/messages/net_message.h"

struct NetLink {
    // The peer; -1 until its handshake is accepted and after another connection took the link over.
    int terminal = -1;
    int network_timeout = 9;
    int reconnection_timeout = 0;
    int64_t deadline_ticks = 0;

    // Waiting to go out, oldest first; shared with every other queue that holds the same message.
    std::deque<NetMessagePtr> queue;
    NetMessagePtr sending;
    size_t sent = 0;  // bytes of the sending frame gone, header included
    uint8_t sending_header[kFrameHeaderSize] = {};

    // The handshake or the header of the frame being received, and what has arrived of it.
    uint8_t header[Handshake::kSize] = {};
    size_t received = 0;
    std::shared_ptr<NetMessage> receiving;
    size_t payload_expected = 0;

    // Lets code that may cause the link to be freed see whether it still exists.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ~NetLink() { *alive = false; }

    bool HasWork() const { return sending || !queue.empty(); }
    void Enqueue(const NetMessagePtr& message) { queue.push_back(message); }
    // Starts the next message when none is being sent; false when there is nothing to send.
    bool NextMessage();
    // What remains of the frame being sent, as the header and payload pieces (at most 2).
    size_t RemainingPieces(iovec (&pieces)[2]) const;
    // Counts sent bytes; true when the frame has gone whole (the message is then released).
    bool Advance(size_t bytes);
    // After a loss: the frame being received is dropped and the one being sent starts again.
    void ResetFrames();
    // Takes the other link's queue and its message being sent (to be sent again from its first
    // byte), which the other link loses.
    void TakeOver(NetLink& from);
};
