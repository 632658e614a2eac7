#pragma once
// Building, sending and reading the messages of file sharing.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/core/byte_writer.h"
#include "foundation/text/string.h"
#include "net/files/orvnet_packet.h"
#include "net/messages/net_message.h"

namespace orvnet {

// A message of the operation: code, operation and, when padded, the two pad bytes.
inline String Begin(OrvnetOp op, bool padded = true) {
    String message;
    ByteWriter out(message);
    out.U8(static_cast<uint8_t>(NetCode::OrvnetPacket));
    out.U8(static_cast<uint8_t>(op));
    if (padded) out.U16(0);
    return message;
}

inline std::span<const uint8_t> Bytes(const String& message) {
    return {reinterpret_cast<const uint8_t*>(message.Data()), static_cast<size_t>(message.Length())};
}

inline void Send(int destination, const String& message) { NetworkSendMessage(destination, Bytes(message)); }

// The text at offset, ending with a NUL within the field of field bytes (or within the payload);
// nullopt when there is no NUL there.
inline std::optional<std::string_view> TextAt(std::span<const uint8_t> payload, size_t offset,
                                              size_t field = SIZE_MAX) {
    if (offset >= payload.size()) return std::nullopt;
    size_t end = std::min(payload.size(), field == SIZE_MAX ? payload.size() : offset + field);
    const char* start = reinterpret_cast<const char*>(payload.data()) + offset;
    std::string_view area(start, end - offset);
    size_t nul = area.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;
    return area.substr(0, nul);
}

}  // namespace orvnet
