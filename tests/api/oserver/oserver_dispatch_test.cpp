// Matching a request to a row of the method table, reading its parameters, writing its answer, and
// the object table behind the ids.
#include "foundation/scheduler/scheduler.h"
#include "oserver_fixture.h"

namespace {

// A stand-in object of any class, which counts what the table tells it.
struct Probe : OServerObjectBody {
    explicit Probe(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~Probe() override {
        if (destroyed) ++*destroyed;
    }
    const void* Target() const override { return this; }
    void Retire() override { retired = true; }
    void Forget(const OServerObject& gone) override {
        if (gone.body.get() == shown) shown = nullptr;
    }
    int* destroyed;
    bool retired = false;
    const OServerObjectBody* shown = nullptr;  // what this object draws, if anything
};

OServerReply Answer(OServerCall& call) {
    return OServerReply::Text(String::Format("%s %d", call.method.name, call.method.id));
}
OServerReply Started(OServerCall&) { return OServerReply::Text("started"); }
OServerReply Kept(OServerCall& call) {
    call.object->As<Probe>()->shown = call.params.resources[0]->body.get();
    return OServerReply::Done();
}
OServerReply Mirror(OServerCall& call) {
    return OServerReply::Object(call.params.resources[0]->body->Target());
}
OServerReply Sum(OServerCall& call) {
    return OServerReply::Text(String::Format("%d %.2f %s %d", call.params.ints[0], call.params.doubles[0],
                                             call.params.texts[0].CStr(), call.params.blobs[0].Length()));
}

// Two megabytes of text, more than a socket takes in one send.
OServerReply Large(OServerCall&) { return OServerReply::Text(String::Repeat("0123456789abcdef", 1 << 17)); }

constexpr OServerMethod kTestRows[] = {
    {kOServerServer, "Large", "", 'S', 9002, "", Large},
    {kOServerGrob, "SetCaption", "S", 'S', 4106, "caption", Answer},
    {kOServerGrob, "GetCaption", "", 'S', 4105, "", Answer},
    {kOServerLabel, "GetCaption", "", 'S', 5123, "", Answer},
    {kOServerButton, "SetBitmap", "R", 'V', 4617, "bitmap", Kept, "OBitmap"},
    {kOServerWindow, "SetFocusTo", "R", 'R', 7947, "grob", Mirror, "OGrob"},
    {kOServerWindow, "Odd", "VI", 'V', 9001, "", Answer},  // passes the start-up check unread
    {kOServerWindow, "Mixed", "IDSB", 'S', 9000, "i, d, s, b", Sum},
    {kOServerServer, "Query", "SR", 'S', 22, "query, table", Answer, "OTable"},
    {kOServerServer, "Query", "S", 'S', 23, "query", Answer},
    {kOServerServer, "RunExternal", "SSS", 'S', 36, "path, args, dir", Started},
};

class OServerDispatchTest : public OServerFixture {
  protected:
    void SetUp() override {
        OServerFixture::SetUp();
        RegisterOServerMethods(kTestRows);
    }
    OServerObject* Add(Peer& peer, uint16_t type, int id, int* destroyed = nullptr, int persist = 0) {
        return OServerAddObject(type, peer.client->handle, persist, id, std::make_unique<Probe>(destroyed));
    }
};

TEST_F(OServerDispatchTest, RowsAreFoundOnTheClassThenItsParentsByTheExactName) {
    Peer& peer = Connect();
    Add(peer, kOServerButton, 1);
    Add(peer, kOServerLabel, 2);
    EXPECT_EQ(Ask(peer, 1, "SetCaption", {"x"}), std::make_pair(0, std::string("SetCaption 4106")));
    EXPECT_EQ(Ask(peer, 2, "GetCaption"), std::make_pair(0, std::string("GetCaption 5123")));
    EXPECT_EQ(Ask(peer, 1, "GetCaption"), std::make_pair(0, std::string("GetCaption 4105")));
    EXPECT_EQ(Ask(peer, 1, "getcaption"), std::make_pair(-1, std::string("Object doesn't support method")));
    EXPECT_EQ(Ask(peer, 0, "GetVersion"), std::make_pair(0, std::string("325")));

    // Two rows of one name: the parameter count picks the row, else the first row answers.
    Add(peer, kOServerTable, 7);
    EXPECT_EQ(Ask(peer, 0, "Query", {"q", "7"}), std::make_pair(0, std::string("Query 22")));
    EXPECT_EQ(Ask(peer, 0, "Query", {"q"}), std::make_pair(0, std::string("Query 23")));
    EXPECT_EQ(Ask(peer, 0, "Query", {"q", "7", "x"}), std::make_pair(-1, std::string("Too many arguments")));
}

TEST_F(OServerDispatchTest, EveryFaultOfARequestIsAnsweredAndNothingRuns) {
    Peer& peer = Connect();
    Peer& other = Connect();
    ASSERT_EQ(Ask(peer, 0, "CreateObject", {"OBitmap", "0"}), std::make_pair(0, std::string("1")));
    Add(peer, kOServerWindow, 2);
    Add(peer, kOServerButton, 3);
    Add(other, kOServerBitmap, 4);
    Add(peer, 0x77, 5);  // a type without a class
    struct Case {
        std::string request;
        const char* answer;
    };
    auto pars = [](const char* children) {
        return std::string("<+msg>\r\n<+data>\r\n<object>1<>\r\n<method>Plot<>\r\n<+pars>\r\n") + children +
               "<>\r\n<>\r\n<>\r\n\x03";
    };
    const Case cases[] = {
        {"<+msg>\r\n<+data>\r\n<method>GetVersion<>\r\n<>\r\n<>\r\n\x03", "Resource not found (invalid ID)"},
        {Call(9, "Plot", {"1", "2", "3"}), "Resource not found (invalid ID)"},
        {Call(5, "Plot"), "Invalid object type"},
        {Call(1, "Plot", {}, false), "Void arguments to non-void method call"},
        {Call(1, "Plot", {"1", "2"}), "Insuficient arguments"},
        {Call(1, "Plot", {"1", "2", "3", "4"}), "Too many arguments"},
        {pars("<p>1<>\r\n<p>2<>\r\n<+p>\r\n<>\r\n"), "Not a valid integer"},
        // Blit with the source on another connection, a window, or no object at all.
        {Call(1, "Blit", {"0", "0", "4", "0", "0", "1", "1", "0"}), "Invalid resource ID"},
        {Call(1, "Blit", {"0", "0", "2", "0", "0", "1", "1", "0"}), "Invalid resource ID"},
        {Call(1, "Blit", {"0", "0", "x", "0", "0", "1", "1", "0"}), "Invalid resource ID"},
        {Call(3, "SetBitmap", {"2"}), "Invalid resource ID"},
        {Call(2, "SetFocusTo", {"1"}), "Invalid resource ID"},
        {Call(2, "Mixed", {"1", "1e300", "s", "b"}), "Not a valid floating point value"},
        {Call(2, "Odd", {"1", "2"}), "Unknown parameter type"},
        {Call(2, "Mixed", {"1", "nan", "s", "b"}), "Not a valid floating point value"},
    };
    (void)Ask(peer, 1, "Init", {"4", "4"});
    (void)Ask(peer, 1, "Plot", {"1", "1", "7"});
    for (const Case& c : cases) {
        ASSERT_TRUE(Feed(peer, c.request));
        std::vector<XmlNode> replies = TextReplies(peer);
        ASSERT_EQ(replies.size(), 1u) << c.request;
        EXPECT_EQ(replies[0].GetInt("data.status", 9), -1) << c.request;
        EXPECT_EQ(replies[0].GetText("data.result", ""), String(c.answer)) << c.request;
    }
    EXPECT_EQ(Ask(peer, 1, "Pixel", {"1", "1"}), std::make_pair(0, std::string("7")));
    EXPECT_EQ(Ask(peer, 1, "Pixel", {"2", "1"}), std::make_pair(0, std::string("0")));
}

TEST_F(OServerDispatchTest, ParametersAreReadByKindAndResultsWrittenByTheReturnLetter) {
    Peer& peer = Connect();
    Add(peer, kOServerWindow, 2);
    OServerObject* button = Add(peer, kOServerButton, 3);
    // A text without digits is 0; texts arrive in the program's code page and leave as UTF-8.
    XmlNode request("msg");
    XmlNode* data = request.AddElement("data");
    data->AddInt("object", 2);
    data->AddText("method", "Mixed");
    XmlNode* pars = data->AddElement("pars");
    pars->AddText("p", "abc");
    pars->AddText("p", "2.5");
    pars->AddText("p", "caf\xc3\xa9");
    pars->AddBinary("p", String("by\0es", 5));
    ASSERT_TRUE(Feed(peer, std::string(request.ToString(XmlForm::Compact).View()) + '\x03'));
    std::vector<XmlNode> replies = TextReplies(peer);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].GetText("data.result", ""), String("0 2.50 caf\xc3\xa9 5"));
    // An 'R' result is the id of the record; a component base accepts a button.
    EXPECT_EQ(Ask(peer, 2, "SetFocusTo", {"3"}), std::make_pair(0, std::string("3")));
    (void)button;
}

