#include "drivers/radio/antenna_v2.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>

#include "devices/links/device_connection.h"
#include "devices/protocol/wire.h"
#include "devices/radio/radio_requests.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/messages/net_message.h"
#include "ui/screen/screen.h"

namespace {

constexpr uint8_t kCheckBase = 0xC4;
constexpr uint8_t kBaseStation = 1;
constexpr uint8_t kStatusPort = 0x84;
constexpr uint8_t kLegacyBroadcast = 0x81;
constexpr uint16_t kLegacyHeader = 0x5251;  // 'Q' 'R'
constexpr int kLegacyHeaderSize = 13;
constexpr int kFirstGenerationBase = 128;

// Kinds of device message.
constexpr uint8_t kLegacyText = 0;
constexpr uint8_t kLegacyUpload = 1;
constexpr uint8_t kLegacyTableEdit = 2;

constexpr uint8_t kKindMessage = 'M';
constexpr uint8_t kKindUpload = 0xAF;
constexpr uint8_t kKindEdit = 'E';
constexpr int kTextBytes = 32;
constexpr int kUploadEntry = 20;
constexpr int kTextGroups = 13;
constexpr int kEditGroups = 10;
constexpr int kEditHeader = 4;  // count, u16 table, persons
// A table edit frame of more items would not fit the length byte.
constexpr int kMaxEditItems = (AntennaV2Wire::kMaxPayload - 142) / 3;

constexpr int64_t kStatusPeriod = 91;    // ticks
constexpr int64_t kAnswerTimeout = 728;  // ticks
constexpr int kUploadGap = 130;          // zero bytes after each upload entry
constexpr int kUploadEndGap = 160;

// Twelve bytes that start every first-generation transmission; groups of them and a kind byte
// make the preamble.
void Sync(WireWriter& writer) {
    static constexpr uint8_t kSync[] = {0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0x00, 0x17, 0x71};
    writer.Bytes(kSync);
}

void Preamble(WireWriter& writer, int groups, uint8_t kind) {
    for (int i = 0; i < groups; ++i) {
        Sync(writer);
        writer.U8(kind);
    }
}

uint8_t SumOf(std::span<const uint8_t> bytes) {
    return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

// A first-generation item packs into three bytes: the code's low byte, its six high bits with the
// quantity's two high bits, and the quantity's low byte.
void PackItem(WireWriter& writer, int code, int quantity) {
    writer.U8(static_cast<uint8_t>(code & 0xFF));
    writer.U8(static_cast<uint8_t>(((code >> 8) & 0x3F) * 4 + ((quantity >> 8) & 3)));
    writer.U8(static_cast<uint8_t>(quantity & 0xFF));
}

uint8_t LegacyAddress(int terminal) { return static_cast<uint8_t>((terminal - kFirstGenerationBase) & 0xFF); }

}  // namespace

const DeviceType kAntennaV2Type{
    AntennaV2::kTypeId,
    "Antenna V2",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<AntennaV2>(); },
    nullptr,
    nullptr,
    0,
    1,
    74,
    999};

std::vector<uint8_t> AntennaV2Wire::Encode() const {
    const size_t size = std::min(payload.size(), static_cast<size_t>(kMaxPayload));
    WireWriter writer;
    writer.Bytes(kMagic);
    writer.U8(static_cast<uint8_t>(size + kMinLength));
    writer.U16(static_cast<uint16_t>(system));
    writer.U8(source);
    writer.U8(message_id);
    writer.U8(destination);
    writer.U8(port);
    writer.Bytes(std::span(payload).first(size));
    writer.U8(static_cast<uint8_t>(kCheckBase + SumOf(writer.View().subspan(5))));
    return writer.Take();
}

void AntennaV2::Init() {
    status = kDeviceUnavailable;
    if (!Input(0)) return;
    buffer_.clear();
    status = kDeviceReady;
    const int64_t now = GetTicks();
    SendStatusFrames(now);
    started_ = now;
    answered_ = false;
    Log(LogCategory::Radio, 1, "(V2) antena started");
}

