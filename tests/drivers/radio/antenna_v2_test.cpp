/*
 * Tests the AntennaV2 driver in both directions through a device rig. Bytes played in as if from
 * the antenna are scanned for frames, and what the driver passes on is collected in to_master by
 * the fixture's net handlers. Requests of first-generation hand-helds arrive wrapped in such
 * frames and must leave as ordinary radio packets, with an acknowledgement sent back. In the other
 * direction, table edits given to Control are checked byte by byte as they go out.
 */
#include "drivers/radio/antenna_v2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/protocol/wire.h"
#include "devices/radio/radio_requests.h"
#include "foundation/settings/program_settings.h"
#include "net/messages/net_message.h"
#include "support/device_rig.h"

namespace {

// Must be the same number as the RadioSystem setting in SetUp, or the driver drops the frames as
// foreign.
constexpr int kSystem = 77;

std::string Frame(uint8_t source, uint8_t port, std::vector<uint8_t> payload, int system = kSystem) {
    AntennaV2Wire frame;
    frame.system = system;
    frame.source = source;
    frame.message_id = 0x85;
    frame.destination = 1;
    frame.port = port;
    frame.payload = std::move(payload);
    const std::vector<uint8_t> bytes = frame.Encode();
    return std::string(bytes.begin(), bytes.end());
}

// A first-generation request as the antenna relays it.
std::vector<uint8_t> Legacy(int type, int count, int payload_items, int system = kSystem) {
    // The header takes 13 bytes and each item 3. The count byte is written separately from the
    // number of items that follow, so a test can make the two disagree.
    WireWriter writer;
    writer.U16(0x5251);
    writer.U16(130);  // terminal
    writer.U16(static_cast<uint16_t>(system));
    writer.U16(4);  // aux
    writer.U8(9);   // sequence
    writer.U8(static_cast<uint8_t>(type));
    writer.U8(static_cast<uint8_t>(count));
    writer.U16(12);  // table
    for (int i = 0; i < payload_items; ++i) {
        // The second byte is shared: the high part of the code, 0x12, is shifted left by two to
        // 0x48, and the top bits of the quantity, 1, fill the space below, giving 0x49. The low
        // bytes 0x34 and 0x05 stand alone.
        writer.U8(0x34);  // order code 0x1234, quantity 0x0105
        writer.U8(0x49);
        writer.U8(0x05);
    }
    return writer.Take();
}

class AntennaV2_ : public ::testing::Test {
  protected:
    void SetUp() override {
        ProgramSettings.Set("RadioSystem", "77");
        // Both codes feed the same list, so a test sees the messages in order of arrival whichever
        // code they used.
        for (NetCode code : {NetCode::FromAntena, NetCode::FromAntenaV2})
            RegisterNetHandler(code, true, [this] {
                const auto payload = CurrentNetPayload();
                to_master.emplace_back(payload.begin(), payload.end());
            });
        DeviceConfig config("03010002");
        config.SetString("DEV_ID", "0x03010002");
        antenna = &rig.MountChild(std::make_unique<AntennaV2>(), config);
        (void)rig.TakeSent();  // the status frames of the start
    }
    void TearDown() override {
        // The handlers hold a pointer to this fixture and have to be gone before it is destroyed.
        UnregisterNetHandler(NetCode::FromAntena);
        UnregisterNetHandler(NetCode::FromAntenaV2);
        ProgramSettings.Set("RadioSystem", "");
    }
    void Hear(const std::string& bytes) {
        rig.Answer(bytes);
        rig.Poll(2);
    }

