/*
 * Turns the handshake, the frame header and the discovery datagram into their little-endian bytes
 * and back. Nothing in the bytes names a field, so each Encode and its Decode must go through the
 * fields in the same order. Only the discovery Decode rejects input; the other two take spans of
 * fixed size and leave judging the values to the caller.
 */
#include "net/link/wire.h"

#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"

String Handshake::Encode() const {
    String out;
    ByteWriter writer(out);
    writer.U32(magic);
    writer.U32(version);
    writer.I32(terminal);
    writer.U32(flags);
    writer.I32(network_timeout);
    writer.I32(reconnection_timeout);
    return out;
}

Handshake Handshake::Decode(std::span<const uint8_t, kSize> bytes) {
    // The six 4-byte fields read below use up exactly the 24 bytes of kSize.
    ByteReader reader(bytes.data(), bytes.size());
    Handshake handshake;
    handshake.magic = reader.U32();
    handshake.version = reader.U32();
    handshake.terminal = reader.I32();
    handshake.flags = reader.U32();
    handshake.network_timeout = reader.I32();
    handshake.reconnection_timeout = reader.I32();
    return handshake;
}

void FrameHeader::Encode(uint8_t (&out)[kFrameHeaderSize]) const {
    // Lowest byte first: a length of 300 (0x12C) becomes 2C 01 00 00 at offsets 4 to 7.
    auto put = [&out](size_t at, uint32_t value, int width) {
        for (int i = 0; i < width; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, static_cast<uint16_t>(source), 2);
    put(2, static_cast<uint16_t>(destination), 2);
    put(4, static_cast<uint32_t>(length), 4);
}

FrameHeader FrameHeader::Decode(std::span<const uint8_t, kFrameHeaderSize> bytes) {
    ByteReader reader(bytes.data(), bytes.size());
    FrameHeader header;
    // The cast brings back the sign: FF FF reads as 65535 and becomes -1.
    header.source = static_cast<int16_t>(reader.U16());
    header.destination = static_cast<int16_t>(reader.U16());
    header.length = reader.I32();
    return header;
}

String DiscoveryDatagram::Encode() const {
    String out;
    ByteWriter writer(out);
    writer.U32(kMagic);
    writer.U32(reply);
    return out;
}

std::optional<DiscoveryDatagram> DiscoveryDatagram::Decode(std::span<const uint8_t> bytes) {
    ByteReader reader(bytes.data(), bytes.size());
    if (reader.U32() != kMagic) return std::nullopt;
    DiscoveryDatagram datagram;
    datagram.reply = reader.U32();
    // Catches a datagram that ends after the magic; bytes beyond the reply are ignored.
    if (reader.Failed()) return std::nullopt;
    return datagram;
}
