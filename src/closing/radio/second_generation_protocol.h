#pragma once
// The master's side of the second-generation radio hand-helds, which reach it through the Antenna
// V2 devices. Packets to a hand-held are numbered, confirmed and resent until confirmed; the
// hand-held logs in with its employee and password, and its requests (table commands, clock-in
// and clock-out, reports, statistics and the data download) are served only for the employee
// logged in at its radio address. Text answers go back as two-line text packets.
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

// Logs, clears the message ids and logins, registers "Radio Terminal Global Process" and the
// FROM_ANTENA_V2 handler.
void StartRadioTerminalProtocol();
void StopRadioTerminalProtocol();

// One FROM_ANTENA_V2 record from an antenna.
void OnFromAntennaV2(std::span<const uint8_t> record);

// Queues a packet; the first data packet to an address is preceded by a clear ping. A payload
// longer than kMaxRadioPayload is not queued.
void SendRadioPacket(RadioPacketOut packet);

// The login reply: byte 0 is 3 for a known employee whose password matched (or who has none), 7
// when it did not (no permission bits), 0 for an unknown one. Only 3 logs the employee in at the
// address; anything else logs the address out. password < 0: none was given.
void SendLoginReply(int employee, int password, int address);

// The employee logged in at a radio address, 0 for none.
int LoggedInEmployee(int address);

// The statistics bars of 24 hourly values (the hours 6..23 then 0..5), each value x 32 scaled by
// the largest absolute value; all 0 when that is 0.
std::vector<uint8_t> StatisticsBars(std::span<const double> hours);

// Where packets go out: every configured Antenna V2 (the default), or a test's peer. Returns the
// number of antennas reached.
using RadioPacketSender = std::function<int(const AntennaV2Packet& packet)>;
void SetRadioPacketSender(RadioPacketSender sender);

// One pass of "Radio Terminal Global Process", which the scheduler runs every 500 ms while packets
// wait: sends what is due and resends what is not confirmed in time.
void RadioSendPass();

// The number of packets waiting in the send queue.
int QueuedRadioPackets();
