/*
 * Checks how a NetLink offers a queued message as a header piece and a payload piece, keeps its
 * place through partial writes, and hands its work to another link. A message goes in through
 * Enqueue and is picked by NextMessage before RemainingPieces describes what is left; Advance then
 * counts the bytes written. The last test covers the wire layouts alone, without a link.
 */
#include "net/link/net_link.h"

#include <gtest/gtest.h>

namespace {

NetMessagePtr Message(uint8_t code, size_t size) {
    auto message = std::make_shared<NetMessage>();
    message->source = 2;
    message->destination = 1;
    // Each payload byte holds the code, so a test can recognise the message later through code().
    message->payload.assign(size, code);
    return message;
}

TEST(NetLink, SendsTheFrameInPiecesAndRestartsItAfterALoss) {
    NetLink link;
    link.Enqueue(Message(22, 100));
    ASSERT_TRUE(link.NextMessage());
    iovec pieces[2];
    ASSERT_EQ(link.RemainingPieces(pieces), 2u);
    EXPECT_EQ(pieces[0].iov_len, kFrameHeaderSize);
    EXPECT_EQ(pieces[1].iov_len, 100u);

    EXPECT_FALSE(link.Advance(5));  // part of the header
    ASSERT_EQ(link.RemainingPieces(pieces), 2u);
    EXPECT_EQ(pieces[0].iov_len, 3u);
    // These 50 bytes cross the boundary: 3 finish the 8-byte header and 47 come off the payload,
    // leaving 100 - 47 = 53 in one piece.
    EXPECT_FALSE(link.Advance(50));
    ASSERT_EQ(link.RemainingPieces(pieces), 1u);
    EXPECT_EQ(pieces[0].iov_len, 53u);

    // A lost connection sends the whole frame again, header first.
    link.ResetFrames();
    ASSERT_EQ(link.RemainingPieces(pieces), 2u);
    EXPECT_EQ(pieces[0].iov_len, kFrameHeaderSize);
    EXPECT_TRUE(link.Advance(kFrameHeaderSize + 100));
    EXPECT_FALSE(link.HasWork());
}

TEST(NetLink, TakingOverMovesTheHalfSentMessageFirstAndLeavesTheOldLinkEmpty) {
    NetLink old_link;
    old_link.terminal = 3;
    old_link.Enqueue(Message(1, 10));
    old_link.Enqueue(Message(2, 10));
    ASSERT_TRUE(old_link.NextMessage());
    (void)old_link.Advance(12);

    NetLink fresh;
    fresh.Enqueue(Message(3, 10));
    fresh.TakeOver(old_link);

    EXPECT_EQ(old_link.terminal, -1);
    EXPECT_FALSE(old_link.HasWork());
    std::vector<int> codes;
    while (fresh.NextMessage()) {
        codes.push_back(static_cast<int>(fresh.sending->code()));
        iovec pieces[2];
        // Message 1 had 12 bytes out on the old link, its header and 4 of its payload; had that
        // position moved along, one piece would remain here.
        EXPECT_EQ(fresh.RemainingPieces(pieces), 2u) << "every message starts at its first byte";
        (void)fresh.Advance(kFrameHeaderSize + 10);
    }
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3}));
}

TEST(Wire, LayoutsAreLittleEndianAtTheirOffsets) {
    Handshake handshake;
    handshake.terminal = 0x0203;
    handshake.flags = Handshake::kReconnection;
    handshake.network_timeout = 9;
    handshake.reconnection_timeout = 30;
    String bytes = handshake.Encode();
    ASSERT_EQ(bytes.Length(), 24);
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.View().data());
    EXPECT_EQ(raw[0], 0xAC);
    EXPECT_EQ(raw[3], 0x57);
    EXPECT_EQ(raw[4], 0x09);
    EXPECT_EQ(raw[8], 0x03);
    EXPECT_EQ(raw[9], 0x02);
    EXPECT_EQ(raw[12], 1);
    EXPECT_EQ(raw[20], 30);
    Handshake back = Handshake::Decode(std::span<const uint8_t, 24>(raw, 24));
    EXPECT_EQ(back.terminal, 0x0203);
    EXPECT_EQ(back.reconnection_timeout, 30);

    uint8_t header[kFrameHeaderSize];
    FrameHeader{2, -1, -1}.Encode(header);
    FrameHeader decoded = FrameHeader::Decode(header);
    // Minus one must survive the round trip, so decoding has to keep the sign.
    EXPECT_EQ(decoded.destination, -1);
    EXPECT_EQ(decoded.length, -1);
    EXPECT_EQ(header[2], 0xFF);

    // These 8 bytes are as long as the request decoded below, so their content gets them refused,
    // not their length.
    EXPECT_FALSE(DiscoveryDatagram::Decode(std::span<const uint8_t>(header, 8)));
    String request = DiscoveryDatagram{0}.Encode();
    auto datagram = DiscoveryDatagram::Decode(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(request.View().data()), 8));
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->reply, 0u);
}

}  // namespace
