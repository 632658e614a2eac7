/*
 * Passes hand-built payloads to the handlers for pings and hardware reports, then checks the
 * values they keep and the messages they send. Handle takes the place of the link, and the
 * fixture's router collects outgoing messages without delivering them, so an answer sets off
 * nothing further. Ping counts, collected replies and the description callback are process-wide,
 * which is why the fixture clears them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/settings/terminal_identity.h"
#include "net/hardware/network_tools.h"
#include "net/messages/net_message.h"

namespace {

// Handles one message from source as this terminal's deferred pass does; what it sends is caught.
class NetworkMessagesTest : public ::testing::Test {
  protected:
    NetworkMessagesTest() {
        RegisterNetworkToolHandlers();
        SetNetMessageRouter([this](const NetMessagePtr& message) { sent.push_back(message); });
        ClearHardwareReplies();
        saved_ = ThisTerminal.number;
    }
    ~NetworkMessagesTest() override {
        SetNetMessageRouter(nullptr);
        SetHardwareDescription(nullptr);
        SetPingCounts({0, 0});
        ClearHardwareReplies();
        ThisTerminal.number = saved_;
    }
    void Handle(int source, std::vector<uint8_t> payload) {
        auto message = std::make_shared<NetMessage>();
        message->source = static_cast<int16_t>(source);
        message->destination = static_cast<int16_t>(ThisTerminal.number);
        message->payload = std::move(payload);
        ASSERT_TRUE(DispatchNetMessage(true, message));
    }
    static std::vector<uint8_t> Reply(int terminal, const std::string& text) {
        // Code 43, three filler bytes, the terminal as a 32-bit number with its low byte first,
        // then the text and four zero bytes.
        std::vector<uint8_t> payload = {43, 0, 0, 0, static_cast<uint8_t>(terminal), 0, 0, 0};
        for (char c : text) payload.push_back(static_cast<uint8_t>(c));
        for (int i = 0; i < 4; ++i) payload.push_back(0);
        return payload;
    }

    std::vector<NetMessagePtr> sent;
    int saved_;
};

TEST_F(NetworkMessagesTest, APingIsAnsweredAndEachAcknowledgementSendsTheNextWhilePingsRemain) {
    Handle(3, {62});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->destination, 3);
    EXPECT_EQ(sent[0]->payload, std::vector<uint8_t>{63});

    SetPingCounts({2, 0});
    // With two pings to send, the first two acknowledgements each send one and lower to_send to 0;
    // the third is only counted.
    for (int i = 0; i < 3; ++i) Handle(3, {63});
    EXPECT_EQ(CurrentPingCounts().acknowledged, 3);
    EXPECT_EQ(CurrentPingCounts().to_send, 0);
    EXPECT_EQ(sent.size(), 3u);  // the answer above and two further pings
    EXPECT_EQ(sent.back()->payload, std::vector<uint8_t>{62});
}

TEST_F(NetworkMessagesTest, TheHardwareReplyCarriesTheTerminalAndItsLines) {
    ThisTerminal.number = 2;
    SetHardwareDescription([] { return std::vector<String>{"CPU x", "RAM 4 GB"}; });
    Handle(1, {42});
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& payload = sent[0]->payload;
    std::string text = "CPU x\r\nRAM 4 GB";
    // Eight bytes of header in front of the text and four zero bytes behind it.
    ASSERT_EQ(payload.size(), text.size() + 12);
    EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + 8),
              (std::vector<uint8_t>{43, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(std::string(payload.begin() + 8, payload.begin() + 8 + static_cast<long>(text.size())), text);
    EXPECT_EQ(payload[8 + text.size()], 0);
}

TEST_F(NetworkMessagesTest, RepliesAreKeptInTerminalOrderAndShortOnesDropped) {
    Handle(3, Reply(3, "third"));
    Handle(1, Reply(1, "master\r\nline"));
    // Three bytes end before the terminal number, so this one is dropped. The complete replies
    // arrive as 3, 1, 2 and are listed as 1, 2, 3.
    Handle(2, {43, 0, 0});
    Handle(2, Reply(2, std::string(3, 'x')));
    std::vector<std::pair<int, String>> replies = HardwareReplies();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], std::pair(1, String("master\r\nline")));
    EXPECT_EQ(replies[1].first, 2);
    EXPECT_EQ(replies[2], std::pair(3, String("third")));
}

}  // namespace
