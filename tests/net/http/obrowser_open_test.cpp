#include "net/http/obrowser_open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/settings/terminal_identity.h"
#include "foundation/trees/xml_node.h"
#include "net/messages/net_message.h"

namespace {

XmlNode Call(const std::string& params) {
    const std::string text =
        "<?xml version=\"1.0\"?><methodCall><methodName>Obrowser.Open</methodName><params>" + params +
        "</params></methodCall>";
    return std::move(*XmlNode::Parse(text));
}

std::string StringParam(const std::string& text) {
    return "<param><value><string>" + text + "</string></value></param>";
}

TEST(ObrowserOpen, TheAddressGoesAsItIsToTheTerminalAskedAndALeadingDashIsRefused) {
    std::vector<NetMessagePtr> sent;
    SetNetMessageRouter([&](const NetMessagePtr& message) { sent.push_back(message); });
    struct Case {
        std::string params;
        int answer;
        int destination;  // of the message sent, when one is
    } cases[] = {
        {StringParam("https://site/a b?q=&quot;x&quot;&amp;y=$(id)"), 1, ThisTerminal.number},
        {StringParam("http://x") + "<param><value><i4>5</i4></value></param>", 1, 5},
        {StringParam("-o/tmp/x"), 0, 0},
        {StringParam("--proxy=evil"), 0, 0},
        {StringParam(""), 0, 0},
        {"", 0, 0},
        {"<param><value><i4>7</i4></value></param>", 0, 0},
        {StringParam("http://x") + "<param><value><i4>0</i4></value></param>", 0, 0},
        {StringParam("http://x") + "<param><value><i4>-1</i4></value></param>", 0, 0},
    };
    for (const Case& c : cases) {
        sent.clear();
        XmlNode response(String("methodResponse"));
        ObrowserOpenMethod(Call(c.params), response, 0);
        EXPECT_EQ(response.GetInt("params.param.value.int", -1), c.answer) << c.params;
        ASSERT_EQ(sent.size(), c.answer == 1 ? 1u : 0u) << c.params;
        if (c.answer == 1) {
            EXPECT_EQ(sent[0]->destination, c.destination);
        }
    }
    SetNetMessageRouter(nullptr);

    XmlNode response(String("methodResponse"));
    SetNetMessageRouter([&](const NetMessagePtr& message) { sent.push_back(message); });
    ObrowserOpenMethod(Call(StringParam("https://site/a b?q=&quot;x&quot;")), response, 0);
    SetNetMessageRouter(nullptr);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(DecodeObrowserOpen(sent[0]->payload), String("https://site/a b?q=\"x\""));
    EXPECT_EQ(sent[0]->payload[0], static_cast<uint8_t>(NetCode::ObrowserOpen));
}

TEST(ObrowserOpen, MessagesFromOtherTerminalsAreCheckedAlike) {
    auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    EXPECT_EQ(DecodeObrowserOpen(bytes(std::string("R\0\0\0http://a\0junk", 17))), String("http://a"));
    // Without a terminating zero the address ends with the message.
    EXPECT_EQ(DecodeObrowserOpen(bytes(std::string("R\0\0\0http://a", 12))), String("http://a"));
    EXPECT_FALSE(DecodeObrowserOpen(bytes(std::string("R\0\0", 3))));
    EXPECT_FALSE(DecodeObrowserOpen(bytes(std::string("R\0\0\0\0", 5))));
    EXPECT_FALSE(DecodeObrowserOpen(bytes(std::string("R\0\0\0-c\0", 7))));
    EXPECT_EQ(EncodeObrowserOpen(String("u")), bytes(std::string("R\0\0\0u\0", 6)));
}

}  // namespace
