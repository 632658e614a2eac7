/*
 * Treats an outgoing message as one run of bytes, header then payload, with `sent` as the position
 * in it. NextMessage encodes the header, RemainingPieces gives what is left after `sent`, and
 * Advance moves the position and releases the finished message; a caller repeats these three until
 * the queue is empty. TakeOver joins the queues of two links.
 */
#include "net/link/net_link.h"

bool NetLink::NextMessage() {
    if (sending) return true;
    if (queue.empty()) return false;
    sending = std::move(queue.front());
    queue.pop_front();
    sent = 0;
    FrameHeader frame{sending->source, sending->destination, static_cast<int32_t>(sending->payload.size())};
    frame.Encode(sending_header);
    return true;
}

size_t NetLink::RemainingPieces(iovec (&pieces)[2]) const {
    size_t count = 0;
    if (sent < kFrameHeaderSize) {
        pieces[count++] = {const_cast<uint8_t*>(sending_header + sent), kFrameHeaderSize - sent};
    }
    // If `sent` is ten bytes past the header, the one piece left starts at payload byte 10.
    // `sending` must be set when this runs.
    size_t payload_sent = sent > kFrameHeaderSize ? sent - kFrameHeaderSize : 0;
    if (payload_sent < sending->payload.size()) {
        pieces[count++] = {const_cast<uint8_t*>(sending->payload.data() + payload_sent),
                           sending->payload.size() - payload_sent};
    }
    return count;
}

bool NetLink::Advance(size_t bytes) {
    sent += bytes;
    if (sent < kFrameHeaderSize + sending->payload.size()) return false;
    sending.reset();
    sent = 0;
    return true;
}

void NetLink::ResetFrames() {
    receiving.reset();
    received = 0;
    payload_expected = 0;
    sent = 0;
}

void NetLink::TakeOver(NetLink& from) {
    std::deque<NetMessagePtr> merged;
    // The message that was on its way goes first, whole; this link's own follow the other's.
    if (from.sending) merged.push_back(std::move(from.sending));
    for (NetMessagePtr& message : from.queue) merged.push_back(std::move(message));
    if (sending) merged.push_back(std::move(sending));
    for (NetMessagePtr& message : queue) merged.push_back(std::move(message));
    queue = std::move(merged);
    from.queue.clear();
    from.sending.reset();
    sending.reset();
    sent = 0;
    from.sent = 0;
    from.terminal = -1;
}
