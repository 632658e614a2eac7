// Both framings of the API server, the reply envelope and the bounds on what a client may send.
#include <cstring>

#include "oserver_fixture.h"

namespace {

std::string Word(uint32_t word) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(word >> (8 * i));
    return bytes;
}

std::string OpeningBlock() { return Word(kOServerOpeningMagic) + std::string(28, '\0'); }

std::string Frame(const XmlNode& tree) {
    String body = tree.ToString(XmlForm::Bml);
    return Word(kOServerFrameMagic) + Word(static_cast<uint32_t>(body.Length())) + std::string(body.View());
}

XmlNode Request(int object, const char* method) {
    XmlNode request("msg");
    XmlNode* data = request.AddElement("data");
    data->AddInt("object", object);
    data->AddText("method", method);
    return request;
}

// The frames a binary client received, each parsed.
std::vector<XmlNode> Frames(const std::string& bytes) {
    std::vector<XmlNode> frames;
    size_t at = 0;
    while (at + 8 <= bytes.size()) {
        uint32_t magic, length;
        std::memcpy(&magic, bytes.data() + at, 4);
        std::memcpy(&length, bytes.data() + at + 4, 4);
        EXPECT_EQ(magic, kOServerFrameMagic);
        std::optional<XmlNode> tree = XmlNode::Parse(std::string_view(bytes).substr(at + 8, length));
        EXPECT_TRUE(tree.has_value());
        if (tree) frames.push_back(std::move(*tree));
        at += 8 + length;
    }
    EXPECT_EQ(at, bytes.size());
    return frames;
}

using OServerFraming = OServerFixture;

TEST_F(OServerFraming, TextRequestsAreAnsweredInOrderAndOnlyWhenTheirEndByteArrives) {
    Peer& peer = Connect();
    std::string pair = Call(0, "GetVersion") + Call(0, "Nothing");
    ASSERT_TRUE(Feed(peer, pair));
    std::vector<XmlNode> replies = TextReplies(peer);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].GetInt("data.status", 9), 0);
    EXPECT_EQ(replies[0].GetInt("data.result", 0), kOServerVersion);
    EXPECT_EQ(replies[1].GetText("data.result", ""), String("Object doesn't support method"));
    EXPECT_EQ(peer.client->mode, OServerMode::Text);

    // Split over three segments, the end byte last: one answer, after the last.
    std::string one = Call(0, "GetVersion");
    ASSERT_TRUE(Feed(peer, one.substr(0, 3)));
    ASSERT_TRUE(Feed(peer, one.substr(3, one.size() - 4)));
    EXPECT_TRUE(TextReplies(peer).empty());
    ASSERT_TRUE(Feed(peer, one.substr(one.size() - 1)));
    EXPECT_EQ(TextReplies(peer).size(), 1u);

    // XML in the same place is read as well.
    ASSERT_TRUE(Feed(peer, std::string(XmlHeaderText()) +
                               "<msg><data><object>0</object><method>GetVersion</method></data></msg>\x03"));
    replies = TextReplies(peer);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].GetInt("data.result", 0), kOServerVersion);
}

TEST_F(OServerFraming, BinaryClientsWaitForTheWholeOpeningBlockAndResynchroniseOnTheMagicWord) {
    Peer& peer = Connect();
    std::string opening = OpeningBlock();
    opening[20] = 'k';  // kept, not read
    ASSERT_TRUE(Feed(peer, opening.substr(0, 20)));
    EXPECT_EQ(peer.client->mode, OServerMode::Undecided);
    std::string frame = Frame(Request(0, "GetVersion"));
    // The rest of the block, garbage, a frame, garbage and a frame whose magic word is cut in two.
    std::string stream = opening.substr(20) + "noise" + frame + "xy" + frame;
    size_t cut = stream.size() - frame.size() + 2;
    ASSERT_TRUE(Feed(peer, stream.substr(0, cut)));
    EXPECT_EQ(peer.client->mode, OServerMode::Binary);
    EXPECT_EQ(peer.client->opening_block[20], 'k');
    ASSERT_EQ(Frames(Written(peer)).size(), 1u);
    ASSERT_TRUE(Feed(peer, stream.substr(cut)));
    std::vector<XmlNode> frames = Frames(Written(peer));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].GetInt("data.result", 0), kOServerVersion);
}

