/*
 * Tests the OrTransceiver driver from start-up to normal running. A firmware image, when there is
 * one, is uploaded block by block as the boot loader asks for it; without one the driver runs at
 * once and leaves a message for the user. The remaining tests cover the text protocol used
 * afterwards: parsing reading lines, and sending the list of known sensors taken from the site
 * tables.
 */
#include "drivers/radio/or_transceiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/catalogue/sensor_records.h"
#include "foundation/messages/message_queue.h"
#include "support/device_rig.h"
#include "support/site_tables.h"

namespace {

DeviceConfig Config() {
    DeviceConfig config("03010003");
    config.SetString("DEV_ID", "0x03010003");
    return config;
}

std::vector<uint8_t> Bytes(int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    // Each byte holds its own index (up to 255), so a block sent from the wrong offset shows up as
    // wrong content.
    for (int i = 0; i < count; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return bytes;
}

TEST(TransceiverFirmware, AHeaderIsNotPartOfTheImageAndTinyImagesAreAbsent) {
    std::string file = "VERSION 1.23";
    // The header is filled up to 32 bytes, and the image starts right after it.
    file.resize(32, ' ');
    const std::vector<uint8_t> image = Bytes(40);
    file.append(image.begin(), image.end());
    const auto firmware =
        TransceiverFirmware::FromBytes(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    EXPECT_TRUE(firmware.present);
    EXPECT_EQ(firmware.image, image);
    // Without a header the whole input is the image. It has to be longer than the 20 bytes of the
    // first block, so 20 bytes count as absent and 21 as present.
    EXPECT_FALSE(TransceiverFirmware::FromBytes(Bytes(20)).present);
    EXPECT_TRUE(TransceiverFirmware::FromBytes(Bytes(21)).present);
}

// The boot loader asks with 'H' and then 'O' for each block: 20 bytes, byte 20 with the first
// block, then 128-byte blocks; only the image's own bytes go out, the last block padded with zeros.
TEST(OrTransceiver, UploadsTheImageInBlocksAndThenRuns) {
    ClearBufferedMessages();
    // The transceiver keeps working from a pointer to this object, so it is declared before the
    // rig and outlives it.
    TransceiverFirmware firmware = TransceiverFirmware::FromBytes(Bytes(200));
    DeviceRig rig;
    OrTransceiver& transceiver = rig.MountChild(std::make_unique<OrTransceiver>(&firmware), Config());
    ASSERT_EQ(rig.PeerControls().size(), 1u);
    EXPECT_EQ(rig.PeerControls()[0], (std::vector<uint8_t>{3, 0}));  // RTS off
    // RTS comes back on after the pause, and only then does the upload script begin.
    rig.Advance(1100);
    EXPECT_EQ(rig.PeerControls().back(), (std::vector<uint8_t>{3, 1}));

    auto hex = [&](size_t from, size_t count, size_t pad = 0) {
        std::string bytes(firmware.image.begin() + static_cast<std::ptrdiff_t>(from),
                          firmware.image.begin() + static_cast<std::ptrdiff_t>(from + count));
        bytes.append(pad, '\0');
        return RigHex(bytes);
    };
    // The 200 bytes split into 20, then 1 + 128, then the remaining 51, which 77 zeros fill up to
    // 128. The offsets follow from that: 0, 20 and 149.
    const std::string loader = hex(0, 20), first = hex(20, 129), last = hex(149, 51, 77);
    // Each step pairs the bytes expected from the driver with the answer to them. The empty last
    // step checks that nothing more is sent after the final 'O'.
    EXPECT_TRUE(rig.Play({{"", "48"}, {loader, "4f"}, {first, "4f"}, {last, "4f"}, {"", ""}}));
    EXPECT_TRUE(transceiver.Running());
    EXPECT_EQ(BufferedMessageCount(), 0u);
}

TEST(OrTransceiver, WithoutFirmwareTheUserIsToldOnceAndItRuns) {
    ClearBufferedMessages();
    TransceiverFirmware none;
    DeviceRig rig;
    OrTransceiver& transceiver = rig.MountChild(std::make_unique<OrTransceiver>(&none), Config());
    EXPECT_TRUE(transceiver.Running());
    // RTS is already on here without any time having passed.
    EXPECT_EQ(rig.PeerControls().back(), (std::vector<uint8_t>{3, 1}));
    EXPECT_EQ(BufferedMessageCount(), 1u);
}

TEST(OrTransceiver, ReadingLinesGiveOneReadingPerKnownName) {
    struct Case {
        const char* line;
        int serial;
        std::vector<OrTransceiver::Reading> readings;
    } cases[] = {
        {"<RECV SERIAL 1234 TEMP:21.5,HUMID:40>", 1234, {{0, 21.5}, {2, 40}}},
        {"<RECV SERIAL 7 LIGHT 51>", 7, {{1, 100}}},
        {"<RECV SERIAL 8 NOISE 3 BAT 2.9>", 8, {{10, 2.9}}},
        {"<RECV SERIAL 9>", 9, {}},
        {"<SENT 1>", 0, {}},
    };
    for (const Case& c : cases) {
        int serial = 0;
        const auto readings = OrTransceiver::ParseReadings(c.line, serial);
        ASSERT_EQ(readings.size(), c.readings.size()) << c.line;
        // The serial number is compared only when there are readings, so the 9 in the fourth case
        // is not checked.
        if (!readings.empty()) {
            EXPECT_EQ(serial, c.serial) << c.line;
        }
        for (size_t i = 0; i < readings.size(); ++i) {
            EXPECT_EQ(readings[i].type, c.readings[i].type) << c.line;
            EXPECT_NEAR(readings[i].value, c.readings[i].value, 1e-9) << c.line;
        }
    }
}

TEST(OrTransceiver, TheSensorListHoldsAtMostAHundredSensors) {
    for (int sensors : {100, 101}) {
        ClearBufferedMessages();
        SiteTables tables;
        for (int i = 1; i <= sensors; ++i) {
            SensorRecord sensor{};
            sensor.code = i;
            sensor.serial = 5000 + i;
            tables.Put(sensor);
        }
        TransceiverFirmware none;
        DeviceRig rig;
        OrTransceiver& transceiver = rig.MountChild(std::make_unique<OrTransceiver>(&none), Config());
        // Starting without firmware has already left a message, which would spoil the count at the
        // end.
        ClearBufferedMessages();
        transceiver.RequestSensorList();
        rig.Advance(3000);
        const std::string sent = rig.TakeSent();
        EXPECT_TRUE(sent.starts_with("<CLEAR><ADD 5001><ADD 5002>")) << sensors;
        // The list ends with sensor 5100 in both runs: the 101st is left out and reported by one
        // message.
        EXPECT_TRUE(sent.ends_with("<ADD 5100><COMMIT>")) << sensors;
        EXPECT_EQ(BufferedMessageCount(), sensors > 100 ? 1u : 0u) << sensors;
    }
}

}  // namespace
