/*
 * Carries packets to and from second-generation hand-helds over a link that may lose or duplicate
 * them. SendRadioPacket puts packets in one shared queue, and GlobalProcess walks it periodically,
 * sending immediate packets once and data packets again and again until they are confirmed.
 * OnFromAntennaV2 takes what the antennas heard, drops duplicates, queues confirmations and passes
 * the frame either to ControlPacket, which removes confirmed packets from the queue, or to the
 * session's handler. The per-address ids tie a confirmation to its packet and expose a repeated
 * frame.
 */
#include "devices/radio/radio_transport.h"

#include <array>
#include <deque>
#include <optional>

#include "devices/network/device_messages.h"
#include "devices/radio/radio_requests.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/text/string.h"
#include "foundation/time/clocks.h"
#include "net/messages/net_message.h"

namespace {

constexpr uint8_t kPing = 0x24;
constexpr uint8_t kClearPing = 0x25;
constexpr uint8_t kConfirmation = 0x01;
// Bit 7 of a message id asks the receiver to confirm. The ids given to outgoing data packets carry
// it too.
constexpr uint8_t kWantsConfirmation = 0x80;
constexpr uint8_t kStartedAddress = 0x80;
constexpr int kMasterAddress = 1;
constexpr int kAddresses = 256;

// The resend schedule, in ticks.
constexpr int64_t kShortWait = 45;
constexpr int64_t kMediumWait = 91;
constexpr int64_t kLongWait = 182;
// One first send and 14 resends make 15 transmissions before a packet goes to sleep.
constexpr int kMostRetries = 14;
constexpr int64_t kDormantTicks = 2729;
constexpr int64_t kDuplicateTicks = 90;
constexpr int64_t kSendPeriodMs = 500;

// New is waiting to be sent, for the first time or after a sleep; Sent is waiting for its
// confirmation; Dormant has used up its resends and stays queued.
enum class PacketState : uint8_t { New = 0, Sent = 1, Dormant = 2 };

struct QueuedPacket {
    PacketState state = PacketState::New;
    RadioPacketOut packet;
    // The tick of the latest transmission or, for a dormant packet, of falling asleep.
    int64_t sent_at = 0;
    int retries = 0;
    // 0 until the first send. A packet woken from sleep keeps its old id, so a late confirmation
    // still matches it.
    uint8_t id = 0;
};

struct AddressIds {
    // Zero only before the first data packet to the address, which is how SendRadioPacket knows
    // that a clear ping is due.
    uint8_t next = 0;           // bit 7: started with a clear ping; low 4 bits count 0..15
    uint8_t last_received = 0;  // the last message id heard from the address
};

struct LastMessage {
    std::optional<AntennaV2Frame> frame;
    int64_t at = 0;
};

// The link's state, for the life of the program.
struct TransportState {
    std::deque<QueuedPacket> queue;
    std::array<AddressIds, kAddresses> ids{};
    LastMessage last;
    RadioPacketSender sender;
    RadioFrameHandler handler;
};

TransportState& State() {
    static TransportState state;
    return state;
}

void LogSent(int antenna, const QueuedPacket& queued, int retry) {
    const int waiting = static_cast<int>(State().queue.size());
    const RadioPacketOut& packet = queued.packet;
    // The control packets are tested before the retry count, so a resent clear ping is logged as a
    // clear ping and not as a RETRY.
    if (packet.port == kPortControl && packet.payload.size() == 2 && packet.payload[0] == kConfirmation)
        Log(LogCategory::Radio, 3, "sent %d.%d:00 > confirmation msg ID %02X, queued msgs: %d", antenna,
            packet.destination, packet.payload[1], waiting);
    else if (packet.port == kPortControl && packet.payload.size() == 1 && packet.payload[0] == kClearPing)
        Log(LogCategory::Radio, 3, "sent %d.%d:00 > clear ping, queued msgs: %d", antenna, packet.destination,
            waiting);
    else if (retry > 0)
        Log(LogCategory::Radio, 3,
            "sent %d.%d:%02X > RETRY %d packet with %d bytes, ID %02X, queued msgs: %d", antenna,
            packet.destination, packet.port, retry, static_cast<int>(packet.payload.size()), queued.id,
            waiting);
    else
        Log(LogCategory::Radio, 3, "sent %d.%d:%02X > packet with %d bytes, ID %02X, queued msgs: %d",
            antenna, packet.destination, packet.port, static_cast<int>(packet.payload.size()), queued.id,
            waiting);
}

// The packet goes out through every configured Antenna V2, on whichever terminal owns it.
void SendNow(const QueuedPacket& queued, int retry) {
    AntennaV2Packet out;
    out.message_id = queued.id;
    out.destination = queued.packet.destination;
    out.port = queued.packet.port;
    out.payload = queued.packet.payload;
    // A connected sender replaces the antennas altogether, and the log then shows antenna 0.
    if (State().sender) {
        (void)State().sender(out);
        LogSent(0, queued, retry);
        return;
    }
    // The result of the send is ignored: a data packet that got nowhere is covered by the resend
    // schedule, an immediate one is not sent again.
    for (const uint32_t antenna : AntennaV2Devices()) {
        (void)SendDeviceMessage(antenna, out.Encode(antenna));
        LogSent(static_cast<int>(antenna & 0xFFFF), queued, retry);
    }
}

// A data packet's id: the address's next id with bit 7 (0 counts as 0x80).
uint8_t TakeDataId(int address) {
    AddressIds& ids = State().ids[address];
    const uint8_t id = ids.next == 0 ? kStartedAddress : static_cast<uint8_t>(ids.next | kStartedAddress);
    ids.next = id;
    return id;
}

// Waits of 45 ticks after the first send and retries 1 and 2, 91 after retries 3 and 4, then 182.
// Unanswered, a packet falls asleep after at least 3 x 45 + 2 x 91 + 10 x 182 = 2137 ticks.
int64_t ResendWait(int retries) {
    if (retries <= 2) return kShortWait;
    if (retries <= 4) return kMediumWait;
    return kLongWait;
}

// The one data packet in flight for its address moves on: first send, resend or sleep, wake-up.
void StepDataPacket(QueuedPacket& queued, int64_t now) {
    switch (queued.state) {
        case PacketState::New:
            queued.state = PacketState::Sent;
            queued.sent_at = now;
            queued.retries = 0;
            queued.id = TakeDataId(queued.packet.destination);
            SendNow(queued, 0);
            break;
        case PacketState::Sent:
            if (now - queued.sent_at >= ResendWait(queued.retries)) {
                // Also set when the packet falls asleep just below, so that the dormant time
                // counts from that moment.
                queued.sent_at = now;
                if (++queued.retries > kMostRetries) {
                    queued.state = PacketState::Dormant;
                } else {
                    SendNow(queued, queued.retries);
                }
            }
            break;
        case PacketState::Dormant:
            // Only marks the packet; the next pass sends it, with a fresh set of retries.
            if (now - queued.sent_at >= kDormantTicks) queued.state = PacketState::New;
            break;
    }
}

bool GlobalProcess(void*) {
    TransportState& state = State();
    const int64_t now = GetTicks();
    // Marks the addresses whose oldest data packet has had its turn. Later ones for the same
    // address wait behind it, even while it sleeps, so data reaches a hand-held in order.
    std::array<bool, kAddresses> looked_at{};
    for (auto it = state.queue.begin(); it != state.queue.end();) {
        QueuedPacket& queued = *it;
        if (queued.packet.kind == RadioPacketKind::Immediate) {
            queued.id = 0;
            // Copied because erase ends the life of the queue entry. A connected sender must not
            // queue packets from inside the pass: push_back would invalidate the iterator this
            // loop holds.
            const QueuedPacket sent = queued;
            it = state.queue.erase(it);
            SendNow(sent, 0);
            continue;
        }
        // One data packet in flight per address.
        if (!looked_at[queued.packet.destination]) {
            looked_at[queued.packet.destination] = true;
            StepDataPacket(queued, now);
        }
        ++it;
    }
    // An empty queue sets the period to 0; SendRadioPacket sets it back to 500 ms when it adds to
    // an empty queue.
    if (state.queue.empty()) SetProcessPeriod(GlobalProcess, nullptr, 0);
    return false;
}

void Confirm(int address, uint8_t id) {
    SendRadioPacket(
        {RadioPacketKind::Immediate, static_cast<uint8_t>(address), kPortControl, {kConfirmation, id}});
}

void ControlPacket(const AntennaV2Frame& frame) {
    TransportState& state = State();
    const int address = frame.source;
    if (!frame.payload.empty() && frame.payload[0] == kClearPing) {
        // Everything queued for the address goes, waiting confirmations included. The id counter
        // is left as it is.
        std::erase_if(state.queue,
                      [address](const QueuedPacket& q) { return q.packet.destination == address; });
        return;
    }
    // A ping has no branch of its own: it matches no packet here and so only wakes dormant ones.
    for (auto it = state.queue.begin(); it != state.queue.end(); ++it) {
        if (it->packet.destination != address || it->packet.kind != RadioPacketKind::Data) continue;
        // Ids are compared without bit 7, so a confirmation of 05 or of 85 both match a packet
        // sent as 85. An id of 0 marks a packet not yet sent, which nothing can confirm.
        if (frame.payload.size() >= 2 && frame.payload[0] == kConfirmation && it->id != 0 &&
            (frame.payload[1] & 0x7F) == (it->id & 0x7F)) {
            // The low four bits advance and wrap while bit 7 stays set: 85 is followed by 86, and
            // 8F by 80.
            state.ids[address].next = static_cast<uint8_t>(((it->id + 1) & 0x0F) | kStartedAddress);
            state.queue.erase(it);
            return;
        }
        // Any word from the hand-held wakes what slept on the way.
        if (it->state == PacketState::Dormant) it->state = PacketState::New;
    }
}

String FrameLog(const AntennaV2Frame& frame) {
    String text = String::Format("rcvd %d.%d:%02X < ", frame.AntennaNumber(), frame.source, frame.port);
    if (frame.port != kPortControl)
        text += String::Format("packet with %d bytes with ID %02X", static_cast<int>(frame.payload.size()),
                               frame.message_id);
    else if (frame.payload.size() == 1 && frame.payload[0] == kPing)
        text += "ping";
    else if (frame.payload.size() == 1 && frame.payload[0] == kClearPing)
        text += "clear ping";
    else if (frame.payload.size() == 2 && frame.payload[0] == kConfirmation)
        text += String::Format("confirmation of msg ID %02X", frame.payload[1]);
    else
        text += String::Format("(unknown protocol) size %d bytes", static_cast<int>(frame.payload.size()));
    return text;
}

// The same frame heard by a second antenna shortly after the first.
bool HeardByAnotherAntenna(const AntennaV2Frame& frame, int64_t now) {
    const LastMessage& last = State().last;
    // The antenna must differ: a repeat through the same antenna is a resend by the hand-held and
    // still has to be confirmed. An ignored frame does not renew the stored time, so the 90 ticks
    // run from the first hearing.
    return last.frame && now - last.at <= kDuplicateTicks && last.frame->instance_id != frame.instance_id &&
           last.frame->message_id == frame.message_id && last.frame->source == frame.source &&
           last.frame->port == frame.port && last.frame->payload == frame.payload;
}

void HandleFromAntennaV2() { OnFromAntennaV2(CurrentNetPayload()); }

}  // namespace

