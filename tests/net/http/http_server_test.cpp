/*
 * Tests the HTTP and WebSocket server at two levels. The first tests call its helper functions
 * directly with small tables of cases. The later ones start the real server on a loopback port and
 * play the client themselves over plain sockets, so a test sends bytes, gives the server turns
 * through RunScheduler, and then looks at what has arrived. The fixture gathers those bytes in one
 * string and notes when the peer has closed; a test that opens a second connection has to reset
 * both, or it judges the old reply again.
 */
#include "net/http/http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "net/websocket/websocket_server.h"
#include "support/fake_clock.h"

namespace {

// Dots are refused as a whole path segment, not as text: "/a..b/c" passes while "/a/.." does not.
// Backslashes, control characters, a leading "@" in the name and a missing first slash are refused
// too. The query is no part of the file name, so "?x=1" does no harm.
TEST(HttpTargets, OnlyPlainPathsBelowTheRootNameAFile) {
    struct Case {
        const char* target;
        bool safe;
    } cases[] = {
        {"/index.html", true}, {"/a/b.c?x=1", true},
        {"/a..b/c", true},     {"/../orvanto.ini", false},
        {"/a/..", false},      {"/..\\orvanto.ini", false},
        {"/a\\b", false},      {"/@group", false},
        {"index.html", false}, {"", false},
        {"/a\tb", false},      {"/a\x7f", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HttpTargetIsSafe(c.target, "www"), c.safe) << c.target;
    // The file layer cuts paths at 127 characters, so a longer one could name another file.
    EXPECT_TRUE(HttpTargetIsSafe("/" + std::string(123, 'a'), "www"));
    // The limit covers the root and the target together: "www" is 3 characters, so a slash and 123
    // letters make 127 and pass, while one letter more makes 128 and is refused.
    EXPECT_FALSE(HttpTargetIsSafe("/" + std::string(124, 'a'), "www"));
}

// The extension starts at the first dot, not the last, so "a.min.js" has the extension "min.js"
// and misses the entry that "app.js" finds. An extension without an entry becomes "application/"
// plus itself, a name without a dot is "text/ascii", and upper case matches as well.
TEST(HttpReplies, ContentTypeByTheTextAfterTheFirstDot) {
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {{"a.min.js", "application/min.js"}, {"page.HTML", "text/html"},
                 {"README", "text/ascii"},           {"logo.png", "image/png"},
                 {"x.jpeg", "image/jpeg"},           {"app.js", "application/x-javascript"}};
    for (const Case& c : cases) EXPECT_EQ(HttpContentTypeFor(c.name), String(c.type)) << c.name;
}

// Names stay readable in the log and what follows each "=" is replaced. A parameter without "="
// has no value to hide and stays as it is, while an empty value, as in "y=", is masked like a full
// one.
TEST(HttpLog, QueryValuesAreMasked) {
    struct Case {
        const char* target;
        const char* logged;
    } cases[] = {{"/index.html", "/index.html"},
                 {"/a?token=s3cret", "/a?token=***"},
                 {"/a?x=1&flag&y=", "/a?x=***&flag&y=***"},
                 {"/a?", "/a?"}};
    for (const Case& c : cases) EXPECT_EQ(HttpMaskedTarget(c.target), String(c.logged)) << c.target;
}

TEST(HttpReplies, OnlyTextAndBitmapsLargerThanAPacketAreCompressed) {
    // One byte above the threshold is the smallest body that gets compressed. The last case below
    // uses exactly the threshold and must come out unchanged, so the comparison is a strict one.
    const std::string large(kHttpUncompressedBodyBytes + 1, 'x');
    HttpMessage text;
    HttpSetContentType(text, "text/html");
    text.body = String(large);
    HttpCompressReply(text, false);
    EXPECT_EQ(text.Field("Content-Encoding"), String("gzip"));
    EXPECT_EQ(text.body.Gunzip(), String(large));

    HttpMessage picture;
    HttpSetContentType(picture, "image/png");
    picture.body = String(large);
    // The flag is true here and false for the text above, and the PNG still goes out as it is.
    HttpCompressReply(picture, true);
    EXPECT_FALSE(picture.HasField("Content-Encoding"));
    EXPECT_EQ(picture.body.Length(), kHttpUncompressedBodyBytes + 1);

    // A reply that fits in one packet saves nothing by being compressed.
    HttpMessage small;
    HttpSetContentType(small, "text/xml");
    small.body = String(std::string(kHttpUncompressedBodyBytes, 'x'));
    HttpCompressReply(small, false);
    EXPECT_FALSE(small.HasField("Content-Encoding"));
    EXPECT_EQ(small.body.Length(), kHttpUncompressedBodyBytes);
}

// The key and its answer are the sample pair from the WebSocket standard, RFC 6455. The three
// lengths take one case from each length form: up to 125 the length sits in the second byte, 126
// there announces two more bytes, and 127 announces eight, which gives headers of 2, 4 and 10
// bytes.
TEST(WebSocketFrames, LengthFormsAndTheAcceptKey) {
    EXPECT_EQ(WebSocketAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), String("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    struct Case {
        int length;
        int header;
        unsigned char second;
    } cases[] = {{125, 2, 125}, {200, 4, 126}, {70000, 10, 127}};
    for (const Case& c : cases) {
        WebSocketFrame frame;
        frame.opcode = 2;
        frame.payload = String(std::string(c.length, 'p'));
        String bytes = WriteWebSocketFrame(frame);
        EXPECT_EQ(bytes.Length(), c.header + c.length);
        // 0x82 is the final-fragment bit 0x80 plus opcode 2, binary. The second byte is compared
        // whole, so a set mask bit would fail the test: frames from the server go out unmasked.
        EXPECT_EQ(bytes.Byte(0), 0x82);
        EXPECT_EQ(bytes.Byte(1), c.second);
    }
}

// ---------------------------------------------------------------- the running server

int FreePort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still zero, which asks the kernel to pick a free one; getsockname
    // then reads back which it chose. Closing the probe releases the port again so that the server
    // can listen on it.
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

// Fixture with a live server and one current client socket. The helpers all work on client_,
// received_ and peer_closed_, so they serve one connection at a time; a test that needs more keeps
// the other descriptors itself.
class RunningServer : public ::testing::Test {
  protected:
    void SetUp() override {
        ProgramSettings.Set("HTTP_username", "till");
        ProgramSettings.Set("HTTP_password", "secret");
        // A free port can be taken by another program between the probe and the listen: try another.
        for (int attempt = 0; attempt < 5 && !HttpServerRunning(false); ++attempt) {
            port_ = FreePort();
            // The port has to be in the settings before StartHttpServer runs, and the stop before
            // it ends what an earlier attempt may have left.
            ProgramSettings.Set("HTTP_port", String::FromInt(port_).Data());
            StopHttpServer();
            StartHttpServer();
        }
        // If no attempt succeeded, this ends SetUp and the test body is skipped, but TearDown
        // still runs.
        ASSERT_TRUE(HttpServerRunning(false));
        RegisterWebSocketPath("/echo", "alpha,beta", [](WebSocketConnection& connection) {
            connection.text_handler = [](WebSocketConnection& from, const String& message) {
                // Text arrives with one terminating zero byte in its length.
                from.SendText(String::FromBytes(message.Data(), message.Length() - 1));
            };
        });
    }
    void TearDown() override {
        // Tests that close their last socket themselves set client_ back to -1, so that the same
        // descriptor number is not closed a second time here.
        if (client_ >= 0) close(client_);
        UnregisterWebSocketPath("/echo");
        StopHttpServer();
    }

    // Overwrites client_ without closing the old socket and leaves received_ and peer_closed_
    // alone. A caller that connects again must close or keep the old descriptor first and reset
    // the other two where they matter. The connect succeeds before the server has had a turn,
    // because the kernel completes the handshake for a listening socket.
    void Connect() {
        client_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(send(client_, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size());
    }
    // Runs the server until the received bytes hold text (or the peer closed); all bytes so far.
    std::string ReceiveUntil(const std::string& text) {
        // The text is looked for before the first turn, so something already in received_ ends the
        // wait at once. After 300 turns the wait gives up without failing; the caller's check on
        // the returned bytes does that. Tests pass "never", which no reply contains, to wait for
        // the close instead.
        for (int i = 0; i < 300 && received_.find(text) == std::string::npos && !peer_closed_; ++i) {
            RunScheduler(5, true, Restriction::Restricted, "test");
            char buffer[65536];
            // With MSG_DONTWAIT an empty socket gives -1, which is ignored and tried again next
            // turn. Zero means that the peer has closed its side.
            ssize_t got = recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) received_.append(buffer, got);
            if (got == 0) peer_closed_ = true;
        }
        return received_;
    }
    // Builds a client frame, which the protocol requires to be masked. The length goes into the
    // low seven bits beside the mask bit, so the payload must stay below 126 bytes. With "ta" the
    // length byte is 0x82 and the data bytes are 0x74 ^ 0x11 = 0x65 and 0x61 ^ 0x22 = 0x43.
    static std::string MaskedFrame(uint8_t first, const std::string& payload) {
        std::string frame(1, static_cast<char>(first));
        const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
        frame += static_cast<char>(0x80 | payload.size());
        frame.append(reinterpret_cast<const char*>(mask), 4);
        for (size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
        return frame;
    }
    // Sends the opening handshake, with the same sample key as in the frame test, so the expected
    // accept value is the same too. The offered subprotocols are in another order than the
    // registered ones and include one the server doesn't know.
    void Upgrade(const char* path, const char* version = "13") {
        Send(std::string("GET ") + path +
             " HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\nConnection: Upgrade\r\nUpgrade: "
             "websocket\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Protocol: beta, alpha, gamma\r\n"
             "Sec-WebSocket-Version: " +
             version + "\r\n\r\n");
    }

    int port_ = 0;
    // -1 means that there is no socket to close.
    int client_ = -1;
    std::string received_;
    bool peer_closed_ = false;
};

TEST_F(RunningServer, ARequestSentOneByteAtATimeIsAnsweredAsAWholeOne) {
    Connect();
    std::string request = "GET /nothing HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\n\r\n";
    for (char byte : request) {
        Send(std::string(1, byte));
        // A turn after each byte makes the server see the request grow bit by bit instead of
        // finding it whole in the socket buffer.
        RunScheduler(1, false, Restriction::Restricted, "test");
    }
    std::string reply = ReceiveUntil("</html>");
    // rfind with position 0 can match at the very start alone, so this asks whether the reply
    // begins with the status line. The other tests use the same form.
    EXPECT_EQ(reply.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << reply;
    ReceiveUntil("never");
    EXPECT_TRUE(peer_closed_) << "without keep-alive the connection ends after its reply";
}

// The header ends at its first empty line however the input is cut: in one piece with bare line
// feeds, or cut inside the blank line's "\r\n\r\n".
TEST_F(RunningServer, TheHeaderEndsAtItsEmptyLineWhereverTheInputIsCut) {
    const std::vector<std::vector<std::string>> cases = {
        {"GET /nothing HTTP/1.1\nAuthorization: Basic dGlsbDpzZWNyZXQ=\n\n"},
        {"GET /nothing HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\n\r", "\n"},
        {"GET /nothing HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\n", "\r\n"},
        {"GET /nothing HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r", "\n\r\n"},
    };
    for (const auto& pieces : cases) {
        Connect();
        received_.clear();
        peer_closed_ = false;
        for (const std::string& piece : pieces) {
            Send(piece);
            // The server must take up the first piece before the second is sent; otherwise the
            // kernel could join them and the cut would not be tested.
            for (int i = 0; i < 5; ++i) RunScheduler(1, false, Restriction::Restricted, "test");
        }
        const std::string reply = ReceiveUntil("</html>");
        EXPECT_EQ(reply.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << pieces.front();
        close(client_);
        client_ = -1;
    }
    // A header longer than its buffer is refused, even when it comes in one piece.
    Connect();
    received_.clear();
    peer_closed_ = false;
    // The filler alone is as long as the whole header buffer, so with the request line and the
    // field name the header can't fit.
    Send("GET /nothing HTTP/1.1\r\nX-Long: " + std::string(kHttpHeaderBuffer, 'a') + "\r\n\r\n");
    EXPECT_EQ(ReceiveUntil("</html>").rfind("HTTP/1.1 414", 0), 0u);
}

TEST_F(RunningServer, WebSocketPicksTheLastKnownSubprotocolAndAnswersPingsBetweenFragments) {
    Connect();
    Upgrade("/echo");
    std::string reply = ReceiveUntil("\r\n\r\n");
    EXPECT_NE(reply.find("HTTP/1.1 101 Switching Protocols\r\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);
    // The client offered beta, alpha, gamma and the path knows alpha and beta, so alpha is the
    // last offered one that is known.
    EXPECT_NE(reply.find("Sec-WebSocket-Protocol: alpha\r\n"), std::string::npos);
    // The frames below are compared as a whole, so the handshake reply must be gone first.
    received_.clear();

    // The first bytes read: 0x01 text with more to come, 0x89 a complete ping, 0x00 a continuation
    // with more to come, 0x80 the last continuation. The fragments "ta", "b" and "le 4" join to
    // "table 4".
    Send(MaskedFrame(0x01, "ta") + MaskedFrame(0x89, "hb") + MaskedFrame(0x00, "b") +
         MaskedFrame(0x80, "le 4"));
    std::string frames = ReceiveUntil("table 4");
    // The pong (0x8a) with the ping's own payload comes before the echo (0x81, 7 bytes), so the
    // ping was answered while the text message was still incomplete.
    EXPECT_EQ(frames, std::string("\x8a\x02hb", 4) + std::string("\x81\x07table 4", 9));
}

TEST_F(RunningServer, WebSocketRefusalsAreSentBeforeTheSocketCloses) {
    Connect();
    Upgrade("/nobody");
    EXPECT_EQ(ReceiveUntil("\r\n\r\n"), "HTTP/1.1 404 Not found\r\n\r\n");
    ReceiveUntil("never");
    EXPECT_TRUE(peer_closed_);
    close(client_);
    // Without this reset the empty line of the 404 reply would end the next wait at once, and a
    // set peer_closed_ would stop it from reading at all.
    received_.clear();
    peer_closed_ = false;
    Connect();
    Upgrade("/echo", "7");
    EXPECT_EQ(ReceiveUntil("\r\n\r\n"),
              "HTTP/1.1 426 Upgrade Required\r\nSec-WebSocket-Version: 8, 13\r\n\r\n");
}

TEST_F(RunningServer, AWebSocketFrameAboveTheBoundClosesWith1009) {
    Connect();
    Upgrade("/echo");
    ReceiveUntil("\r\n\r\n");
    received_.clear();
    // A binary frame announcing 2 MiB (64-bit length form), masked.
    std::string header = "\x82\xff";
    // Writes the length with its highest byte first, as the protocol asks. 2 MiB is 0x200000, so
    // the eight bytes are 00 00 00 00 00 20 00 00.
    for (int shift = 56; shift >= 0; shift -= 8)
        header += static_cast<char>((uint64_t{2} << 20) >> shift & 0xFF);
    header += "\x01\x02\x03\x04";
    // The frame ends after its mask and no payload follows, so the refusal has to come from the
    // announced length alone.
    Send(header);
    // 0x88 is a close frame and 2 the size of its payload, the status code: 0x03f1 is 3 * 256 +
    // 241 = 1009, message too big.
    EXPECT_EQ(ReceiveUntil("\x03\xf1"), std::string("\x88\x02\x03\xf1", 4));
}

// Whether or not it took its reply, a peer that leaves frees its connection, also when the reply
// was still waiting in the socket: nothing of it stays behind to slow the scheduler down.
TEST_F(RunningServer, APeerThatLeavesBeforeTakingItsReplyFreesItsConnection) {
    AddHttpRoute({HttpRouteOrder::SafTDownload, HttpRouteTest::Prefix, String("/big"),
                  [](HttpConnection&, HttpMessage&, HttpMessage& reply) {
                      HttpSetStatus(reply, 200);
                      // 8 MiB is far more than the client's small receive buffer takes, so part of
                      // the reply stays with the server for as long as nobody reads.
                      reply.body = String(std::string(8 << 20, 'b'));
                      return HttpResult::Done();
                  }});
    for (const char* target : {"/big", "/nothing"}) {
        SCOPED_TRACE(target);
        Connect();
        const int small = 16384;
        setsockopt(client_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        Send(std::string("GET ") + target + " HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\n\r\n");
        for (int i = 0; i < 50; ++i) RunScheduler(2, true, Restriction::Unrestricted, "test");
        // The big reply is still being sent and holds its connection. The short one went out
        // whole, and without keep-alive its connection is already gone although the client has
        // read nothing.
        EXPECT_EQ(HttpConnectionCount(), target == std::string("/big") ? 1u : 0u);
        close(client_);
        client_ = -1;
        // The server notices the closed socket during its own turns, so it gets up to 200 of them;
        // the loop stops as soon as the count is zero.
        for (int i = 0; i < 200 && HttpConnectionCount() > 0; ++i)
            RunScheduler(5, true, Restriction::Unrestricted, "test");
        EXPECT_EQ(HttpConnectionCount(), 0u);
    }
    RemoveHttpRoute(HttpRouteOrder::SafTDownload);
}

// A stream of kChunks chunks of 1 MiB, counting how many were made.
class CountedStream final : public HttpMessage {
  public:
    // 24 chunks of 1 MiB are meant to be much more than the socket buffers hold, so that making
    // them all at once differs clearly from making them on demand.
    static constexpr int kChunks = 24;
    explicit CountedStream(int& made) : made_(made) {}
    bool IsStreaming() const override { return true; }
    String ProduceChunk(bool& ended) override {
        // The counter goes up first, so the 24th call sets ended and still returns a full chunk:
        // the last data and the end come together.
        ended = ++made_ >= kChunks;
        return String(std::string(1 << 20, 'x'));
    }

  private:
    // Refers to the test's own variable, because the stream itself is handed over to the
    // connection and the test keeps no pointer to it.
    int& made_;
};

TEST_F(RunningServer, AStreamIsMadeOnlyAsThePeerTakesIt) {
    int made = 0;
    AddHttpRoute({HttpRouteOrder::SafTDownload, HttpRouteTest::Prefix, String("/stream"),
                  [&made](HttpConnection& connection, HttpMessage&, HttpMessage&) {
                      auto header = std::make_unique<HttpMessage>();
                      HttpSetStatus(*header, 200);
                      header->SetField("Transfer-Encoding", "chunked");
                      // The header goes into the queue before the stream, since replies leave in
                      // the order they were queued. Queued() then tells the server that the
                      // handler has supplied its replies itself, while the "/big" route fills in
                      // the reply it is given and returns Done().
                      HttpQueueReply(connection, std::move(header));
                      HttpQueueReply(connection, std::make_unique<CountedStream>(made));
                      return HttpResult::Queued();
                  }});
    Connect();
    const int small = 16384;
    setsockopt(client_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    Send("GET /stream HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\nConnection: Keep-Alive\r\n\r\n");
    // Nobody reads: once the socket's buffers are full, no more is made.
    for (int i = 0; i < 150; ++i) RunScheduler(5, true, Restriction::Unrestricted, "test");
    // At most a third of the 24 chunks may exist after 150 turns without a reader; the few allowed
    // ones are those that went into the buffers of both sockets.
    EXPECT_LE(made, 8);
    // Read to the end: the stream is finished and arrives whole.
    size_t bytes = 0;
    std::string tail;
    for (int i = 0; i < 20000 && tail.find("\r\n0\r\n\r\n") == std::string::npos; ++i) {
        RunScheduler(1, true, Restriction::Unrestricted, "test");
        char buffer[65536];
        for (ssize_t got; (got = recv(client_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
            bytes += static_cast<size_t>(got);
            // Keeps the last 16 bytes received, so the 7-byte end mark is found even when it is
            // split between two reads. With 16 bytes kept and 100 new ones, substr starts at 100
            // and leaves 16 of the 116.
            tail = (tail + std::string(buffer, static_cast<size_t>(got)))
                       .substr(tail.size() + static_cast<size_t>(got) > 16
                                   ? tail.size() + static_cast<size_t>(got) - 16
                                   : 0);
        }
    }
    EXPECT_EQ(made, CountedStream::kChunks);
    // The total must exceed 24 MiB, because the header and the size line of each chunk come on top
    // of the data.
    EXPECT_GT(bytes, static_cast<size_t>(CountedStream::kChunks) << 20);
    EXPECT_NE(tail.find("\r\n0\r\n\r\n"), std::string::npos);
    RemoveHttpRoute(HttpRouteOrder::SafTDownload);
}

// A stream that fails after its first chunk.
class FailingStream final : public HttpMessage {
  public:
    bool IsStreaming() const override { return true; }
    bool StreamFailed() const override { return failed_; }
    String ProduceChunk(bool& ended) override {
        // The first call gives "partial" with both flags false. The second raises made_ to 2, sets
        // ended and failed_ together and returns an empty string, so a failure also counts as the
        // end of the stream.
        ended = failed_ = ++made_ > 1;
        return failed_ ? String() : String("partial");
    }

  private:
    int made_ = 0;
    bool failed_ = false;
};

TEST_F(RunningServer, AStreamThatFailsLeavesItsBodyUnfinishedAndClosesTheConnection) {
    AddHttpRoute({HttpRouteOrder::SafTDownload, HttpRouteTest::Prefix, String("/failing"),
                  [](HttpConnection& connection, HttpMessage&, HttpMessage&) {
                      auto header = std::make_unique<HttpMessage>();
                      HttpSetStatus(*header, 200);
                      header->SetField("Transfer-Encoding", "chunked");
                      HttpQueueReply(connection, std::move(header));
                      HttpQueueReply(connection, std::make_unique<FailingStream>());
                      return HttpResult::Queued();
                  }});
    Connect();
    // Asks for keep-alive on purpose: the close expected below must then come from the failure,
    // not from a missing Keep-Alive.
    Send("GET /failing HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\nConnection: Keep-Alive\r\n\r\n");
    for (int i = 0; i < 300 && !peer_closed_; ++i) {
        RunScheduler(5, true, Restriction::Unrestricted, "test");
        char buffer[4096];
        const ssize_t got = recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) received_.append(buffer, static_cast<size_t>(got));
        if (got == 0) peer_closed_ = true;
    }
    EXPECT_TRUE(peer_closed_);
    // The first chunk arrives complete, with its size 7 in hexadecimal before it. The missing
    // zero-size chunk checked next is what lets a client tell a broken body from a finished one.
    EXPECT_NE(received_.find("7\r\npartial\r\n"), std::string::npos);
    EXPECT_EQ(received_.find("\r\n0\r\n\r\n"), std::string::npos) << received_;
    RemoveHttpRoute(HttpRouteOrder::SafTDownload);
}

// ---------------------------------------------------------------- slow and greedy clients

const std::string kCredentials = "Authorization: Basic dGlsbDpzZWNyZXQ=\r\n";

// A client socket from a loopback address of its own (127.0.0.x), connected to the server.
int ConnectFrom(int port, int last_byte) {
    int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7f000000 | static_cast<uint32_t>(last_byte));
    EXPECT_EQ(bind(client, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The caller owns the descriptor and has to close it.
    return client;
}

// True when the server has closed the socket (what it sent before is read and dropped).
bool ClosedByServer(int client) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        // A reset counts as closed as well: a server that closes with unread input may answer that
        // way instead of with a plain end. Any other error, such as nothing to read at the moment,
        // means that the socket is still open.
        if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
        if (got < 0) return false;
    }
}

class ServerOnFakeClock : public RunningServer {
  protected:
    // Runs the server until it closes the client's socket; the fake time that took, in ms.
    int64_t MsUntilClosed() {
        const int64_t start = clock_.monotonic_ns / 1000000;
        for (int i = 0; i < 400 && !ClosedByServer(client_); ++i)
            RunScheduler(500, true, Restriction::Restricted, "test");
        return clock_.monotonic_ns / 1000000 - start;
    }
    // Being a member, the clock exists before SetUp starts the server and lasts until after
    // TearDown has stopped it.
    FakeClock clock_;
};

// A header must be complete in kHttpHeaderTimeoutMs, a body in kHttpBodyTimeoutMs after its header;
// an idle kept-alive connection closes like a slow header.
TEST_F(ServerOnFakeClock, HalfOpenRequestsAreDroppedInTime) {
    // In "half a body" the header is complete and 3 of the 10 announced bytes come, so the body
    // limit applies. In "idle after an answer" the request is served first, its reply is dropped
    // by ClosedByServer, and the wait for a next header runs out.
    struct Case {
        const char* name;
        std::string sent;
        int64_t timeout;
    } cases[] = {
        {"nothing sent", "", kHttpHeaderTimeoutMs},
        {"half a header", "GET /nothing HTTP/1.1\r\nHost: x", kHttpHeaderTimeoutMs},
        {"half a body", "POST /nothing HTTP/1.1\r\n" + kCredentials + "Content-Length: 10\r\n\r\nabc",
         kHttpBodyTimeoutMs},
        {"idle after an answer",
         "GET /nothing HTTP/1.1\r\n" + kCredentials + "Connection: Keep-Alive\r\n\r\n", kHttpHeaderTimeoutMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        if (!c.sent.empty()) Send(c.sent);
        const int64_t took = MsUntilClosed();
        EXPECT_GE(took, c.timeout);
        // Closing too early would cut off honest slow clients, so both sides are checked. The 2000
        // ms leave room for the server to notice the timeout a few turns late.
        EXPECT_LE(took, c.timeout + 2000);
        close(client_);
        client_ = -1;
    }
}

TEST_F(RunningServer, ABodyIsReadOnlyFromACallerWithTheCredentialsAndWithinTheSharedBound) {
    // Without the credentials the announced body is never waited for.
    Connect();
    // None of the 60000000 announced bytes is sent. A server that waited for the body before
    // checking the login would leave ReceiveUntil without an answer.
    Send("POST /RPC2 HTTP/1.1\r\nContent-Length: 60000000\r\n\r\n");
    EXPECT_EQ(ReceiveUntil("</html>").rfind("HTTP/1.1 401 ", 0), 0u) << received_;
    close(client_);
    received_.clear();
    // Nor with another login's.
    Connect();
    Send("POST /RPC2 HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXU=\r\nContent-Length: 60000000\r\n\r\n");
    EXPECT_EQ(ReceiveUntil("</html>").rfind("HTTP/1.1 401 ", 0), 0u) << received_;
    close(client_);
    received_.clear();

    // With them, bodies that all connections hold together stay within kHttpBufferedBodies.
    const std::string announced =
        "Content-Length: " + std::to_string(kHttpBufferedBodies / 2 + 1) + "\r\n\r\n";
    Connect();
    // Connect is about to overwrite client_, and the first connection has to stay open to keep its
    // share of the bound taken.
    const int first = client_;
    Send("POST /RPC2 HTTP/1.1\r\n" + kCredentials + announced + "some");
    Connect();
    // Each body announces half the bound plus one, so one fits and two don't: with a bound of 100
    // that would be 51 and 102. Both send just four bytes, which shows that the announced length
    // counts and not what has arrived.
    Send("POST /RPC2 HTTP/1.1\r\n" + kCredentials + announced + "some");
    EXPECT_EQ(ReceiveUntil("</html>").rfind("HTTP/1.1 503 ", 0), 0u) << received_;
    close(first);
}

// A request whose body could end in two places is refused before any of it is read.
TEST_F(RunningServer, ConflictingMessageLengthsAnswer400AndClose) {
    const char* const cases[] = {
        "Content-Length: 3\r\nContent-Length: 10\r\n",
        "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n",
        "transfer-encoding: gzip, Chunked\r\ncontent-length: 3\r\n",
        "Content-Length: 3, 10\r\n",
        "Content-Length: -3\r\n",
        "Content-Length: 3x\r\n",
    };
    for (const char* fields : cases) {
        Connect();
        // Keep-alive is requested, so the close checked below comes from the refusal itself.
        Send("POST /nothing HTTP/1.1\r\n" + kCredentials + fields + "Connection: Keep-Alive\r\n\r\nabc");
        EXPECT_EQ(ReceiveUntil("</html>").rfind("HTTP/1.1 400 ", 0), 0u) << fields << received_;
        ReceiveUntil("never");
        EXPECT_TRUE(peer_closed_) << fields;
        close(client_);
        client_ = -1;
        received_.clear();
        peer_closed_ = false;
    }
    // The same length given twice is one length.
    Connect();
    // Lengths are compared as numbers, not as text, so "3" and "03" agree. The 404 shows that the
    // request got past the length check and reached the routes.
    Send("POST /nothing HTTP/1.1\r\n" + kCredentials +
         "Content-Length: 3\r\nContent-Length: 3, 03\r\n\r\nabc");
    EXPECT_EQ(ReceiveUntil("</html>").rfind("HTTP/1.1 404 ", 0), 0u) << received_;
}

// Bodies are read by their length only: a request sent with a transfer coding is refused before its
// body is read, so no byte of it can be taken for a request of its own.
TEST_F(RunningServer, ATransferCodingWithoutALengthAnswers501AndCloses) {
    // Even "identity" and an empty value are refused: what counts is that the field is there, not
    // whether the coding named in it would change the body.
    const char* const cases[] = {
        "Transfer-Encoding: chunked\r\n",       "transfer-encoding: CHUNKED\r\n",
        "Transfer-Encoding: gzip, chunked\r\n", "Transfer-Encoding: gzip\r\n",
        "Transfer-Encoding: identity\r\n",      "Transfer-Encoding:\r\n",
    };
    for (const char* fields : cases) {
        Connect();
        // The body contains the text of a complete request. If the server went on reading after
        // the refusal, it could answer that as a second request.
        Send("POST /nothing HTTP/1.1\r\n" + kCredentials + fields +
             "Connection: Keep-Alive\r\n\r\n"
             "2b\r\nGET /nothing HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n\r\n0\r\n\r\n");
        EXPECT_EQ(ReceiveUntil("</html>").rfind("HTTP/1.1 501 ", 0), 0u) << fields << received_;
        ReceiveUntil("never");
        EXPECT_TRUE(peer_closed_) << fields;
        // The search starts at 1 to step over the status line at the start of the reply; another
        // one would mean that the text in the body was answered.
        EXPECT_EQ(received_.find("HTTP/1.1 ", 1), std::string::npos) << fields << received_;
        close(client_);
        client_ = -1;
        received_.clear();
        peer_closed_ = false;
    }
}

// The reply says whether the connection stays open, and it does as it says, up to
// kHttpKeepAliveRequests requests.
TEST_F(RunningServer, KeepAliveIsAnnouncedOnlyWhenKept) {
    Connect();
    Send("GET /nothing HTTP/1.1\r\n" + kCredentials + "\r\n");
    EXPECT_NE(ReceiveUntil("</html>").find("\r\nConnection: close\r\n"), std::string::npos) << received_;
    ReceiveUntil("never");
    EXPECT_TRUE(peer_closed_);
    close(client_);

    Connect();
    peer_closed_ = false;
    for (int i = 1; i <= kHttpKeepAliveRequests; ++i) {
        // Each round needs an empty string, or the previous reply's "</html>" would end the wait
        // before the new reply arrives.
        received_.clear();
        Send("GET /nothing HTTP/1.1\r\n" + kCredentials + "Connection: Keep-Alive\r\n\r\n");
        const std::string reply = ReceiveUntil("</html>");
        ASSERT_EQ(reply.rfind("HTTP/1.1 404 ", 0), 0u) << i;
        if (i < kHttpKeepAliveRequests) {
            ASSERT_NE(reply.find("\r\nConnection: Keep-Alive\r\n"), std::string::npos) << i;
            // The announced number is what remains after this reply: the first one says one less
            // than kHttpKeepAliveRequests, the last but one says 1, and the last says close
            // instead.
            ASSERT_NE(
                reply.find("\r\nKeep-Alive: timeout=10, max=" + std::to_string(kHttpKeepAliveRequests - i)),
                std::string::npos)
                << reply;
            ASSERT_FALSE(peer_closed_) << i;
        } else {
            EXPECT_NE(reply.find("\r\nConnection: close\r\n"), std::string::npos) << reply;
        }
    }
    ReceiveUntil("never");
    EXPECT_TRUE(peer_closed_);
}

// Under a descriptor limit of 96 the server holds at most 16 connections, 4 of one address: each
// one more drops the one that has waited longest, and a caller still gets its answer.
TEST_F(RunningServer, ConnectionsStayBelowTheDescriptorLimitAndTheOldestIdleGoes) {
    // The server has to start anew under the low limit, since the bound it works with is taken
    // when it starts.
    StopHttpServer();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Lowers just the soft limit. The hard limit stays, so the old value can be set again below.
    low.rlim_cur = 96;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    StartHttpServer();
    // Restored right after the start, because the test's own client sockets come out of the same
    // process limit. The server keeps the bound it started with.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_EQ(HttpConnectionBound(96), 16);
    const auto settle = [] {
        // Run after each connect, so that the server takes the connections in one by one and it is
        // clear which has waited longest.
        for (int i = 0; i < 20; ++i) RunScheduler(2, false, Restriction::Restricted, "test");
    };

    std::vector<int> same;
    for (int i = 0; i < 6; ++i) {
        same.push_back(ConnectFrom(port_, 2));
        settle();
    }
    // Six connections from one address against a bound of four: the fifth pushes out same[0] and
    // the sixth same[1].
    EXPECT_EQ(HttpConnectionCount(), 4u);
    EXPECT_TRUE(ClosedByServer(same[0]));
    EXPECT_TRUE(ClosedByServer(same[1]));
    EXPECT_FALSE(ClosedByServer(same[5]));

    std::vector<int> others;
    // Six addresses with three connections each stay below the bound per address, but these 18 and
    // the 4 from before make 22, so now the total of 16 is what limits.
    for (int address = 3; address < 9; ++address)
        for (int i = 0; i < 3; ++i) {
            others.push_back(ConnectFrom(port_, address));
            settle();
        }
    EXPECT_EQ(HttpConnectionCount(), 16u);

    // The server is full, and this address is new to it. It still gets a place and an answer,
    // because an older idle connection makes way.
    client_ = ConnectFrom(port_, 9);
    Send("GET /nothing HTTP/1.1\r\n" + kCredentials + "\r\n");
    EXPECT_EQ(ReceiveUntil("</html>").rfind("HTTP/1.1 404 ", 0), 0u) << received_;
    // The sockets the server has dropped are still open on this side, so every descriptor is
    // closed here; client_ is left to TearDown.
    for (int client : same) close(client);
    for (int client : others) close(client);
}

}  // namespace
