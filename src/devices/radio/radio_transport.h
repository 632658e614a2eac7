#pragma once
// The link to the second-generation radio hand-helds, which reach the master through the Antenna V2
// devices. Data packets to a hand-held are numbered per address, sent one at a time and resent
// until confirmed; a packet left unconfirmed after the last resend sleeps until the hand-held is
// heard again. Frames from the hand-helds are confirmed, the same frame heard by two antennas or
// heard again is handled once, and what is not link control goes to the frame handler.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct AntennaV2Packet;

// Ports of a hand-held: control, login, requests, and the replies.
enum RadioPort : uint8_t {
    kPortControl = 0,
    kPortLogin = 2,
    kPortRequest = 4,
    kPortDownload = 0x33,
    kPortCommandReply = 0x44,
    kPortTextReply = 0xEE,
};

// A packet to a hand-held: data packets are numbered, confirmed and resent; immediate ones go once
// with id 0. The payload is at most kMaxRadioPayload bytes.
inline constexpr int kMaxRadioPayload = 113;
enum class RadioPacketKind : uint8_t { Data = 0, Immediate = 1 };
struct RadioPacketOut {
    RadioPacketKind kind = RadioPacketKind::Data;
    uint8_t destination = 0;
    uint8_t port = 0;
    std::vector<uint8_t> payload;
};

// Radio payloads are little-endian: a word is 16 bits, a long 32. RadioWord reads 0 past the end.
void PutRadioWord(std::vector<uint8_t>& out, int value);
void PutRadioLong(std::vector<uint8_t>& out, int64_t value);
int RadioWord(std::span<const uint8_t> bytes, size_t at);

// What the link hands on: a frame on any port but control, from a radio address, already
// confirmed and not a repeat.
using RadioFrameHandler = std::function<void(int address, uint8_t port, std::span<const uint8_t> payload)>;

// Logs, clears the message ids, the queue and the last frame heard, and registers "Radio Terminal
// Global Process" and the FROM_ANTENA_V2 handler, which passes frames to handler.
void StartRadioTransport(RadioFrameHandler handler);
void StopRadioTransport();

// One FROM_ANTENA_V2 record from an antenna. A record that does not decode is dropped.
void OnFromAntennaV2(std::span<const uint8_t> record);

// Queues a packet; the first data packet to an address is preceded by a clear ping. A payload
// longer than kMaxRadioPayload is not queued.
void SendRadioPacket(RadioPacketOut packet);

// Where packets go out: every configured Antenna V2 (the default), or a test's peer. Returns the
// number of antennas reached.
using RadioPacketSender = std::function<int(const AntennaV2Packet& packet)>;
void SetRadioPacketSender(RadioPacketSender sender);

// One pass of "Radio Terminal Global Process", which the scheduler runs every 500 ms while packets
// wait: sends what is due and resends what is not confirmed in time.
void RadioSendPass();

// The number of packets waiting in the send queue.
int QueuedRadioPackets();