bool AntennaV2::Close(bool) {
    Log(LogCategory::Radio, 1, "(V2) antena closed");
    return true;
}

int AntennaV2::Control(std::span<const uint8_t> message) {
    WireReader reader(message);
    const auto kind = reader.U8();
    if (!kind) return 0;
    if (*kind == kAntennaV2Packet) {
        if (const auto packet = AntennaV2Packet::Decode(message))
            SendFrame(packet->message_id, packet->destination, packet->port, packet->payload);
        return 0;
    }
    const auto terminal = reader.U32();
    if (!terminal) return 0;
    switch (*kind) {
        case kLegacyText:
            if (const auto text = reader.Bytes(kTextBytes))
                SendLegacyText(static_cast<int>(*terminal), *text);
            break;
        case kLegacyUpload: {
            const auto count = reader.U32();
            if (!count || *count > 0xFFFF) break;
            if (const auto entries = reader.Bytes(static_cast<int>(*count) * kUploadEntry))
                SendLegacyUpload(*entries, static_cast<int>(*count));
            break;
        }
        case kLegacyTableEdit:
            SendLegacyTableEdit(static_cast<int>(*terminal), reader.Rest());
            break;
        default:
            break;
    }
    return 0;
}

void AntennaV2::Poll() {
    if (!Input(0)) return;
    while (static_cast<int>(buffer_.size()) < kBufferSize) {
        const int byte = Input(0)->ReadByte();
        if (byte < 0) break;
        buffer_.push_back(static_cast<uint8_t>(byte));
    }
    while (ScanFrame()) {
    }
    const int64_t now = GetTicks();
    if (!answered_ && now - started_ > kAnswerTimeout) {
        QueueError(ErrorType::Antenna, Translate("No response from Antenna"));
        answered_ = true;
        status = kDeviceUnavailable;
    }
    if (now - last_status_ >= kStatusPeriod) SendStatusFrames(now);
}

bool AntennaV2::ScanFrame() {
    while (buffer_.size() > 4 &&
           !std::equal(std::begin(AntennaV2Wire::kMagic), std::end(AntennaV2Wire::kMagic), buffer_.begin()))
        buffer_.erase(buffer_.begin());
    if (buffer_.size() <= 4) return false;
    const int length = buffer_[4];
    if (length < AntennaV2Wire::kMinLength || length > AntennaV2Wire::kMaxLength) {
        // No frame can have this length: look for the next magic.
        buffer_.erase(buffer_.begin());
        return true;
    }
    if (static_cast<int>(buffer_.size()) <= length + 4) return false;
    ProcessFrame(std::span(buffer_).first(static_cast<size_t>(length) + 5));
    buffer_.erase(buffer_.begin(), buffer_.begin() + length + 5);
    return true;
}

void AntennaV2::ProcessFrame(std::span<const uint8_t> frame) {
    const int length = frame[4];
    const uint8_t check =
        static_cast<uint8_t>(kCheckBase + SumOf(frame.subspan(5, static_cast<size_t>(length) - 1)));
    if (check != frame[static_cast<size_t>(length) + 4]) return;  // a damaged frame is dropped silently
    BlinkConsoleLed(1);
    answered_ = true;
    WireReader reader(frame);
    (void)reader.Skip(5);
    const int system = *reader.U16();
    const uint8_t source = *reader.U8();
    const uint8_t message_id = *reader.U8();
    (void)reader.Skip(1);  // the destination: this base station
    const uint8_t port = *reader.U8();
    const std::span<const uint8_t> payload = *reader.Bytes(length - AntennaV2Wire::kMinLength);
    if (source == kBaseStation) {
        if (port == kStatusPort && payload.size() >= 2) status_word_ = payload[0] << 8 | payload[1];
        return;
    }
    if (source >= kFirstGenerationBase) {
        ConvertLegacyPacket(payload);
        return;
    }
    // Hand-helds of another site's radio system share the air; their frames are not ours.
    if (system != RadioSystemNumber()) {
        Log(LogCategory::Radio, 2, "(V2) frame of radio system %d from %d dropped", system, source);
        return;
    }
    ForwardV2Packet(message_id, source, port, payload);
}

