#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/framework/device_registry.h"
#include "drivers/readers/stream_readers.h"
#include "foundation/log/log.h"
#include "support/device_rig.h"
#include "support/log_capture.h"
#include "ui/input/card_data.h"

namespace {

class StreamReaderTest : public ::testing::Test {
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

    // A bar code reader with the defaults of a new one and then the given settings.
    DeviceConfig Config(std::initializer_list<std::pair<const char*, const char*>> settings = {}) {
        DeviceConfig config("02020001");
        config.SetString("DEV_ID", "0x02020001");
        ReaderDevice::WriteDefaults(config);
        for (const auto& [key, value] : settings) config.SetString(key, value);
        return config;
    }
    // What the reader delivered since the last call ("" for nothing).
    std::string Delivered() {
        std::string text = CardDataPending() ? std::string(CardDataText().View()) : std::string();
        ClearCardData();
        return text;
    }

    bool saved_filtering_ = true;
};

TEST_F(StreamReaderTest, CollectsACodeByPrefixTerminatorFilterAndSilence) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> settings;
        std::string bytes;
        std::string delivered;      // at once, before any silence
        std::string after_silence;  // after 300 ms without bytes
    } cases[] = {
        {"digits only, line feed ends", {}, "12a34\n", "1234", ""},
        {"CR LF ends and is dropped", {{"NUMERIC", "0"}, {"TERMSTR", "\\x0D\\x0A"}}, "AB12\r\n", "AB12", ""},
        {"letters r and n are taken literally",
         {{"NUMERIC", "0"}, {"TERMSTR", "\\r\\n"}, {"TIMEOUT", "0"}},
         "AB\r\nCD\\r\\n",
         "AB\r\nCD",
         ""},
        {"what precedes the prefix is dropped",
         {{"NUMERIC", "0"}, {"PREFIX", ";"}, {"TERMSTR", "?"}},
         "%B;123=45?",
         "123=45",
         ""},
        {"a code without its prefix is refused", {{"PREFIX", "\\x3B"}}, "12345\n", "", ""},
        {"a burst ends with 200 ms of silence", {}, "987", "", "987"},
        {"no terminator and no time-out: never ends", {{"TERMSTR", ""}, {"TIMEOUT", "0"}}, "555\n", "", ""},
        {"the terminator alone is no code", {}, "\n\n", "", ""},
    };
    for (const Case& c : cases) {
        DeviceRig rig;
        rig.MountChild(std::make_unique<StreamReader>(kCardBarCode), Config(c.settings));
        rig.Answer(c.bytes);
        rig.Poll(2);
        EXPECT_EQ(Delivered(), c.delivered) << c.name;
        rig.Advance(300);
        EXPECT_EQ(Delivered(), c.after_silence) << c.name;
        EXPECT_TRUE(rig.TakeSent().empty()) << c.name;
    }
}

TEST_F(StreamReaderTest, DeliversOneCodePerTerminatorAsItsCardType) {
    DeviceRig rig;
    rig.MountChild(std::make_unique<StreamReader>(kCardMagnetic), Config());
    rig.Answer("11\n22\n");
    rig.Poll();
    EXPECT_EQ(Delivered(), "11");
    rig.Poll();
    EXPECT_TRUE(CardDataPending());
    EXPECT_TRUE(CardDataIs(kCardMagnetic));
    EXPECT_EQ(Delivered(), "22");
}

TEST_F(StreamReaderTest, AnOverlongCodeRestartsTheBuffer) {
    DeviceRig rig;
    rig.MountChild(std::make_unique<StreamReader>(kCardBarCode), Config({{"TIMEOUT", "0"}}));
    rig.Answer(std::string(5000, '7') + "\n");
    rig.Poll(3);
    // The 4304th digit restarted the buffer; what came after it is the code.
    EXPECT_EQ(Delivered(), std::string(5000 - 4304, '7'));
}

TEST_F(StreamReaderTest, ACodeMessageIsReadAtOnceAndScreenChangesReachThePort) {
    DeviceRig rig;
    rig.MountChild(std::make_unique<StreamReader>(kCardBarCode), Config({{"TERMSTR", ""}, {"TIMEOUT", "0"}}));
    rig.Answer("99");
    rig.Poll();
    const uint8_t code[] = {1, 4, 0, 0, 0, '4', '2', '4', '2'};
    EXPECT_EQ(rig.Driver().Control(code), 0);
    EXPECT_EQ(Delivered(), "4242");
    // A length beyond the bytes sent takes only what is there; a message shorter than its header none.
    const uint8_t lying[] = {1, 200, 0, 0, 0, '1', '2'};
    EXPECT_EQ(rig.Driver().Control(lying), 0);
    EXPECT_EQ(Delivered(), "12");
    const uint8_t cut[] = {1, 4, 0};
    EXPECT_EQ(rig.Driver().Control(cut), 0);
    EXPECT_EQ(Delivered(), "");

    const uint8_t inactive[] = {200}, active[] = {201};
    (void)rig.Driver().Control(inactive);
    (void)rig.Driver().Control(active);
    ASSERT_EQ(rig.PeerControls().size(), 2u);
    EXPECT_EQ(rig.PeerControls()[0], std::vector<uint8_t>{102});
    EXPECT_EQ(rig.PeerControls()[1], std::vector<uint8_t>{103});
}

TEST_F(StreamReaderTest, ADefaultsWriteKeepsAConfigurationThatHasATimeout) {
    DeviceConfig config("02010001");
    config.SetInt("TIMEOUT", 50);
    config.SetString("TERMSTR", "?");
    ReaderDevice::WriteDefaults(config);
    EXPECT_EQ(config.GetString("TERMSTR"), "?");
    EXPECT_FALSE(config.Has("NUMERIC"));

    EXPECT_EQ(ReaderDevice::CardMode(config), 0);
    config.SetInt("UIDBEVCHK", 1);
    EXPECT_EQ(ReaderDevice::CardMode(config), 2);
    config.SetInt("UIDCHECK", 1);
    EXPECT_EQ(ReaderDevice::CardMode(config), 1);
    config.SetInt("CARD_MODE", 3);
    EXPECT_EQ(ReaderDevice::CardMode(config), 3);
}

// In the access modes nothing reaches the screen as card data, and the access log says why.
TEST_F(StreamReaderTest, RefusedTicketsAndTableCardsAreLoggedAsDeniedAndNotDelivered) {
    LogCapture log(5);
    for (const char* mode : {"1", "3"}) {
        DeviceRig rig;
        rig.MountChild(std::make_unique<StreamReader>(kCardBarCode), Config({{"CARD_MODE", mode}}));
        rig.Answer("123456\n");
        rig.Poll();
        EXPECT_EQ(Delivered(), "") << mode;
    }
    const std::string out = log.Finish();
    EXPECT_NE(out.find("[AUTO] ACCESS_DENIED, code:123456, error_type:5 [DESC] Access denied"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[AUTO] ACCESS_DENIED, code:123456, error_type:-1"), std::string::npos) << out;
    EXPECT_NE(out.find("error type:code has invalid date / session"), std::string::npos) << out;
    EXPECT_NE(out.find("error type:unknown table 123456"), std::string::npos) << out;
}

}  // namespace
