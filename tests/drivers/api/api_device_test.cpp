#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/api/api_device.h"
#include "foundation/messages/message_queue.h"
#include "foundation/trees/xml_node.h"
#include "support/device_rig.h"
#include "support/log_capture.h"

namespace {

class ApiDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearBufferedMessages();
        DeviceConfig config("0A010001");
        config.SetString("DEV_ID", "0x0A010001");
        device = &rig.MountChild(std::make_unique<ApiDevice>(), config);
    }
    void TearDown() override { ClearBufferedMessages(); }

    static XmlNode Document(std::string_view text) {
        std::optional<XmlNode> document = XmlNode::Parse(text);
        EXPECT_TRUE(document) << text;
        return document ? std::move(*document) : XmlNode(String("msg"));
    }
    std::vector<std::string> Warnings() {
        std::vector<std::string> texts;
        while (auto message = TakeBufferedMessage())
            if (message->kind == BufferedMessage::Kind::Warning) texts.emplace_back(message->text.View());
        return texts;
    }

    DeviceRig rig;
    ApiDevice* device = nullptr;
};

constexpr std::string_view kShow =
    "<+msg><+header><to>orts<><><+command><name>showmessage<><id>4<><>"
    "<+data><text>Table 12 wants the bill<><><>\x03";

TEST_F(ApiDeviceTest, ReceivedDocumentsAreHandledOneByOneAtTheirEnd) {
    // In pieces: nothing until the end byte.
    rig.Answer(kShow.substr(0, 40));
    rig.Poll();
    EXPECT_TRUE(Warnings().empty());
    rig.Answer(kShow.substr(40));
    rig.Poll();
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Table 12 wants the bill"});
    // Two in one read; a broken one and an unknown command between them change nothing.
    rig.Answer(std::string(kShow) + "<+msg><broken\x03" +
               "<+msg><+command><name>DANCE<><><+data><text>no<><><>\x03" + std::string(kShow));
    rig.Poll();
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"Table 12 wants the bill", "Table 12 wants the bill"}));
    EXPECT_TRUE(rig.TakeSent().empty());
}

TEST_F(ApiDeviceTest, AnswersCompleteTheirPendingRequestAndOldOnesAgeOut) {
    std::vector<std::string> answered;
    auto note = [&](const char* who) { return [&, who](const XmlNode& reply) { answered.push_back(who); }; };
    const XmlNode first = Document("<+msg><+command><name>EPAY<><id>7<><><>");
    const XmlNode second = Document("<+msg><+command><name>EPAY<><id>8<><><>");
    const XmlNode unknown = Document("<+msg><+command><name>DANCE<><id>7<><><>");
    device->HandleCommand(first, true, note("seven"));
    EXPECT_EQ(RigHex(rig.TakeSent()).substr(0, 2), "3c");  // sent at once, '<'
    device->HandleCommand(unknown, true, note("unknown"));
    device->SendRequest(second, true, note("eight"));
    EXPECT_EQ(device->PendingCount(), 2u);

    // An answer for nobody, then the answer to 7 (any case); the entry of 8 is younger than 10 minutes.
    rig.Answer(
        "<+msg><+command><name>epay<><id>9<><reply>1<><><>\x03"
        "<+msg><+command><name>epay<><id>7<><reply>1<><><>\x03");
    rig.Poll();
    EXPECT_EQ(answered, std::vector<std::string>{"seven"});
    EXPECT_EQ(device->PendingCount(), 1u);

    // A cancelled request is never answered; one of an unknown name cannot be cancelled.
    EXPECT_EQ(device->CancelCommand("Epay", 8), 0);
    EXPECT_EQ(device->CancelCommand("DANCE", 8), -1);
    EXPECT_EQ(device->PendingCount(), 0u);

    device->SendRequest(second, true, note("late"));
    rig.clock.AdvanceMs(11 * 60 * 1000);
    rig.Answer(
        "<+msg><+command><name>SHOWMESSAGE<><id>1<><reply>1<><>"
        "<+data><text>hi<><><>\x03");
    rig.Poll();
    EXPECT_EQ(device->PendingCount(), 0u);
    EXPECT_EQ(answered, std::vector<std::string>{"seven"});
    EXPECT_EQ(Warnings(), std::vector<std::string>{"hi"});
}

TEST_F(ApiDeviceTest, SentDocumentsAreCompactTextEndedByTheEndByte) {
    const std::string document = "<+msg><+command><name>QUERY<><id>3<><><>";
    std::string message(8, '\0');
    message[4] = static_cast<char>(document.size());
    message += document;
    EXPECT_EQ(rig.Driver().Control(
                  std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(message.data()), message.size())),
              0);
    const std::string sent = rig.TakeSent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), '\x03');
    EXPECT_EQ(Document(sent.substr(0, sent.size() - 1)).GetInt("command.id", 0), 3);
    // A length past the bytes, another kind or a short message is dropped.
    message[4] = static_cast<char>(document.size() + 1);
    EXPECT_EQ(rig.Driver().Control(
                  std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(message.data()), message.size())),
              0);
    const uint8_t other[] = {1, 0, 0, 0, 0, 0, 0, 0}, cut[] = {0, 0, 0};
    (void)rig.Driver().Control(other);
    (void)rig.Driver().Control(cut);
    EXPECT_TRUE(rig.TakeSent().empty());
}

TEST_F(ApiDeviceTest, ADocumentWithoutItsEndPastTheBoundIsDroppedAndLogged) {
    LogCapture log(1);
    rig.Answer("<+msg><+data><text>" + std::string(ApiDevice::kMaxDocument, 'x'));
    rig.Poll();
    rig.Answer("<><><>\x03");
    rig.Poll();
    EXPECT_TRUE(Warnings().empty());
    // Reading goes on with the next document.
    rig.Answer(kShow);
    rig.Poll();
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Table 12 wants the bill"});
    EXPECT_NE(log.Finish().find("a document of more than 1000000 bytes without its end was dropped"),
              std::string::npos);
}

}  // namespace
