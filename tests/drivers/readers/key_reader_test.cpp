#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "drivers/readers/ibutton_reader.h"
#include "drivers/readers/led_id_reader.h"
#include "drivers/readers/mifare_rfid_reader.h"
#include "drivers/readers/stream_readers.h"
#include "drivers/readers/strong_rfid_reader.h"
#include "support/device_rig.h"
#include "support/log_capture.h"
#include "ui/input/card_data.h"

namespace {

class KeyReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearCardData();
        saved_filtering_ = CardInputFiltering;
        CardInputFiltering = false;
    }
    void TearDown() override {
        ClearCardData();
        CardInputFiltering = saved_filtering_;
    }
    static DeviceConfig Config(const char* type) {
        DeviceConfig config(type);
        config.SetString("DEV_ID", std::string("0x") + type);
        return config;
    }
    // The read delivered since the last call, as "type:text" ("" for none).
    static std::string Delivered() {
        if (!CardDataPending()) return "";
        std::string read = std::to_string(CardData().type) + ":" + std::string(CardDataText().View());
        ClearCardData();
        return read;
    }
    // zlib's CRC-32 of the key text, folded as the reader folds it.
    static std::string KeyCardNumber(const std::string& key) {
        uint32_t c = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(key.data()), key.size()));
        return std::to_string((c ^ (c >> 30)) & 0x3FFFFFFF);
    }

    bool saved_filtering_ = true;
};

TEST_F(KeyReaderTest, IButtonKeysBecomeCardNumbersThroughTheirCrc) {
    const std::string long_key(40, 'A');
    struct Case {
        const char* bytes;
        std::string delivered;
    } cases[] = {
        {"|0123456789ABCDEF'", "32:" + KeyCardNumber("0123456789ABCDEF")},
        {"||0000000012FA3C01'", "32:" + KeyCardNumber("0000000012FA3C01")},
        {"|0123abcd'", ""},  // lower case is no key digit: the read is dropped
        {"0123'", ""},       // no start
        {"|'", ""},
    };
    for (const Case& c : cases) {
        DeviceRig rig;
        rig.MountChild(std::make_unique<IButtonReader>(), Config("02030002"));
        rig.Answer(c.bytes);
        rig.Poll(40);
        EXPECT_EQ(Delivered(), c.delivered) << c.bytes;
    }
    // A key text longer than 32 digits is cut before the CRC.
    DeviceRig rig;
    rig.MountChild(std::make_unique<IButtonReader>(), Config("02030002"));
    rig.Answer("|" + long_key + "'");
    rig.Poll(50);
    EXPECT_EQ(Delivered(), "32:" + KeyCardNumber(long_key.substr(0, 32)));
}

TEST_F(KeyReaderTest, IButtonKeyRemovalClearsTheReadAndAnInactiveScreenStopsReading) {
    DeviceRig rig;
    rig.MountChild(std::make_unique<IButtonReader>(), Config("02030002"));
    rig.Answer("|12AB'");
    rig.Poll(10);
    EXPECT_TRUE(CardDataPending());
    rig.Answer("'");
    rig.Poll(2);
    EXPECT_FALSE(CardDataPending());

    const uint8_t inactive[] = {200}, active[] = {201};
    (void)rig.Driver().Control(inactive);
    rig.Answer("|12AB'");
    rig.Poll(10);
    EXPECT_FALSE(CardDataPending());
    EXPECT_TRUE(rig.PeerControls().empty());
    (void)rig.Driver().Control(active);
    rig.Poll(10);
    EXPECT_EQ(Delivered(), "32:" + KeyCardNumber("12AB"));
}

TEST_F(KeyReaderTest, LedIdFramesWithAGoodCheckGiveTheKeyNumber) {
    struct Case {
        const char* bytes;
        const char* delivered;
    } cases[] = {
        {"#000420?", "2:42"},                      // weighted check (3x0 + 0 + 3x0 + 4 + 3x2) mod 10
        {"#123451?", "2:12345"},                   // the check byte the exclusive-or of the digit characters
        {"#000421?", ""},        {"#00042?", ""},  // too short
        {"x#000420?", "2:42"},  // a stray byte before the start is consumed while the variant is unknown
    };
    for (const Case& c : cases) {
        DeviceRig rig;
        rig.MountChild(std::make_unique<LedIdReader>(), Config("02030001"));
        rig.Answer(c.bytes);
        rig.Poll(3);
        EXPECT_EQ(Delivered(), c.delivered) << c.bytes;
    }
}

TEST_F(KeyReaderTest, LedIdLearnsItsVariantAndPulsesItsLines) {
    const std::vector<uint8_t> dtr_on{2, 1}, rts_on{3, 1}, dtr_off{2, 0}, rts_off{3, 0};
    {
        DeviceRig rig;
        auto& reader = rig.MountChild(std::make_unique<LedIdReader>(), Config("02030001"));
        EXPECT_EQ(rig.PeerControls(), (std::vector<std::vector<uint8_t>>{dtr_on, rts_on}));
        rig.Advance(110);
        EXPECT_EQ(rig.PeerControls().size(), 4u);
        EXPECT_EQ(rig.PeerControls()[2], dtr_off);
        rig.Answer("USB");
        rig.Poll();
        EXPECT_EQ(reader.GetVariant(), LedIdReader::Variant::Usb);
        rig.Answer("U000420?");
        rig.Poll();
        EXPECT_EQ(Delivered(), "2:42");
    }
    {
        DeviceRig rig;
        auto& reader = rig.MountChild(std::make_unique<LedIdReader>(), Config("02030001"));
        rig.Advance(5100);
        EXPECT_EQ(reader.GetVariant(), LedIdReader::Variant::Serial);
        EXPECT_EQ(rig.PeerControls().back(), rts_on);
        // The serial variant answers a byte that starts no frame with FD.
        EXPECT_TRUE(rig.Play({{"", "55"}, {"fd", "23 30 30 30 34 32 30 3f"}}));
        rig.Poll();
        EXPECT_EQ(Delivered(), "2:42");
    }
    // Without a port the reader is unavailable.
    LedIdReader alone;
    alone.Establish(0x02030001, nullptr, 0x02030001, 0, 1);
    alone.Init();
    EXPECT_EQ(alone.status, kDeviceUnavailable);
}