void AntennaV2::ForwardV2Packet(uint8_t message_id, uint8_t source, uint8_t port,
                                std::span<const uint8_t> payload) {
    Log(LogCategory::Radio, 3, "(V2) recv packet: src %d, msg_id %d, ports %02X, size %d", source, message_id,
        port, static_cast<int>(payload.size()));
    AntennaV2Frame record;
    record.instance_id = InstanceId();
    record.message_id = message_id;
    record.source = source;
    record.port = port;
    record.payload.assign(payload.begin(), payload.end());
    NetworkSendMessage(kToMaster, record.Encode());
}

void AntennaV2::ConvertLegacyPacket(std::span<const uint8_t> payload) {
    WireReader reader(payload);
    const uint16_t header = reader.U16().value_or(0);
    const int terminal = reader.U16().value_or(0);
    const int system = reader.U16().value_or(0);
    const int aux = reader.U16().value_or(0);
    const int sequence = reader.U8().value_or(0);
    const int type = reader.U8().value_or(0);
    const int count = reader.U8().value_or(0);
    const int table = reader.U16().value_or(0);
    const bool whole = static_cast<int>(payload.size()) >= kLegacyHeaderSize + 3 * count;
    if (header != kLegacyHeader || system != RadioSystemNumber() || count > kMaxRadioItems || !whole) {
        Log(LogCategory::Radio, 2, "(V2) invalid legacy packet received: header %04X, serial %d", header,
            system);
        return;
    }
    RadioRequestRecord request;
    request.type = type;
    request.terminal = terminal;
    request.system = system;
    request.sequence = sequence;
    request.table = table;
    request.aux = aux;
    for (int i = 0; i < count; ++i) {
        const int b0 = *reader.U8(), b1 = *reader.U8(), b2 = *reader.U8();
        request.items.push_back({b0 + (b1 >> 2) * 256, (b1 & 3) * 256 + b2});
    }
    Log(LogCategory::Radio, 3,
        "(V2) recv legacy (sent server): src %d, serial %d, n_seq %d, items %d, table %d, aux %d", terminal,
        system, sequence, count, table, aux);
    NetworkSendMessage(kToMaster,
                       BuildFromAntenna(static_cast<int32_t>(InstanceId()), BuildRadioPacket(request)));
    if (type == 'R') return;  // a receipt is not acknowledged
    WireWriter tail;
    tail.U16(static_cast<uint16_t>(terminal));
    tail.U16(static_cast<uint16_t>(system));
    tail.U8(static_cast<uint8_t>(sequence));
    const uint8_t check = SumOf(tail.View());
    WireWriter body;
    Sync(body);
    body.U8('P');
    body.U8('U');
    body.Bytes(tail.View());
    body.U8(check);
    SendFrame(0, LegacyAddress(terminal), 0, body.View());
    Log(LogCategory::Radio, 3, "(V2) sent legacy ACK");
}

void AntennaV2::SendLegacyText(int terminal, std::span<const uint8_t> text) {
    WireWriter body;
    Preamble(body, kTextGroups, kKindMessage);
    body.U8(kKindEdit);
    const int from = body.Size();
    body.U16(static_cast<uint16_t>(terminal));
    body.U16(static_cast<uint16_t>(RadioSystemNumber()));
    body.Bytes(text.first(std::min<size_t>(text.size(), kTextBytes)));
    body.U8(SumOf(body.View().subspan(static_cast<size_t>(from))));
    SendFrame(0, LegacyAddress(terminal), 0, body.View());
    const std::string shown(text.begin(), text.end());
    Log(LogCategory::Radio, 3, "(V2) send legacy message, dest %d, \"%32.32s\"", terminal, shown.c_str());
}