    DeviceRig rig;
    AntennaV2* antenna = nullptr;
    std::vector<std::vector<uint8_t>> to_master;
};

TEST(AntennaV2Frames, LengthCoversThePayloadAndTheCheck) {
    // The length byte is 0x0c = 12: two bytes of system, one each for source, message id,
    // destination and port, five of payload and the check. The four leading bytes and the length
    // byte itself are not counted, so the frame has 5 + 12 = 17 bytes.
    const std::string frame = Frame(1, 3, {1, 0, 0x4D, 0, 1});
    EXPECT_EQ(frame.size(), 17u);
    EXPECT_EQ(RigHex(frame), "efbeadde0c4d000185010301004d0001" + RigHex(std::string(1, frame.back())));
    // The sum starts at 0xC4 and leaves out the first five bytes. Here 196 + 294 = 490, of which
    // the low byte 0xEA remains.
    uint8_t check = 0xC4;
    for (size_t i = 5; i + 1 < frame.size(); ++i) check = static_cast<uint8_t>(check + frame[i]);
    EXPECT_EQ(static_cast<uint8_t>(frame.back()), check);
}

// Frames of this site's hand-helds reach the master; damaged frames, frames of another radio
// system and impossible lengths do not, and the scan finds the next frame after them.
TEST_F(AntennaV2_, OnlyWholeFramesOfThisSiteAreForwarded) {
    std::string damaged = Frame(9, 4, {1, 2});
    damaged.back() = static_cast<char>(damaged.back() + 1);
    std::string short_length = Frame(9, 4, {3});
    // Even a frame without payload needs a length of 7, so 3 cannot be true.
    short_length[4] = 3;
    // In order: noise, a wrong check, system 78, and a cut frame with the impossible length. The
    // good frame comes last, so it is found only if the scan recovers from all of them.
    Hear("xx" + damaged + Frame(9, 4, {1, 2}, 78) + short_length.substr(0, 6) + Frame(9, 4, {5, 6, 7}));
    ASSERT_EQ(to_master.size(), 1u);
    const auto record = AntennaV2Frame::Decode(to_master[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(to_master[0].size(), static_cast<size_t>(kAntennaV2RecordSize));
    EXPECT_EQ(record->AntennaNumber(), 2);
    EXPECT_EQ(record->source, 9);
    EXPECT_EQ(record->port, 4);
    EXPECT_EQ(record->message_id, 0x85);
    EXPECT_EQ(record->payload, (std::vector<uint8_t>{5, 6, 7}));

    // This status frame is used by the driver itself and not forwarded. Its word has the high byte
    // first, unlike the system number in the frame header.
    Hear(Frame(1, 0x84, {0x12, 0x34}));
    EXPECT_EQ(antenna->StatusWord(), 0x1234);
    EXPECT_EQ(to_master.size(), 1u);
}

TEST_F(AntennaV2_, RelayedFirstGenerationRequestsBecomeTheirPacketAndAreAcknowledged) {
    Hear(Frame(130, 0, Legacy('P', 2, 2)));
    ASSERT_EQ(to_master.size(), 1u);
    WireReader record(to_master[0]);
    // The radio packet begins after five bytes of the forwarded message.
    ASSERT_TRUE(record.Skip(5));
    const auto request = ParseRadioPacket(record.Rest());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->type, 'P');
    EXPECT_EQ(request->terminal, 130);
    EXPECT_EQ(request->sequence, 9);
    EXPECT_EQ(request->table, 12);
    EXPECT_EQ(request->aux, 4);
    ASSERT_EQ(request->items.size(), 2u);
    EXPECT_EQ(request->items[0].code, 0x1234);
    EXPECT_EQ(request->items[0].quantity, 0x0105);
    // 130 - 128 = 2 + 0x4D + 9: the acknowledgement's check.
    const std::vector<uint8_t> ack_payload = {
        0,    0,    0,   0,   0,   0, 0,    0, 0xAA, 0x00,
        0x17, 0x71, 'P', 'U', 130, 0, 0x4D, 0, 9,    static_cast<uint8_t>(130 + 0x4D + 9)};
    // The hand-held's address is its terminal number less 128, so terminal 130 is destination 2.
    // The payload ends in the sum 130 + 77 + 9 = 216.
    AntennaV2Wire ack;
    ack.system = kSystem;
    ack.destination = 2;
    ack.payload = ack_payload;
    const std::vector<uint8_t> ack_bytes = ack.Encode();
    EXPECT_EQ(rig.TakeSent(), std::string(ack_bytes.begin(), ack_bytes.end()));

    // A receipt goes on but is not acknowledged; short, oversized and foreign ones are dropped.
    Hear(Frame(130, 0, Legacy('R', 0, 0)));
    EXPECT_EQ(to_master.size(), 2u);
    EXPECT_EQ(rig.TakeSent(), "");
    // Three items are announced but two sent; then 35 items, all present but too many; then system
    // 78 inside a frame that itself carries 77, which shows that the inner number is checked too.
    Hear(Frame(130, 0, Legacy('P', 3, 2)));
    Hear(Frame(130, 0, Legacy('P', 35, 35)));
    Hear(Frame(130, 0, Legacy('P', 1, 1, 78)));
    EXPECT_EQ(to_master.size(), 2u);
}

TEST_F(AntennaV2_, TableEditsArePackedAndAnEmptyOneBecomesAText) {
    WireWriter edit;
    edit.U8(2);
    edit.U32(131);
    for (int b : {1, 12, 0, 2}) edit.U8(static_cast<uint8_t>(b));
    edit.U16(0x1234);
    edit.U16(0x0105);
    (void)antenna->Control(edit.View());
    const std::string sent = rig.TakeSent();
    // The added 3 is the packed item and the last 1 the frame's check. The edit has a check of its
    // own before that, summing what follows the 'E': 131 + 77 + 1 + 1 + 1 + 12 + 2 + 52 + 73 + 5 =
    // 355, or 0x63 in one byte.
    ASSERT_EQ(sent.size(), 11u + 142 + 3 + 1);
    EXPECT_EQ(static_cast<uint8_t>(sent[9]), 0x81);  // to every first-generation hand-held
    // 'E', terminal 131, the system, 01 01, the edit's head, one packed item and the check.
    EXPECT_EQ(RigHex(sent.substr(11 + 130, 15)), "4583004d000101010c000234490563");

    WireWriter empty;
    empty.U8(2);
    empty.U32(131);
    for (int b : {0, 12, 0, 0}) empty.U8(static_cast<uint8_t>(b));
    (void)antenna->Control(empty.View());
    const std::string text = rig.TakeSent();
    // With no items the edit leaves as a fixed-size text frame, addressed to the one hand-held
    // instead of to all.
    ASSERT_EQ(text.size(), 11u + 207 + 1);
    EXPECT_EQ(static_cast<uint8_t>(text[9]), 3);  // terminal 131 is address 3
    EXPECT_EQ(text.substr(11 + 169 + 5, 32), "  Empty Table                   ");
}

}  // namespace
