#pragma once
// The layouts the terminals exchange. Every value is little-endian.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "foundation/text/string.h"

inline constexpr int kNetBasePort = 6500;  // plus the network number, for UDP and TCP alike

// Sent by a client as the first bytes of every connection.
struct Handshake {
    static constexpr uint32_t kMagic = 0x573F88AC;
    static constexpr uint32_t kVersion = 0x109;
    static constexpr uint32_t kReconnection = 1;  // flags: this connection replaces a lost one
    static constexpr size_t kSize = 24;

    uint32_t magic = kMagic;
    uint32_t version = kVersion;
    int32_t terminal = 0;
    uint32_t flags = 0;
    int32_t network_timeout = 0;
    int32_t reconnection_timeout = 0;

    String Encode() const;
    static Handshake Decode(std::span<const uint8_t, kSize> bytes);
};

// The frame of one message: source, destination, payload length, then the payload.
inline constexpr size_t kFrameHeaderSize = 8;
// A frame's length outside 1..kMaxFrameLength closes the link; the largest message sent (the ping
// block) is 1 MiB.
inline constexpr int32_t kMaxFrameLength = 64 * 1024 * 1024;

struct FrameHeader {
    int16_t source = 0;
    int16_t destination = 0;
    int32_t length = 0;

    void Encode(uint8_t (&out)[kFrameHeaderSize]) const;
    static FrameHeader Decode(std::span<const uint8_t, kFrameHeaderSize> bytes);
};

// The discovery datagram: a client's broadcast request (reply 0) and the master's answer (1).
struct DiscoveryDatagram {
    static constexpr uint32_t kMagic = 0xC4190109;
    static constexpr size_t kSize = 8;
    uint32_t reply = 0;

    String Encode() const;
    // nullopt for a datagram that is not ours.
    static std::optional<DiscoveryDatagram> Decode(std::span<const uint8_t> bytes);
};

// Terminal numbers a client may have.
inline constexpr int kFirstClientTerminal = 2;
inline constexpr int kLastTerminal = 1023;
inline constexpr size_t kTerminalBitmapSize = 128;
