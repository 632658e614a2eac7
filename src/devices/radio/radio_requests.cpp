/*
 * Converts radio packets and antenna records between bytes and structs, and keeps the state of the
 * request being served. ParseRadioPacket and BuildRadioPacket share one layout, as do the Encode
 * and Decode pairs, so a change to one side needs the same change to the other. The current
 * request, screen reply, command handlers and simulation flag are single objects shared by all
 * callers. A RadioRequestScope sets the current request, and the Execute functions pass requests
 * to the installed handlers.
 */
#include "devices/radio/radio_requests.h"

#include <utility>

#include "devices/config/device_config.h"
#include "devices/network/device_messages.h"
#include "devices/protocol/wire.h"
#include "foundation/settings/program_settings.h"

namespace {

constexpr uint8_t kRadioPacketStart = 0xAE;
// Two start bytes, the type and six 16-bit fields: 2 + 1 + 12.
constexpr int kRadioPacketHeader = 15;
constexpr uint32_t kAntennaV2Type = 0x03010002;

// Holds a pointer to the caller's request, not a copy, so it is good only while the scope that set
// it lives.
RadioContext current_request;
RadioScreenReply screen_reply;
RadioCommandHandlers command_handlers;
bool simulation_active = false;

}  // namespace

std::optional<RadioRequestRecord> ParseRadioPacket(std::span<const uint8_t> packet) {
    WireReader reader(packet);
    // An empty packet has no byte 0, and a missing value never equals the start byte, so it is
    // rejected here.
    if (reader.At(0) != kRadioPacketStart || !reader.Skip(2)) return std::nullopt;
    const auto type = reader.U8();
    const auto terminal = reader.U16();
    const auto system = reader.U16();
    const auto sequence = reader.U16();
    const auto count = reader.U16();
    const auto table = reader.U16();
    const auto aux = reader.U16();
    // Testing the last field is enough: a failed read does not move, so once one read fails the
    // later ones fail too.
    if (!aux) return std::nullopt;
    // The count is the sender's word: believed only when it fits both the bound and the packet.
    if (*count > kMaxRadioItems || !reader.Has(4 * *count)) return std::nullopt;
    RadioRequestRecord request;
    request.type = *type;
    request.terminal = *terminal;
    request.system = *system;
    request.sequence = *sequence;
    request.table = *table;
    request.aux = *aux;
    request.items.reserve(*count);
    for (int i = 0; i < *count; ++i) {
        // The length test above covers both reads, so they cannot come back empty: count 2 needs 8
        // bytes after the header.
        const int code = *reader.U16();
        const int quantity = *reader.U16();
        request.items.push_back({code, quantity});
    }
    return request;
}

// Values are cut to 16 bits, so 70000 would go out as 4464; callers must stay within the field.
std::vector<uint8_t> BuildRadioPacket(const RadioRequestRecord& request) {
    WireWriter writer;
    writer.U8(kRadioPacketStart);
    writer.U8(kRadioPacketStart);
    writer.U8(static_cast<uint8_t>(request.type));
    writer.U16(static_cast<uint16_t>(request.terminal));
    writer.U16(static_cast<uint16_t>(request.system));
    writer.U16(static_cast<uint16_t>(request.sequence));
    writer.U16(static_cast<uint16_t>(request.items.size()));
    writer.U16(static_cast<uint16_t>(request.table));
    writer.U16(static_cast<uint16_t>(request.aux));
    for (const RadioItem& item : request.items) {
        writer.U16(static_cast<uint16_t>(item.code));
        writer.U16(static_cast<uint16_t>(item.quantity));
    }
    static_assert(kRadioPacketHeader == 15);
    return writer.Take();
}

// Cut to 16 bits to match the packet's field: a setting of -1 compares as 65535.
int RadioSystemNumber() { return ProgramSettings.GetInt("RadioSystem") & 0xFFFF; }

const RadioContext& CurrentRadioRequest() { return current_request; }

// The previous context is saved before it is replaced and put back by the destructor, so scopes
// may nest, provided they end in reverse order.
RadioRequestScope::RadioRequestScope(int terminal, const RadioRequestRecord* request)
    : saved_(current_request) {
    current_request = {terminal, request};
}

RadioRequestScope::~RadioRequestScope() { current_request = saved_; }

RadioScreenReply& ScreenReply() { return screen_reply; }

void ClearScreenReply() { screen_reply = {}; }

void SetRadioCommandHandlers(RadioCommandHandlers handlers) { command_handlers = std::move(handlers); }

void NoteRadioRequest(const RadioRequestRecord& request) {
    // With no handler set, the request passes without effect.
    if (command_handlers.note) command_handlers.note(request);
}

void ExecuteRadioTableRequest(const RadioRequestRecord& request) {
    if (command_handlers.table) command_handlers.table(request);
}