void AntennaV2::SendLegacyTableEdit(int terminal, std::span<const uint8_t> edit) {
    if (edit.size() < kEditHeader) return;
    int count = edit[0];
    if (count == 0) {
        Log(LogCategory::Radio, 3, "(V2) send legacy empty edit table, converting to user message:");
        char text[kTextBytes + 1];
        std::snprintf(text, sizeof text, "%-32.32s", Translate("  Empty Table\aCOM"));
        SendLegacyText(terminal, std::span(reinterpret_cast<const uint8_t*>(text), kTextBytes));
        return;
    }
    // Only the items the edit really holds, and no more than one frame can carry.
    count = std::min({count, static_cast<int>((edit.size() - kEditHeader) / 4), kMaxEditItems});
    WireWriter body;
    Preamble(body, kEditGroups, kKindMessage);
    body.U8(kKindEdit);
    const int from = body.Size();
    body.U16(static_cast<uint16_t>(terminal));
    body.U16(static_cast<uint16_t>(RadioSystemNumber()));
    body.U8(0x01);
    body.U8(0x01);
    body.U8(static_cast<uint8_t>(count));
    body.Bytes(edit.subspan(1, kEditHeader - 1));
    WireReader items(edit.subspan(kEditHeader));
    for (int i = 0; i < count; ++i) {
        const int code = *items.U16();
        const int quantity = *items.U16();
        PackItem(body, code, quantity);
    }
    body.U8(SumOf(body.View().subspan(static_cast<size_t>(from))));
    SendFrame(0, kLegacyBroadcast, 0, body.View());
    Log(LogCategory::Radio, 3, "(V2) send legacy edit table, dest %d, items %d", terminal, count);
}

void AntennaV2::SendLegacyUpload(std::span<const uint8_t> entries, int count) {
    const int system = RadioSystemNumber();
    static constexpr uint8_t kGap[kUploadEndGap] = {};
    WireReader reader(entries);
    for (int i = 0; i < count; ++i) {
        const auto number = reader.U32();
        const auto text = reader.Bytes(16);
        if (!number || !text) break;
        WireWriter body;
        Preamble(body, 1, kKindUpload);
        const int from = body.Size();
        body.U16(static_cast<uint16_t>(*number & 0xFFFF));
        body.U16(static_cast<uint16_t>(system));
        body.Bytes(*text);
        body.U8(SumOf(body.View().subspan(static_cast<size_t>(from))));
        SendFrame(0, kLegacyBroadcast, 0, body.View());
        WriteRaw(std::span(kGap).first(kUploadGap));
    }
    Log(LogCategory::Radio, 3, "(V2) send legacy upload broadcast, items %d", count);
    WireWriter end;
    Preamble(end, 1, kKindUpload);
    end.U16(0);
    end.U16(static_cast<uint16_t>(system));
    end.U8(0x02);
    SendFrame(0, kLegacyBroadcast, 0, end.View());
    WriteRaw(kGap);
}

void AntennaV2::SendStatusFrames(int64_t now) {
    WireWriter status;
    status.U8(0x01);
    status.U8(0x00);
    status.U16(static_cast<uint16_t>(RadioSystemNumber()));
    status.U8(0x01);
    SendFrame(0, kBaseStation, 3, status.View());
    last_status_ = now;
    static constexpr uint8_t kPorts[] = {0x00, 0x10, 0x02};
    SendFrame(0, kBaseStation, 4, kPorts);
}

void AntennaV2::SendFrame(uint8_t message_id, uint8_t destination, uint8_t port,
                          std::span<const uint8_t> payload) {
    if (!Input(0)) return;
    AntennaV2Wire frame;
    frame.system = RadioSystemNumber();
    frame.message_id = message_id;
    frame.destination = destination;
    frame.port = port;
    frame.payload.assign(payload.begin(), payload.end());
    Input(0)->Write(frame.Encode());
}

void AntennaV2::WriteRaw(std::span<const uint8_t> bytes) {
    if (Input(0)) Input(0)->Write(bytes);
}