TEST_F(KeyReaderTest, StrongRfidAsksItsBoardAndTakesEachNewAnswerOnce) {
    // Sum of "999zz" 0x019F, one nibble a character from '0'.
    EXPECT_EQ(RigHex(StrongRfidReader::BuildCommand(1999, "zz")), "013939397a7a3031393f0d");
    const std::string request = RigHex(StrongRfidReader::BuildCommand(7, "V9"));
    const std::string acknowledge = RigHex(StrongRfidReader::BuildCommand(7, "]1"));

    DeviceRig rig;
    DeviceConfig config = Config("02040001");
    config.SetInt("BOARDID", 7);
    rig.MountChild(std::make_unique<StrongRfidReader>(), config);
    EXPECT_EQ(RigHex(rig.TakeSent()), "");
    rig.Advance(300);
    EXPECT_EQ(RigHex(rig.TakeSent()), request);

    struct Step {
        std::string answer;
        std::string sent;
        std::string delivered;
    } steps[] = {
        {"\x05\x01"
         "007V2 1234567890xxxx\r",
         acknowledge, "4:1234567890"},
        {"\x01"
         "007V2 1234567890xxxx\r",
         "", ""},  // the same answer again
        {"\x01"
         "007V2 a 87654321xxxx\r",
         acknowledge, "4:87654321"},
        {"\x01"
         "007V2\r",
         acknowledge, ""},  // new, without an identifier
        {"\x01"
         "007V3 1234567890xxxx\r",
         "", ""},
        {"\x01" + std::string(140, '9') + "\r", "", ""},  // too long: dropped
    };
    for (const Step& step : steps) {
        rig.Answer(step.answer);
        rig.Poll();
        EXPECT_EQ(RigHex(rig.TakeSent()), step.sent) << step.answer;
        EXPECT_EQ(Delivered(), step.delivered) << step.answer;
    }
}

// One cycle with a card held on the reader and then taken away: delivered once.
TEST_F(KeyReaderTest, MifareDeliversAHeldCardOnceUntilItHasGone) {
    DeviceRig rig;
    DeviceConfig config = Config("02040002");
    config.SetInt("BUZZER", 1);
    rig.MountChild(std::make_unique<MifareRfidReader>(), config);
    // The serial number 04 03 02 01 is 0x01020304 little-endian.
    const Exchange card_cycle[] = {
        {"23", "45"},
        {"ab 00 ab", "67"},
        {"89", "10 04 04 03 02 01 10"},
    };
    EXPECT_TRUE(rig.Play(card_cycle));
    rig.Poll(2);
    EXPECT_EQ(Delivered(), "4:16909060");
    // Confirmed with a beep the first time, then waiting again.
    EXPECT_TRUE(rig.Play({{"23", "45"}, {"7a 01 05 7e", "67"}, {"89", ""}}));
    EXPECT_TRUE(rig.Play(card_cycle));
    rig.Poll(2);
    EXPECT_EQ(Delivered(), "");
    EXPECT_TRUE(rig.Play({{"23", "45"}, {"7a 01 01 7a", "67"}, {"89", ""}}));
    // A bad check is no answer: after 22 ticks the card counts as not answering.
    EXPECT_TRUE(rig.Play({{"23", "45"}, {"ab 00 ab", "67"}, {"89", "10 04 04 03 02 01 11"}}));
    rig.Advance(300);
    EXPECT_EQ(Delivered(), "");
}

// Neither a bar code nor a key's card number appears in any log, at any level.
TEST_F(KeyReaderTest, ReadValuesAreNeverLogged) {
    LogCapture log(5);
    {
        DeviceRig rig;
        DeviceConfig config = Config("02020001");
        ReaderDevice::WriteDefaults(config);
        rig.MountChild(std::make_unique<StreamReader>(kCardBarCode), config);
        rig.Answer("97153\n");
        rig.Poll(2);
        EXPECT_EQ(Delivered(), "8:97153");
    }
    std::string card;
    {
        DeviceRig rig;
        rig.MountChild(std::make_unique<IButtonReader>(), Config("02030002"));
        rig.Answer("|0000000012FA3C01'");
        rig.Poll(30);
        card = Delivered();
    }
    {
        DeviceRig rig;
        rig.MountChild(std::make_unique<LedIdReader>(), Config("02030001"));
        rig.Answer("#864200?");
        rig.Poll(2);
    }
    const std::string out = log.Finish();
    ASSERT_FALSE(card.empty());
    EXPECT_EQ(out.find("97153"), std::string::npos) << out;
    EXPECT_EQ(out.find(card.substr(3)), std::string::npos) << out;
    EXPECT_EQ(out.find("12FA3C01"), std::string::npos) << out;
    EXPECT_EQ(out.find("86420"), std::string::npos) << out;
    EXPECT_NE(out.find("card read: 5 characters"), std::string::npos) << out;
}

}  // namespace