TEST_F(OServerDispatchTest, ProgramsAreStartedOnlyForAPeerOnThisMachine) {
    Peer& local = Connect("127.0.0.1");
    Peer& remote = Connect("192.168.1.20");
    EXPECT_EQ(Ask(local, 0, "RunExternal", {"x", "", ""}), std::make_pair(0, std::string("started")));
    EXPECT_EQ(Ask(remote, 0, "RunExternal", {"x", "", ""}),
              std::make_pair(-1, std::string("Not allowed from a remote address")));
    EXPECT_EQ(Ask(remote, 0, "RunPlugIns", {"x"}),
              std::make_pair(-1, std::string("Not allowed from a remote address")));
    EXPECT_EQ(Ask(remote, 0, "GetVersion"), std::make_pair(0, std::string("325")));
}

TEST_F(OServerDispatchTest, ObjectIdsCountPerConnectionAndClosingDeletesAllButPersistentOnes) {
    Peer& peer = Connect();
    EXPECT_EQ(Ask(peer, 0, "CreateObject", {"OBitmap", "0"}), std::make_pair(0, std::string("1")));
    EXPECT_EQ(Ask(peer, 0, "CreateObject", {"Bitmap", "5"}), std::make_pair(0, std::string("2")));
    EXPECT_EQ(Ask(peer, 0, "CreateObjectWithID", {"OBitmap", "0", "10"}).first, 0);
    EXPECT_EQ(Ask(peer, 0, "CreateObject", {"OBitmap", "0"}), std::make_pair(0, std::string("11")));
    EXPECT_EQ(Ask(peer, 0, "CreateObject", {"OGrob", "0"}),
              std::make_pair(-1, std::string("Error creating resource")));
    EXPECT_EQ(Ask(peer, 0, "CreateObject", {"Chart", "0"}),
              std::make_pair(-1, std::string("Unknown object type")));
    EXPECT_EQ(Ask(peer, 1, "Init", {"100000", "100000"}),
              std::make_pair(-1, std::string("Invalid bitmap size")));
    EXPECT_EQ(Ask(peer, 1, "Init", {"-1", "4"}), std::make_pair(-1, std::string("Invalid bitmap size")));
    ASSERT_EQ(OServerObjects().size(), 4u);

    int handle = peer.client->handle;
    OServerDisconnect(*peer.client);
    ASSERT_EQ(OServerObjects().size(), 1u);
    EXPECT_EQ(OServerObjects()[0]->persist_id, 5);
    EXPECT_EQ(OServerObjects()[0]->owner, handle);

    Peer& later = Connect();
    EXPECT_EQ(Ask(later, 0, "DeletePersistentObjects", {"5"}).first, 0);
    EXPECT_TRUE(OServerObjects().empty());
    EXPECT_EQ(OServerDeferredCount(), 0);
}