void ExecuteRadioStaffRequest(const RadioRequestRecord& request) {
    if (command_handlers.staff) command_handlers.staff(request);
}

void SetSimulationActive(bool active) { simulation_active = active; }

bool SimulationActive() { return simulation_active; }

std::vector<uint8_t> BuildFromAntenna(int32_t instance_id, std::span<const uint8_t> packet) {
    WireWriter writer;
    writer.U8(24);
    writer.U32(static_cast<uint32_t>(instance_id));
    writer.Bytes(packet);
    return writer.Take();
}

std::vector<uint8_t> BuildUploadNotice(uint32_t instance_id, int terminal) {
    WireWriter writer;
    writer.U8(24);
    // The negated id tells OnFromAntenna that a terminal number follows, not a packet: 0x03010005
    // becomes 0xFCFEFFFB. The id must not be 0, which would stay 0 and be taken for a packet.
    writer.U32(static_cast<uint32_t>(-static_cast<int32_t>(instance_id)));
    writer.U32(static_cast<uint32_t>(terminal));
    return writer.Take();
}

std::vector<uint8_t> AntennaV2Frame::Encode() const {
    WireWriter writer;
    writer.U8(28);
    writer.U32(instance_id);
    writer.U8(message_id);
    writer.U8(source);
    writer.U8(port);
    const size_t size = std::min(payload.size(), static_cast<size_t>(kMaxAntennaV2Payload));
    writer.U8(static_cast<uint8_t>(size));
    writer.Bytes(std::span(payload).first(size));
    std::vector<uint8_t> record = writer.Take();
    // Pads with zeros to the fixed record size, which has to hold the 9 header bytes and the
    // longest payload, or the end would be cut.
    record.resize(kAntennaV2RecordSize, 0);
    return record;
}

std::optional<AntennaV2Frame> AntennaV2Frame::Decode(std::span<const uint8_t> record) {
    WireReader reader(record);
    if (!reader.Skip(1)) return std::nullopt;
    const auto instance = reader.U32();
    const auto id = reader.U8();
    const auto source = reader.U8();
    const auto port = reader.U8();
    const auto size = reader.U8();
    // This one test covers all the fields: if the instance read fails, at most 3 bytes remain, the
    // three single-byte reads use them up and the size read fails.
    if (!size) return std::nullopt;
    const auto payload = reader.Bytes(*size);
    if (!payload) return std::nullopt;
    AntennaV2Frame frame;
    frame.instance_id = *instance;
    frame.message_id = *id;
    frame.source = *source;
    frame.port = *port;
    frame.payload.assign(payload->begin(), payload->end());
    return frame;
}

std::vector<uint8_t> AntennaV2Packet::Encode(uint32_t instance_id) const {
    WireWriter writer;
    writer.U8(kAntennaV2Packet);
    writer.U32(instance_id);
    writer.U8(message_id);
    writer.U8(destination);
    writer.U8(port);
    const size_t size = std::min(payload.size(), static_cast<size_t>(kMaxAntennaV2Payload));
    writer.U8(static_cast<uint8_t>(size));
    writer.Bytes(std::span(payload).first(size));
    std::vector<uint8_t> message = writer.Take();
    message.resize(kAntennaV2RecordSize, 0);
    return message;
}

std::optional<AntennaV2Packet> AntennaV2Packet::Decode(std::span<const uint8_t> message) {
    WireReader reader(message);
    // Steps over the code byte and the instance id, which the packet does not keep; Encode takes
    // the id from its caller.
    if (reader.At(0) != kAntennaV2Packet || !reader.Skip(5)) return std::nullopt;
    const auto id = reader.U8();
    const auto destination = reader.U8();
    const auto port = reader.U8();
    const auto size = reader.U8();
    if (!size) return std::nullopt;
    const auto payload = reader.Bytes(*size);
    if (!payload) return std::nullopt;
    AntennaV2Packet packet;
    packet.message_id = *id;
    packet.destination = *destination;
    packet.port = *port;
    packet.payload.assign(payload->begin(), payload->end());
    return packet;
}

std::vector<uint32_t> AntennaV2Devices() {
    std::vector<uint32_t> antennas;
    for (const auto& config : DeviceConfigs()) {
        if (config->GetHex("DEV_ID") == kAntennaV2Type) antennas.push_back(config->InstanceId());
    }
    return antennas;
}

int SendToAntennasV2(const AntennaV2Packet& packet) {
    int reached = 0;
    for (uint32_t antenna : AntennaV2Devices()) {
        // Encoded anew for each antenna because its id is part of the message. The count covers
        // sends that found a device, not confirmed arrivals.
        if (SendDeviceMessage(antenna, packet.Encode(antenna)) != DeviceRoute::NoDevice) ++reached;
    }
    return reached;
}