// Low byte first, keeping 16 bits: 300 becomes 2C 01.
void PutRadioWord(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void PutRadioLong(std::vector<uint8_t>& out, int64_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}

// Gives 0 when the word does not fit completely, so a caller that must tell a missing word from a
// zero has to check the size itself.
int RadioWord(std::span<const uint8_t> bytes, size_t at) {
    return at + 1 < bytes.size() ? bytes[at] | bytes[at + 1] << 8 : 0;
}

// Starts with an empty queue and fresh ids, so the first data packet to each address is again
// preceded by a clear ping. A connected sender is kept.
void StartRadioTransport(RadioFrameHandler handler) {
    Log(LogCategory::Radio, 1, "radio global optimization started");
    TransportState& state = State();
    state.queue.clear();
    state.ids = {};
    state.last = {};
    state.handler = std::move(handler);
    RegisterProcess("Radio Terminal Global Process", GlobalProcess, nullptr, kProcessOrdinary);
    RegisterNetHandler(NetCode::FromAntenaV2, false, HandleFromAntennaV2);
}

void StopRadioTransport() {
    UnregisterProcess(GlobalProcess, nullptr);
    UnregisterNetHandler(NetCode::FromAntenaV2);
    // Packets not yet confirmed are given up.
    State().queue.clear();
}

void SendRadioPacket(RadioPacketOut packet) {
    // A payload over the limit is dropped without a log line or any sign to the caller.
    if (packet.payload.size() > kMaxRadioPayload) return;
    TransportState& state = State();
    // Must be read before the clear ping is queued, or the queue would no longer look empty and
    // the send period would not be set.
    const bool was_empty = state.queue.empty();
    if (packet.kind == RadioPacketKind::Data && packet.destination != kMasterAddress &&
        state.ids[packet.destination].next == 0) {
        // Set at once so that a second packet queued before the first pass adds no second ping.
        // The ping is itself a data packet: it goes out as 80, and once it is confirmed the packet
        // behind it goes out as 81.
        state.ids[packet.destination].next = kStartedAddress;
        QueuedPacket ping;
        ping.packet = {RadioPacketKind::Data, packet.destination, kPortControl, {kClearPing}};
        state.queue.push_back(ping);
        Log(LogCategory::Radio, 2, "clear ping to terminal %d added to send queue", packet.destination);
    }
    QueuedPacket queued;
    queued.packet = std::move(packet);
    state.queue.push_back(std::move(queued));
    if (was_empty) SetProcessPeriod(GlobalProcess, nullptr, kSendPeriodMs);
}

// Runs one pass at once, by the same rules as the periodic process.
void RadioSendPass() { (void)GlobalProcess(nullptr); }

// An empty function gives sending back to the configured antennas.
void SetRadioPacketSender(RadioPacketSender sender) { State().sender = std::move(sender); }

int QueuedRadioPackets() { return static_cast<int>(State().queue.size()); }

void OnFromAntennaV2(std::span<const uint8_t> record) {
    std::optional<AntennaV2Frame> decoded = AntennaV2Frame::Decode(record);
    if (!decoded) return;
    AntennaV2Frame frame = std::move(*decoded);
    // Keeps only the antenna number, the part by which two hearings of a frame are told apart.
    frame.instance_id &= 0xFFFF;
    TransportState& state = State();
    String line = FrameLog(frame);
    const int64_t now = GetTicks();
    if (HeardByAnotherAntenna(frame, now)) {
        line += " IGNORED";
        Log(LogCategory::Radio, 3, "%s", line.CStr());
        return;
    }
    Log(LogCategory::Radio, 3, "%s", line.CStr());
    state.last = {frame, now};
    const int address = frame.source;
    const bool wants_confirmation = (frame.message_id & kWantsConfirmation) != 0;
    // Queued before the handler runs, so it goes ahead of the replies. A repeated frame is
    // confirmed as well, since the hand-held may have missed the first confirmation, but it is not
    // handled twice.
    if (frame.port != kPortControl && wants_confirmation) Confirm(address, frame.message_id);

    // Message id 0 is exempt: such frames are handled each time and do not change the remembered
    // id.
    const bool repeated = frame.message_id != 0 && frame.message_id == state.ids[address].last_received;
    if (!repeated) {
        if (frame.message_id != 0) state.ids[address].last_received = frame.message_id;
        if (frame.port == kPortControl)
            ControlPacket(frame);
        else if (state.handler)
            state.handler(address, frame.port, frame.payload);
    }
    // Comes after ControlPacket because a clear ping empties the address's queue and would take an
    // earlier confirmation with it.
    if (frame.port == kPortControl && wants_confirmation) Confirm(address, frame.message_id);
}