TEST_F(OServerDispatchTest, DeletingAnObjectInUseClearsItsReferencesAndDestroysItLater) {
    Peer& peer = Connect();
    int destroyed = 0;
    OServerObject* bitmap = Add(peer, kOServerBitmap, 1, &destroyed);
    OServerObject* button = Add(peer, kOServerButton, 2);
    ASSERT_EQ(Ask(peer, 2, "SetBitmap", {"1"}).first, 0);
    ASSERT_EQ(button->As<Probe>()->shown, bitmap->body.get());
    Probe* gone = bitmap->As<Probe>();

    // Deleted from inside event handling: gone from the table, retired, not yet destroyed.
    OServerDeleteObject(*bitmap);
    EXPECT_EQ(button->As<Probe>()->shown, nullptr);
    EXPECT_TRUE(gone->retired);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(OServerFindObject(1, peer.client->handle), nullptr);
    OServerRunDeferredDestructions();
    EXPECT_EQ(destroyed, 1);

    // Through the server: any class is taken, then the id is gone.
    EXPECT_EQ(Ask(peer, 0, "DeleteObject", {"2"}).first, 0);
    EXPECT_EQ(Ask(peer, 0, "DeleteObject", {"2"}), std::make_pair(-1, std::string("Invalid resource ID")));
}

