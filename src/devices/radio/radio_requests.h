#pragma once
// The master's side of the radio hand-helds: requests as the table and staff operations receive
// them, the request being served, and the one way an operation answers it. First-generation
// terminals send request packets through an antenna (FROM_ANTENA) and get their answers queued back
// through the antenna that heard them best; second-generation terminals reach the protocol handler
// registered for FROM_ANTENA_V2, which runs the same operations with no terminal being served and
// sends on what ShowRequestMessage and SendTableEdit left in the screen reply.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/text/string.h"

// The largest request a hand-held may send; a packet that claims more is dropped.
inline constexpr int kMaxRadioItems = 34;

// One keyed item: an order code and its quantity.
struct RadioItem {
    int code = 0;
    int quantity = 0;
};

// A hand-held's request. terminal is the first-generation terminal number (0 for the second
// generation, whose radio address is in address); employee is 0 when the terminal sent none, and
// the operations then find the employee clocked in on the terminal.
struct RadioRequestRecord {
    int type = 0;  // the command letter: 'O' staff, 'R' receipt, any other a table command
    int terminal = 0;
    int employee = 0;
    int system = 0;
    int sequence = 0;
    int table = 0;
    int aux = 0;
    int address = 0;  // second generation: the terminal's radio address (2-127); else 0
    std::vector<RadioItem> items;

    // A key per hand-held that never mixes the generations: the terminal number (1-9999), or
    // 10000 plus the radio address.
    int HandheldKey() const { return terminal != 0 ? terminal : 10000 + address; }
};

// The first-generation request packet as an antenna delivers it: 15 bytes of header (0xAE, a
// second header byte, the type, then u16 terminal, system, sequence, count, table, aux) and
// count items of u16 order code, u16 quantity. nullopt when the first byte is not 0xAE, the count
// passes kMaxRadioItems or the items do not fit in the packet.
std::optional<RadioRequestRecord> ParseRadioPacket(std::span<const uint8_t> packet);
std::vector<uint8_t> BuildRadioPacket(const RadioRequestRecord& request);

// The site's radio system number (setting "RadioSystem", 0 to 65535, default 0).
int RadioSystemNumber();

// The request being served. terminal is the first-generation terminal that gets the answers (0
// when answers go to the screen reply); request is null when no request is being served.
struct RadioContext {
    int terminal = 0;
    const RadioRequestRecord* request = nullptr;
};
const RadioContext& CurrentRadioRequest();

// Makes a request the one being served for the scope's life and restores the previous one after,
// so nested use is safe. The request must outlive the scope.
class RadioRequestScope {
  public:
    RadioRequestScope(int terminal, const RadioRequestRecord* request);
    ~RadioRequestScope();
    RadioRequestScope(const RadioRequestScope&) = delete;
    RadioRequestScope& operator=(const RadioRequestScope&) = delete;

  private:
    RadioContext saved_;
};

// What an answer without a terminal being served leaves behind: the text (at most 32 characters)
// or the bytes of a table edit. The second-generation protocol clears it before each request.
struct RadioScreenReply {
    std::string text;
    std::optional<std::vector<uint8_t>> table_edit;
};
RadioScreenReply& ScreenReply();
void ClearScreenReply();

// Whether an answer is also printed: not at all, with the request's details (parameter ERRCHM,
// printer ERRIMM) or without them (ERRCHS, ERRIMS).
enum class RadioCopy : uint8_t { None = 0, Detailed = 1, Plain = 2 };

// Answers the request being served with text (up to 32 characters): queued for its terminal, or
// kept in the screen reply when no terminal is served; then the paper copy. A running simulation
// keeps texts away from the terminals but still prints.
void ShowRequestMessage(const String& text, RadioCopy copy);
// Sends a table edit (byte count n, u16 table, byte persons, n x {u16 code, u16 quantity}) to the
// terminal being served, or keeps it in the screen reply.
void SendTableEdit(std::span<const uint8_t> bytes);
// Queues an upload of count 20-byte entries to the terminal being served (nothing without one).
void SendUploadToTerminal(std::span<const uint8_t> entries, int count);

// The operations requests are handed to, connected at start-up. note records a table command
// before it runs; table runs it; staff runs an 'O' command. Each receives the request being
// served as well through CurrentRadioRequest.
struct RadioCommandHandlers {
    std::function<void(const RadioRequestRecord&)> note;
    std::function<void(const RadioRequestRecord&)> table;
    std::function<void(const RadioRequestRecord&)> staff;
};
void SetRadioCommandHandlers(RadioCommandHandlers handlers);
// Each runs its handler when one is connected (nothing otherwise).
void NoteRadioRequest(const RadioRequestRecord& request);
void ExecuteRadioTableRequest(const RadioRequestRecord& request);
void ExecuteRadioStaffRequest(const RadioRequestRecord& request);

// Whether a simulation run keeps texts away from the terminals.
void SetSimulationActive(bool active);
bool SimulationActive();

// The FROM_ANTENA record: code, int32 instance id of the antenna, then the packet. A negative
// instance id with a 4-byte terminal number in place of the packet says an upload to that terminal
// has been transmitted.
std::vector<uint8_t> BuildFromAntenna(int32_t instance_id, std::span<const uint8_t> packet);
std::vector<uint8_t> BuildUploadNotice(uint32_t instance_id, int terminal);

// Handler of FROM_ANTENA on the master (nothing elsewhere), and the processes that serve it.
void OnFromAntenna(std::span<const uint8_t> record);
// Registers "Antena Requests Processing" and the FROM_ANTENA row; the stop removes both.
void StartRadioRequestProcess();
void StopRadioRequestProcess();

// The signal value for a terminal (display lamp and feature bits), 0 for none.
int RadioSignalState(int terminal);

// Second generation. FROM_ANTENA_V2 (265 bytes): code, int32 instance id of the antenna, message
// id, source address, port, payload size, payload.
inline constexpr int kAntennaV2RecordSize = 265;
inline constexpr int kMaxAntennaV2Payload = kAntennaV2RecordSize - 9;
struct AntennaV2Frame {
    uint32_t instance_id = 0;
    uint8_t message_id = 0;
    uint8_t source = 0;
    uint8_t port = 0;
    std::vector<uint8_t> payload;

    int AntennaNumber() const { return static_cast<int>(instance_id & 0xFFFF); }
    std::vector<uint8_t> Encode() const;
    // nullopt for a record shorter than its layout or whose size passes its end.
    static std::optional<AntennaV2Frame> Decode(std::span<const uint8_t> record);
};

// What the protocol sends through an antenna: the device message {0x33, int32 instance id,
// message id, destination, port, length, payload} of 265 bytes, which the antenna writes as one
// frame.
inline constexpr uint8_t kAntennaV2Packet = 0x33;
struct AntennaV2Packet {
    uint8_t message_id = 0;
    uint8_t destination = 0;
    uint8_t port = 0;
    std::vector<uint8_t> payload;

    std::vector<uint8_t> Encode(uint32_t instance_id) const;
    static std::optional<AntennaV2Packet> Decode(std::span<const uint8_t> message);
};
// The configured second-generation antennas of the site, in configuration order.
std::vector<uint32_t> AntennaV2Devices();
// Sends packet to every one of them, on whichever terminal owns it; the count reached.
int SendToAntennasV2(const AntennaV2Packet& packet);