TEST_F(OServerFraming, TheEnvelopeEchoesHeaderAndCommandAndAVoidRequestGetsNothing) {
    struct Case {
        const char* header_from;  // "" for a header without "from", null for no header
        const char* command_id;   // "" for a command without "id", null for no command
        const char* to;           // expected header.to, null for no header
        const char* id;           // expected command.id, null for no command
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr}, {"tactilo", nullptr, "tactilo", nullptr},
        {"", nullptr, "anonymous", nullptr},  {nullptr, "42", nullptr, "42"},
        {nullptr, "", nullptr, "id"},
    };
    Peer& peer = Connect();
    for (const Case& c : cases) {
        XmlNode request = Request(0, "GetVersion");
        if (c.header_from) {
            XmlNode* header = request.InsertElement("header", 0);
            if (*c.header_from) header->AddText("from", c.header_from);
        }
        if (c.command_id) {
            XmlNode* command = request.AddElement("command");
            if (*c.command_id) command->AddText("id", c.command_id);
        }
        ASSERT_TRUE(Feed(peer, std::string(request.ToString(XmlForm::Compact).View()) + '\x03'));
        std::vector<XmlNode> replies = TextReplies(peer);
        ASSERT_EQ(replies.size(), 1u);
        const XmlNode& reply = replies[0];
        EXPECT_EQ(reply.Find("header") != nullptr, c.to != nullptr);
        if (c.to) {
            EXPECT_EQ(reply.GetText("header.from", ""), String("oserver"));
            EXPECT_EQ(reply.GetText("header.to", ""), String(c.to));
        }
        EXPECT_EQ(reply.Find("command") != nullptr, c.id != nullptr);
        if (c.id) {
            EXPECT_EQ(reply.GetText("command.name", ""), String("smlpc"));
            EXPECT_EQ(reply.GetInt("command.reply", 0), 1);
            EXPECT_EQ(reply.GetText("command.id", ""), String(c.id));
        }
        EXPECT_EQ(reply.GetInt("data.result", 0), kOServerVersion);
    }
    // Void: run, but no answer, also when it fails.
    for (const char* method : {"CreateObject", "Nothing"}) {
        XmlNode request = Request(0, method);
        XmlNode* data = request.Find("data");
        data->AddInt("void", 1);
        XmlNode* pars = data->AddElement("pars");
        pars->AddText("p", "OBitmap");
        pars->AddText("p", "0");
        ASSERT_TRUE(Feed(peer, std::string(request.ToString(XmlForm::Compact).View()) + '\x03'));
    }
    EXPECT_TRUE(Written(peer).empty());
    EXPECT_EQ(OServerObjects().size(), 1u);
}

TEST_F(OServerFraming, AMessageThatDoesNotParseIsLoggedNotShownAndTheConnectionStays) {
    Peer& peer = Connect();
    ClearBufferedMessages();
    const uint64_t errors = QueuedErrorCount();
    std::string deep;
    for (int i = 0; i <= XmlNode::kMaxDepth + 10; ++i) deep += "<+a>\r\n";
    ASSERT_TRUE(Feed(peer, "not a tree\x03" + deep + "\x03"));
    EXPECT_TRUE(Written(peer).empty());
    // The client's fault is reported, to the log, and no box waits on the till for it.
    EXPECT_GE(QueuedErrorCount(), errors + 2);
    EXPECT_EQ(BufferedMessageCount(), 0u);
    EXPECT_EQ(Ask(peer, 0, "GetVersion").first, 0);
}

TEST_F(OServerFraming, MessagesAboveTheBoundEndTheConnection) {
    // A frame header announcing more than the bound, or a negative length.
    for (uint32_t length : {static_cast<uint32_t>(kOServerMaxMessageBytes) + 1, 0x80000000u}) {
        Peer& peer = Connect();
        EXPECT_FALSE(Feed(peer, OpeningBlock() + Word(kOServerFrameMagic) + Word(length)));
        EXPECT_TRUE(OServerClients().empty());
    }
    // Exactly the bound is still a frame being received.
    Peer& patient = Connect();
    EXPECT_TRUE(Feed(patient, OpeningBlock() + Word(kOServerFrameMagic) + Word(kOServerMaxMessageBytes)));
    OServerDisconnect(*patient.client);

    // Text without an end byte, growing past the bound.
    Peer& text = Connect();
    std::string megabyte(1 << 20, 'a');
    megabyte[0] = '<';
    bool open = true;
    for (int i = 0; i <= 64 && open; ++i) open = Feed(text, megabyte);
    EXPECT_FALSE(open);
    EXPECT_TRUE(OServerClients().empty());
}

}  // namespace