TEST_F(OServerDispatchTest, AReplyTheSocketDoesNotTakeAtOnceIsSentWholeAndBeforeTheNext) {
    Peer& peer = Connect();
    ASSERT_TRUE(Feed(peer, Call(0, "Large") + Call(0, "GetVersion")));
    EXPECT_FALSE(peer.client->output.empty());
    std::string received;
    for (int pass = 0; pass < 2000 && received.find("325") == std::string::npos; ++pass) {
        RunScheduler(0, false, Restriction::Unrestricted, "test");
        received += Written(peer);
    }
    size_t end = received.find('\x03');
    ASSERT_NE(end, std::string::npos);
    std::optional<XmlNode> large = XmlNode::Parse(std::string_view(received).substr(0, end));
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(large->GetText("data.result", "").Length(), 16 << 17);
    std::optional<XmlNode> next =
        XmlNode::Parse(std::string_view(received).substr(end + 1, received.size() - end - 2));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->GetInt("data.result", 0), kOServerVersion);
    EXPECT_TRUE(peer.client->output.empty());
}

// Large frames announced by several clients at once are held only up to kOServerBufferedBytes
// together: the client that would go beyond is disconnected, and once a large message is taken its
// room is free for the next one.
TEST_F(OServerDispatchTest, ReceiveBuffersOfAllClientsStayWithinTheirSharedBound) {
    const auto word = [](uint32_t value) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    const uint32_t large = static_cast<uint32_t>(kOServerBufferedBytes / 2 + 1);
    const std::string opening = word(kOServerOpeningMagic) + std::string(kOServerOpeningBytes - 4, '\0');
    const std::string announced = opening + word(kOServerFrameMagic) + word(large);
    Peer& first = Connect();
    ASSERT_TRUE(Feed(first, announced + "<a/>"));
    Peer& second = Connect();
    EXPECT_FALSE(Feed(second, announced));
    // The first message is completed (it does not parse) and its room is given back.
    ASSERT_TRUE(Feed(first, std::string(large - 4, ' ')));
    EXPECT_LT(first.client->buffer.size(), 1u << 20);
    Peer& third = Connect();
    EXPECT_TRUE(Feed(third, announced));
}

TEST_F(OServerDispatchTest, QueryInterfaceDescribesEveryClassAndItsRows) {
    Peer& peer = Connect();
    ASSERT_TRUE(Feed(peer, Call(0, "QueryInterface")));
    std::vector<XmlNode> replies = TextReplies(peer);
    ASSERT_EQ(replies.size(), 1u);
    const XmlNode& reply = replies[0];
    EXPECT_EQ(reply.GetInt("data.status", 9), 0);
    EXPECT_EQ(reply.GetInt("data.result.properties.version", 0), 325);
    const XmlNode* objects = reply.Find("data.result.objects");
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->ChildCount(), 17);
    EXPECT_EQ(objects->GetText("OButton.parent", ""), String("OGrob"));
    EXPECT_EQ(objects->Find("OBitmap.parent"), nullptr);
    EXPECT_EQ(objects->GetText("OButton.methods.SetBitmap.return", ""), String("void"));
    EXPECT_EQ(objects->GetText("OButton.methods.SetBitmap.params.bitmap", ""), String("resource"));
    EXPECT_EQ(objects->GetText("OBitmap.methods.Blit.params.mode", ""), String("int"));
    EXPECT_EQ(objects->Find("OServer.methods.GetVersion.params"), nullptr);
    const XmlNode* server = objects->Find("OServer.methods");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->Child(0)->Name(), String("QueryInterface"));
    EXPECT_EQ(server->GetText("QueryInterface.return", ""), String("xml"));
}

using OServerTableCheck = OServerDispatchTest;

TEST_F(OServerTableCheck, ABrokenRowStopsTheProgramAtStart) {
    static constexpr OServerMethod kUnknownLetter[] = {{kOServerWindow, "Bad", "IQ", 'V', 1, "a, b", Answer}};
    static constexpr OServerMethod kTooMany[] = {{kOServerWindow, "Bad", "DDD", 'V', 1, "a, b, c", Answer}};
    static constexpr OServerMethod kNoClass[] = {{kOServerWindow, "Bad", "R", 'V', 1, "a", Answer}};
    CheckOServerMethodTable();  // the test rows pass, the one whose letters begin with V unread
    for (auto rows : {std::span<const OServerMethod>(kUnknownLetter),
                      std::span<const OServerMethod>(kTooMany), std::span<const OServerMethod>(kNoClass)}) {
        EXPECT_EXIT(
            {
                RegisterOServerMethods(rows);
                CheckOServerMethodTable();
            },
            ::testing::ExitedWithCode(5), "");
    }
}

}  // namespace
