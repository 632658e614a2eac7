/*
 * Tests the HTTP client from its parts up to whole exchanges: URLs, dates, the incremental reply
 * parser and the cookie store, then requests over loopback sockets. ScriptedServer lives in the
 * same process as the client, so Fetch drives both by running the scheduler until the reply
 * handler is called. InTempSite gives each test a working folder of its own for cookies and cached
 * images, and HttpClient adds a hosts file that leads a.test and b.test to 127.0.0.1. The client's
 * own failures arrive through the same handler as the server's status codes, with codes above 900.
 */
#include "net/http/http_client.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <deque>
#include <string>

#include "foundation/scheduler/scheduler.h"
#include "net/dns/resolver.h"
#include "net/http/http_client_cache.h"
#include "net/http/http_reply_parser.h"
#include "net/socket/tcp_server.h"
#include "support/fake_clock.h"
#include "support/temp_folder.h"

namespace {

// Only a view: the text has to stay alive until the call that takes the span has returned.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// ---- Url ----

TEST(Url, PartsFlagsAndTextBackAgain) {
    Url url("https://h/p?a=1#x");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "h");
    // -1 stands for a URL that names no port; the flags below likewise hold only the parts that
    // were present.
    EXPECT_EQ(url.port(), -1);
    EXPECT_EQ(url.path(), "/p");
    EXPECT_EQ(url.query(), "a=1");
    EXPECT_EQ(url.fragment(), "x");
    EXPECT_EQ(url.flags(), kUrlScheme | kUrlHost | kUrlPath | kUrlQuery | kUrlFragment);
    EXPECT_EQ(url.ToString(), "https://h/p?a=1#x");

    struct Case {
        const char* text;
        const char* user;
        const char* password;
        const char* host;
        int port;
        const char* path;
    };
    // A port that is too large (70000 is above 65535), empty or not a number leaves -1, and the
    // rest of the URL is still read. Text that starts with a slash is a path without scheme or
    // host, and the query is not part of path.
    const Case cases[] = {
        {"HTTP://u:pw@shop.example:8080/a/b", "u", "pw", "shop.example", 8080, "/a/b"},
        {"http://h:70000/x", "", "", "h", -1, "/x"},  // logged, the scheme's port is used
        {"http://h:/x", "", "", "h", -1, "/x"},
        {"http://h:8a/x", "", "", "h", -1, "/x"},
        {"http://h", "", "", "h", -1, ""},
        {"/only/a/path?q", "", "", "", -1, "/only/a/path"},
    };
    for (const Case& c : cases) {
        Url parsed(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed.user(), c.user);
        EXPECT_EQ(parsed.password(), c.password);
        EXPECT_EQ(parsed.host(), c.host);
        EXPECT_EQ(parsed.port(), c.port);
        EXPECT_EQ(parsed.path(), c.path);
    }
    // The scheme is written back in lower case, whatever its spelling was.
    EXPECT_EQ(Url("HTTP://u:pw@h:81/a").ToString(), "http://u:pw@h:81/a");
    // The text meant for logs hides the password, while ToString and Authority keep it.
    EXPECT_EQ(Url("http://u:pw@h/a").ToLogString(), "http://u:*@h/a");
    EXPECT_EQ(Url("http://u:pw@h:81/a").Authority(), "u:pw@h:81");

    Url edited("http://h/");
    edited.SetUserInfo("name");
    EXPECT_EQ(edited.UserInfo(), "name");
    // Out of range is treated as in parsing: the port becomes -1.
    edited.SetPort(70000);
    EXPECT_EQ(edited.port(), -1);
    edited.SetPort(8443);
    // An empty fragment removes the part and its flag, so no bare # is left at the end.
    edited.SetFragment("");
    EXPECT_FALSE(edited.Has(kUrlFragment));
    EXPECT_EQ(edited.ToString(), "http://name@h:8443/");
}

TEST(Url, QueryTextAndNode) {
    XmlNode query;
    // Names are trimmed, both %20 and + become a space, and a part without an equals sign is left
    // out, which gives three children from four parts. Writing the tree back uses %20 for the
    // space, so the text need not match what was read.
    UrlQueryParse(query, "a=1& b =x%20y+z&flag&c=%3D");
    EXPECT_EQ(query.Name(), "query");
    ASSERT_EQ(query.ChildCount(), 3);
    EXPECT_EQ(query.GetText("a", ""), "1");
    EXPECT_EQ(query.GetText("b", ""), "x y z");
    EXPECT_EQ(query.GetText("c", ""), "=");
    EXPECT_EQ(UrlQueryToText(query), "a=1&b=x%20y%20z&c=%3D");

    Url url("http://h/p?old");
    url.SetQueryFromNode(query);
    EXPECT_EQ(url.ToString(), "http://h/p?a=1&b=x%20y%20z&c=%3D");
    // Parsing replaces what the node held, so the empty text clears it. Setting an empty query
    // then takes the question mark away as well.
    UrlQueryParse(query, "");
    url.SetQueryFromNode(query);
    EXPECT_EQ(url.ToString(), "http://h/p");
}

// ---- Dates ----

TEST(HttpDate, TheThreeFormsAndNothingElse) {
    // Nanoseconds since 1970. The three texts below are different spellings of this one second.
    const int64_t moment = 784111777LL * 1000000000;
    EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), moment);
    EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), moment);
    EXPECT_EQ(ParseHttpDate("Sun Nov  6 08:49:37 1994"), moment);
    // The match is strict: a missing time, text after GMT, a day name in lower case, an unknown
    // month and a day of one digit are all refused.
    for (const char* bad : {"06 Nov 1994", "Sun, 06 Nov 1994 08:49:37 GMT+1", "sun, 06 Nov 1994 08:49:37 GMT",
                            "Sun, 06 Nox 1994 08:49:37 GMT", "Sun, 6 Nov 1994 08:49:37 GMT", ""})
        EXPECT_FALSE(ParseHttpDate(bad)) << bad;
    // A year whose nanoseconds leave 64 bits has no value (it used to overflow).
    EXPECT_TRUE(ParseHttpDate("Wed, 01 Jan 2200 00:00:00 GMT"));
    // Signed 64-bit nanoseconds since 1970 reach into the year 2262, so 2200 has a value while
    // 3988 and 9999 have none.
    for (const char* far :
         {"Sun, 06 Nov 3988 08:49:37 GMT", "Sun, 06 Nov 9999 08:49:37 GMT", "Sun Nov  6 08:49:37 9999"})
        EXPECT_FALSE(ParseHttpDate(far)) << far;

    // Cookie dates are in whole seconds, unlike ParseHttpDate, and may have dashes or spaces
    // between day, month and year.
    EXPECT_EQ(ParseCookieDate("Sun, 06-Nov-1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(ParseCookieDate("Wed, 09 Jun 2021 10:18:14 GMT"), 1623233894);
    // The year 2100 is taken as 2037, so both texts give the same second.
    EXPECT_EQ(ParseCookieDate("Fri, 01-Jan-2100 00:00:00 GMT"),
              ParseCookieDate("Fri, 01-Jan-2037 00:00:00 GMT"));
    EXPECT_FALSE(ParseCookieDate("tomorrow"));
}

// ---- Reply parsing ----

struct Parsed {
    HttpReplyParser::Outcome outcome = HttpReplyParser::Outcome::NeedMore;
    std::string content;
    int code = 0;
};

// Feeds the reply in parts that end at the given offsets, which must ascend, and then the rest: a
// cut at 5 gives bytes 0 to 4 and everything from 5 on. One parser sees all the parts, so whatever
// is half read at a cut has to be kept inside it.
Parsed ParseInPieces(std::string_view reply, const std::vector<size_t>& cuts) {
    HttpReplyParser parser;
    Parsed parsed;
    size_t start = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(reply.size());
    for (size_t end : ends) {
        // Feeding stops once the parser has decided; the bytes after that are not offered to it.
        if (parsed.outcome != HttpReplyParser::Outcome::NeedMore) break;
        HttpReplyParser::Step step = parser.Feed(Bytes(reply.substr(start, end - start)));
        for (const String& piece : step.pieces) parsed.content.append(piece.Data(), piece.Length());
        parsed.outcome = step.outcome;
        start = end;
    }
    // Stays 0 when the reply was refused before the parser had a header to show.
    parsed.code = parser.header().GetInt("HTTP-code", 0);
    return parsed;
}

TEST(HttpReplyParser, AChunkedReplyCutAtAnyByteReadsTheSame) {
    // Chunks of 5, 1 and 10 (hex A) bytes join to "hello, more text". The second has an extension
    // after its size, and a trailer line follows the closing chunk; neither may show up in the
    // content.
    const std::string reply =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\nhello\r\n1;ext=1\r\n,\r\nA\r\n more text\r\n0\r\nX-Trailer: t\r\n\r\n";
    // Each cut leaves two parts that are not empty, so every size, line end and chunk is split
    // once at each of its bytes.
    for (size_t cut = 1; cut < reply.size(); ++cut) {
        Parsed parsed = ParseInPieces(reply, {cut});
        ASSERT_EQ(parsed.outcome, HttpReplyParser::Outcome::Complete) << cut;
        EXPECT_EQ(parsed.content, "hello, more text") << cut;
    }
    std::vector<size_t> every_byte;
    for (size_t i = 1; i < reply.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(ParseInPieces(reply, every_byte).content, "hello, more text");
}

TEST(HttpReplyParser, StatusLinesAndBodyEnds) {
    struct Case {
        const char* reply;
        HttpReplyParser::Outcome outcome;
        int code;
        const char* content;
    };
    using O = HttpReplyParser::Outcome;
    // A 100 reply is passed over and the one after it counts; 204 and 304 end with their header.
    // With neither a length nor chunks only the end of the connection ends the body, so the parser
    // still asks for more. Bytes beyond Content-Length are left out of the content. Lengths that
    // are negative or too large, a chunk size that is no hex number and a bare line feed in a
    // header line make the reply bad.
    const Case cases[] = {
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", O::Complete, 200,
         "ok"},
        {"HTTP/1.1 204 No Content\r\n\r\n", O::Complete, 204, ""},
        {"HTTP/1.1 304 Not Modified\r\nETag: x\r\n\r\n", O::Complete, 304, ""},
        {"HTTP/1.0 200 OK\r\n\r\nuntil the end", O::NeedMore, 200, "until the end"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", O::Complete, 200, "abc"},
        {"HTTP/2 200\r\n\r\n", O::Bad, 0, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", O::Bad, 200, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", O::Bad, 200, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFF\r\n", O::Bad, 200, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", O::Bad, 200, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n", O::Bad, 200, "ab"},
        {"HTTP/1.1 200 OK\r\nX-Odd: a\nb\r\n\r\n", O::Bad, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Parsed parsed = ParseInPieces(c.reply, {});
        EXPECT_EQ(parsed.outcome, c.outcome);
        EXPECT_EQ(parsed.code, c.code);
        // Content can come with a bad outcome: in the abX case both bytes of the chunk are handed
        // over before the missing line end behind them is noticed.
        EXPECT_EQ(parsed.content, c.content);
    }

    HttpReplyParser parser;
    // The long line has no end yet, so it must be refused by its length alone; waiting for the
    // line break would let a server fill memory.
    std::string endless = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(kMaxReplyLineBytes, 'a');
    EXPECT_EQ(parser.Feed(Bytes(endless)).outcome, HttpReplyParser::Outcome::Bad);
    // After a bad reply the parser takes nothing more until it is reset.
    parser.Reset();
    std::string many = "HTTP/1.1 200 OK\r\n";
    // The header is still open after these lines, so their number alone makes it bad.
    for (int i = 0; i < kMaxReplyHeaderLines; ++i) many += "X-Line: 1\r\n";
    EXPECT_EQ(parser.Feed(Bytes(many)).outcome, HttpReplyParser::Outcome::Bad);
}

TEST(HttpReplyParser, HeaderTreeHoldsTrimmedLinesAndTheDate) {
    HttpReplyParser parser;
    // Spaces around names and values are trimmed, and the line without a name is dropped.
    auto step = parser.Feed(Bytes(
        "HTTP/1.1 404 Not Found\r\n Server :  tills \r\n:skipped\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n"
        "Content-Length: 0\r\n\r\n"));
    EXPECT_EQ(step.outcome, HttpReplyParser::Outcome::Complete);
    const XmlNode& header = parser.header();
    EXPECT_EQ(header.GetText("HTTP", ""), "Not Found");
    EXPECT_EQ(header.GetText("Server", ""), "tills");
    EXPECT_EQ(header.GetInt64("HTTP-date", 0), 784111777000000000LL);
    // The reason text, the code and the parsed date, plus Server, Date and Content-Length.
    EXPECT_EQ(header.ChildCount(), 6);
}

// ---- Cookies ----

// Runs in a folder of its own, where the client keeps "temp/cache/".
class InTempSite : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        ASSERT_EQ(system("mkdir -p temp/cache"), 0);
        // Comes after the change of folder: the store is static, and loading from the fresh folder
        // drops the cookies of the test before.
        HttpCookieStore::Load();
    }
    void TearDown() override {
        // Comes before the change back, so that the cookies are written into the temporary folder.
        HttpCookieStore::Save();
        ASSERT_EQ(chdir(previous_), 0);
    }
    // Builds a header tree like the parser's. It takes a list of pairs and not a map, because
    // Set-Cookie may occur more than once.
    XmlNode Reply(std::initializer_list<std::pair<const char*, const char*>> lines) {
        XmlNode header(String("header"));
        for (auto [name, value] : lines) header.AddText(name, value);
        return header;
    }

    TempFolder folder_;
    char previous_[4096] = {};
};

class HttpCookies : public InTempSite {
  protected:
    // Lets the tests move time forward past a cookie's lifetime without waiting.
    FakeClock clock_;
};

TEST_F(HttpCookies, AreKeptByHostAndPathAndSentBack) {
    HttpCookieStore::TakeFromReply("shop.example", "/", Reply({{"Set-Cookie", "id=1; Path=/"}}));
    const XmlNode* store = HttpCookieStore::Tree();
    const XmlNode* host = store->Child(0);
    // The dot of the host is escaped because a dot separates the levels of a path in the tree, as
    // in cookie._id below.
    EXPECT_EQ(host->Name(), "shop%2Eexample");
    EXPECT_EQ(host->GetText("cookie._id", ""), "id");
    EXPECT_EQ(host->GetText("cookie._value", ""), "1");
    EXPECT_EQ(host->GetText("cookie.Path", ""), "/");
    EXPECT_EQ(HttpCookieStore::HeaderFor("shop.example", "/any/where/"), "Cookie: id=1; $Path=/\r\n");
    EXPECT_EQ(HttpCookieStore::HeaderFor("other.example", "/"), "");

    // Set again: the same element takes the new value.
    HttpCookieStore::TakeFromReply("shop.example", "/", Reply({{"set-cookie", "id=2; path=/"}}));
    // Header and attribute names match in any case, so this is the same cookie and no second child
    // appears.
    EXPECT_EQ(host->ChildCount(), 1);
    EXPECT_EQ(host->GetText("cookie._value", ""), "2");

    // Without a path a cookie belongs to the directory of the request.
    HttpCookieStore::TakeFromReply("shop.example", "/a/b/",
                                   Reply({{"Set-Cookie", "deep=x"}, {"Set-Cookie", "bad"}}));
    // A cookie is sent to its own path and everything below it, so /a/b/x/ gets both. The line
    // "bad" has no equals sign and leaves no cookie.
    EXPECT_EQ(HttpCookieStore::HeaderFor("shop.example", "/a/b/x/"),
              "Cookie: id=2; $Path=/; deep=x; $Path=/a/b/\r\n");
    // /a/c/ lies outside /a/b/, so only the cookie for the root is sent.
    EXPECT_EQ(HttpCookieStore::HeaderFor("shop.example", "/a/c/"), "Cookie: id=2; $Path=/\r\n");

    HttpCookieStore::TakeFromReply("v.example", "/", Reply({{"Set-Cookie", "k=v; Version=1; Secure"}}));
    // An attribute without a value is stored as true.
    EXPECT_EQ(HttpCookieStore::Tree()->GetText("v%2Eexample.cookie.Secure", ""), "true");
    // $Version goes in front, and only for a cookie that gave a version. The path is the directory
    // of the request, since the reply named none.
    EXPECT_EQ(HttpCookieStore::HeaderFor("v.example", "/"), "Cookie: $Version=1; k=v; $Path=/\r\n");
    EXPECT_EQ(RequestDirectory("/shop/img/a.png"), "/shop/img/");
    EXPECT_EQ(RequestDirectory("/"), "/");
}

TEST_F(HttpCookies, ExpireByMaxAgeOrExpiresAndOnlyLastingOnesAreSaved) {
    HttpCookieStore::TakeFromReply("h", "/",
                                   Reply({{"Set-Cookie", "minute=1; Max-Age=60; Path=/"},
                                          {"Set-Cookie", "gone=1; Max-Age=0; Path=/"},
                                          {"Set-Cookie", "session=1; Path=/"}}));
    // Max-Age=0 ends a cookie at once, so gone is not sent even now.
    EXPECT_EQ(HttpCookieStore::HeaderFor("h", "/"), "Cookie: minute=1; $Path=/; session=1; $Path=/\r\n");
    clock_.AdvanceMs(59000);
    EXPECT_EQ(HttpCookieStore::HeaderFor("h", "/"), "Cookie: minute=1; $Path=/; session=1; $Path=/\r\n");

    // A server clock that is an hour behind does not shorten a cookie it gives an hour's life.
    HttpCookieStore::TakeFromReply(
        "skew", "/",
        Reply({{"Date", "Tue, 14 Nov 2023 21:13:20 GMT"},
               {"Set-Cookie", "hour=1; expires=Tue, 14-Nov-2023 22:13:20 GMT; Path=/"}}));
    // 61 seconds after it was set the cookie with Max-Age=60 is gone; at 59 it was still sent.
    clock_.AdvanceMs(2000);
    EXPECT_EQ(HttpCookieStore::HeaderFor("h", "/"), "Cookie: session=1; $Path=/\r\n");

    HttpCookieStore::Save();
    // Loading replaces what is in memory, so the session cookie, which has no lifetime and is not
    // written, is lost. The other one had 3600 seconds from Date to expires and comes back.
    HttpCookieStore::Load();
    EXPECT_EQ(HttpCookieStore::HeaderFor("h", "/"), "");
    EXPECT_EQ(HttpCookieStore::HeaderFor("skew", "/"), "Cookie: hour=1; $Path=/\r\n");
    // The hour is counted from the arrival of the reply: 3602 seconds have passed since then.
    clock_.AdvanceMs(3600 * 1000);
    EXPECT_EQ(HttpCookieStore::HeaderFor("skew", "/"), "");
}

// ---- Requests against a server in this process ----

// Answers each request it reads with the next scripted reply (whole, or cut in two), and records
// the requests and the connections it accepted.
struct ScriptedServer {
    TcpServer server;
    std::deque<std::string> replies;
    std::vector<std::string> requests;
    // What has arrived but does not yet make a whole request; a request may come in several reads.
    std::string pending;
    int accepted = 0;
    bool close_after = false;

    ScriptedServer() {
        // Port 0 lets the system pick a free one, which port() reports afterwards.
        EXPECT_TRUE(server.Listen(0));
        server.new_connection_handler = [this](TcpSocket&) { ++accepted; };
        server.data_handler = [this](TcpSocket& socket, std::span<const uint8_t> bytes) {
            pending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            const size_t end = pending.find("\r\n\r\n");
            if (end == std::string::npos) return;
            // Without a Content-Length in the header the request ends at the blank line. The test
            // at < end keeps a match inside the body from counting, and 16 is the length of the
            // name with its colon and space.
            size_t length = 0;
            if (size_t at = pending.find("Content-Length: "); at != std::string::npos && at < end)
                length = std::stoul(pending.substr(at + 16));
            if (pending.size() < end + 4 + length) return;
            requests.push_back(pending.substr(0, end + 4 + length));
            pending.erase(0, end + 4 + length);
            // With the script used up the server closes without answering, which the test of
            // dropped connections relies on.
            if (replies.empty()) return socket.Close();
            const std::string reply = replies.front();
            replies.pop_front();
            (void)socket.Send(Bytes(reply));
            if (close_after) socket.Close();
        };
    }
    int port() const { return server.LocalPort(); }
};

struct Outcome {
    // Counts the deliveries, so that a test can tell one from two.
    int calls = 0;
    int code = 0;
    std::string content;
    std::string error;
    bool cached = false;
};

class HttpClient : public InTempSite {
  protected:
    void SetUp() override {
        InTempSite::SetUp();
        // Two names for one address, so that tests can tell a choice by name from a choice by
        // address.
        TempFolder::Write(folder_ / "hosts", "127.0.0.1 a.test b.test\n");
        TempFolder::Write(folder_ / "resolv.conf", "nameserver 127.0.0.1\n");
        CloseResolver();
        SetResolverFiles({folder_ / "resolv.conf", folder_ / "hosts", 9});
    }
    void TearDown() override {
        // The pool outlives the requests, so connections kept to this test's server are closed
        // here.
        CloseHttpSocketPool();
        CloseResolver();
        SetResolverFiles({});
        InTempSite::TearDown();
    }

    // Sends one request and runs the scheduler until the handler was called, for at most 300
    // passes. A body, even an empty one, makes it a POST; a null pointer makes it a GET. If no
    // reply comes, calls stays 0 and the other members keep their defaults.
    Outcome Fetch(HttpRequest& request, const char* body = nullptr) {
        Outcome outcome;
        // The handler refers to a local variable and stays set after the return, so each call
        // installs a new one. Code that uses the request again without Fetch must set its own
        // first.
        request.SetReplyHandler(
            [&outcome](const XmlNode& header, const String& content, void*) {
                ++outcome.calls;
                outcome.code = header.GetInt("HTTP-code", 0);
                outcome.content.assign(content.Data(), content.Length());
                outcome.error = header.GetText("error-string", "").Data();
                outcome.cached = header.Find("content-cache-file") != nullptr;
            },
            nullptr);
        if (body)
            request.Post(String(body));
        else
            request.Get();
        for (int i = 0; i < 300 && outcome.calls == 0; ++i)
            RunScheduler(20, true, Restriction::Restricted, "test");
        // A second delivery would come with the next passes.
        for (int i = 0; i < 5; ++i) RunScheduler(0, false, Restriction::Restricted, "test");
        return outcome;
    }
    std::string Address(const ScriptedServer& server, const char* host, const char* path) {
        return "http://" + std::string(host) + ":" + std::to_string(server.port()) + path;
    }
};

TEST_F(HttpClient, WritesTheRequestLinesInOrder) {
    ScriptedServer server;
    server.replies = {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
                      "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
                      "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"};
    // The address has no path, and the request line must still ask for /.
    HttpRequest request(Url(Address(server, "127.0.0.1", "")));
    request.SetHeaderByName("X-First", String("1"));
    // The client writes User-Agent and O4-Date itself; values given for them are dropped, while
    // the two X- headers go out in the order they were set.
    request.SetHeaderByName("User-Agent", String("mine"));
    request.SetHeaderByName("O4-Date", String("never"));
    request.SetHeaderByName("X-Second", String("2"));
    EXPECT_EQ(Fetch(request).calls, 1);
    ASSERT_EQ(server.requests.size(), 1u);
    const std::string& get = server.requests[0];
    EXPECT_TRUE(get.starts_with("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                "\r\nConnection: Keep-Alive\r\nUser-Agent: O4Browser v1.6 (Orvanto)\r\n"))
        << get;
    // A GET without a body names neither a type nor a length.
    EXPECT_EQ(get.find("Content-Type"), std::string::npos);
    EXPECT_EQ(get.find("Content-Length"), std::string::npos);
    EXPECT_EQ(get.find("mine"), std::string::npos);
    EXPECT_EQ(get.find("never"), std::string::npos);
    const size_t date = get.find("O4-Date: ");
    // A missing O4-Date fails here as well, because npos is larger than any position.
    EXPECT_LT(date, get.find("X-First: 1\r\nX-Second: 2\r\n\r\n"));
    EXPECT_NE(get.find("O4-Workstation: "), std::string::npos);

    // When the body starts with a boundary line, the content type is taken from it: the line
    // without its first two dashes is the boundary, so 16 dashes become 14. The length is 16 + 32
    // + 2 + 4 = 54.
    EXPECT_EQ(Fetch(request, "----------------5fcd00a618462fa040e10c9be60a3bac\r\nrest").calls, 1);
    EXPECT_NE(server.requests[1].find("POST / HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(server.requests[1].find("Content-Type: multipart/form-data; "
                                      "boundary=--------------5fcd00a618462fa040e10c9be60a3bac\r\n"
                                      "Content-Length: 54\r\n"),
              std::string::npos);
    // Header number 12 is Content-Type, as the request text shows. A type set by hand goes out
    // even with a GET; an empty String takes it away again.
    request.SetHeader(12, String("text/plain"));
    EXPECT_EQ(Fetch(request).calls, 1);
    EXPECT_NE(server.requests[2].find("Content-Type: text/plain\r\n"), std::string::npos);
    request.SetHeader(12, String());
    request.SetHeader(34, String("nothing"));
    EXPECT_EQ(request.Header(12), "");
    // All three went over one kept-alive connection.
    EXPECT_EQ(server.accepted, 1);
}

TEST_F(HttpClient, ALineBreakInTheTargetOrAHeaderFailsWithoutSending) {
    ScriptedServer server;
    HttpRequest header(Url(Address(server, "127.0.0.1", "/ok")));
    // Sent as it stands, the line break would end this header and turn the rest into a header of
    // its own.
    header.SetHeaderByName("X-Note", String("a\r\nX-Injected: 1"));
    Outcome outcome = Fetch(header);
    EXPECT_EQ(outcome.code, 908);
    EXPECT_EQ(outcome.error, "Bad request header");
    HttpRequest target(Url(Address(server, "127.0.0.1", "/a\nb")));
    EXPECT_EQ(Fetch(target).code, 908);
    // Both requests failed before a connection was made.
    EXPECT_EQ(server.accepted, 0);
}

TEST_F(HttpClient, DeliversOnceForContinueNoContentAndBadReplies) {
    ScriptedServer server;
    // The 100 and the 201 arrive in one piece, and the handler must be called for the 201 only.
    // The last reply has a status line that the parser refuses, which the client reports as 908.
    server.replies = {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 4\r\n\r\nmade",
                      "HTTP/1.1 204 No Content\r\n\r\n", "HTTP/2 200\r\n\r\n"};
    HttpRequest request(Url(Address(server, "a.test", "/")));
    Outcome first = Fetch(request, "x=1");
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.code, 201);
    EXPECT_EQ(first.content, "made");
    Outcome second = Fetch(request);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 204);
    Outcome third = Fetch(request);
    EXPECT_EQ(third.calls, 1);
    EXPECT_EQ(third.code, 908);
    // A connection that gave a bad reply is not kept.
    EXPECT_EQ(HttpPooledSocketCount(), 0u);
}

TEST_F(HttpClient, AKeptConnectionServesOnlyTheNameItWasMadeFor) {
    ScriptedServer server;
    for (int i = 0; i < 3; ++i) server.replies.push_back("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx");
    HttpRequest a(Url(Address(server, "a.test", "/")));
    HttpRequest b(Url(Address(server, "b.test", "/")));
    EXPECT_EQ(Fetch(a).code, 200);
    EXPECT_EQ(Fetch(b).code, 200);
    // Both names lead to the same address and port, so a pool that matched by address would have
    // reused the first connection for b.test.
    EXPECT_EQ(server.accepted, 2);
    EXPECT_EQ(Fetch(a).code, 200);
    // The second request to a.test finds its own connection again.
    EXPECT_EQ(server.accepted, 2);
    EXPECT_EQ(HttpPooledSocketCount(), 2u);
}

TEST_F(HttpClient, RefusedDroppedAndCancelled) {
    // Opened and closed only to get a port on which nobody listens.
    ScriptedServer closed;
    const int port = closed.port();
    closed.server.Close();
    HttpRequest refused(Url("http://127.0.0.1:" + std::to_string(port) + "/"));
    Outcome outcome = Fetch(refused);
    EXPECT_EQ(outcome.code, 905);
    // Two retries after the first attempt, three tries in all; the dropping server below counts
    // the same three as connections.
    EXPECT_EQ(refused.connection().retries(), 2);

    // A server that closes before answering is asked three times.
    ScriptedServer dropping;
    HttpRequest dropped(Url(Address(dropping, "127.0.0.1", "/")));
    EXPECT_EQ(Fetch(dropped).code, 907);
    EXPECT_EQ(dropping.accepted, 3);

    // The name server of this test does not exist, so this lookup waits until it is cancelled.
    HttpRequest cancelled(Url("http://unknown.test/"));
    Outcome never;
    cancelled.SetReplyHandler([&never](const XmlNode&, const String&, void*) { ++never.calls; }, nullptr);
    cancelled.Get();
    cancelled.Cancel();
    RunScheduler(0, false, Restriction::Restricted, "test");
    // Cancel ends the request without calling the handler, not even with an error code.
    EXPECT_EQ(never.calls, 0);
    // 901 names the host alone, while 909 and 404 give the whole URL. A code without a text of its
    // own is reported by its number.
    EXPECT_EQ(HttpErrorText(901, Url("http://shop.example/x")), "shop.example could not be resolved");
    EXPECT_EQ(HttpErrorText(909, Url("https://shop.example/x")),
              "Failed to make a secure connection to 'https://shop.example/x'");
    EXPECT_EQ(HttpErrorText(404, Url("http://h/x")), "http://h/x not found");
    EXPECT_EQ(HttpErrorText(299, Url("http://h/x")), "Unknow HTTP status code 299");
}

TEST_F(HttpClient, ARequestDestroyedInItsOwnCallbackEndsCleanly) {
    ScriptedServer server;
    server.replies = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
    // On the heap, so that the handler can delete it. After the handler returns the client must
    // not touch the request any more; the loop below therefore watches calls and not the request.
    auto* request = new HttpRequest(Url(Address(server, "127.0.0.1", "/")));
    int calls = 0;
    request->SetReplyHandler(
        [&](const XmlNode&, const String&, void*) {
            ++calls;
            delete request;
        },
        nullptr);
    request->Get();
    for (int i = 0; i < 300 && calls == 0; ++i) RunScheduler(20, true, Restriction::Restricted, "test");
    EXPECT_EQ(calls, 1);
}

TEST_F(HttpClient, PartialUpdatesHandOverEachPieceThenAnEmptyEnd) {
    ScriptedServer server;
    server.replies = {
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"};
    HttpRequest request(Url(Address(server, "127.0.0.1", "/")));
    // Each piece is handed over as it is parsed, here the chunks of 3 and 2 bytes. The end is a
    // call with empty content, so the handler runs three times for this reply and must not take
    // the first call for the whole.
    request.SetPartialUpdates(true);
    std::vector<std::string> pieces;
    bool ended = false;
    request.SetReplyHandler(
        [&](const XmlNode&, const String& content, void*) {
            if (content.IsEmpty())
                ended = true;
            else
                pieces.emplace_back(content.Data(), content.Length());
        },
        nullptr);
    request.Get();
    for (int i = 0; i < 300 && !ended; ++i) RunScheduler(20, true, Restriction::Restricted, "test");
    EXPECT_TRUE(ended);
    EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "de"}));
}

TEST_F(HttpClient, ImagesAreCachedByUrlAndCacheId) {
    ScriptedServer server;
    server.replies = {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4\r\n\r\nPNG1",
                      "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4\r\n\r\nPNG2",
                      "HTTP/1.1 200 OK\r\nContent-Type: image/png; q=1\r\nContent-Length: 4\r\n\r\nPNG3",
                      "HTTP/1.1 200 OK\r\nContent-Type: image/png; q=1\r\nContent-Length: 4\r\n\r\nPNG4"};
    HttpRequest request(Url(Address(server, "127.0.0.1", "/img/a.png")));
    // Decides whether a stored copy still serves: the same id, or none, takes the stored one, and
    // a different id asks the server again.
    request.SetHeaderByName("cache_id", String("v1"));
    Outcome fetched = Fetch(request);
    EXPECT_EQ(fetched.content, "PNG1");
    EXPECT_TRUE(fetched.cached);
    // The host in the name is the host alone; the port is not part of it.
    const std::string stored = "temp/cache/127.0.0.1_img_a.png";
    EXPECT_EQ(TempFolder::Read(stored), "PNG1");
    EXPECT_TRUE(TempFolder::Exists(stored + "_header"));

    Outcome again = Fetch(request);
    EXPECT_EQ(again.content, "PNG1");
    // The second fetch was answered from the file, so the server saw one request only.
    EXPECT_EQ(server.requests.size(), 1u);
    request.SetHeaderByName("cache_id", String());
    EXPECT_EQ(Fetch(request).content, "PNG1");
    request.SetHeaderByName("cache_id", String("v2"));
    // v2 differs from the stored v1, so the server is asked and its second reply is delivered.
    EXPECT_EQ(Fetch(request).content, "PNG2");
    EXPECT_EQ(server.requests.size(), 2u);

    HttpRequest typed(Url(Address(server, "127.0.0.1", "/img/b.png")));
    // A type with a parameter, image/png; q=1, is not cached, so the second fetch goes to the
    // server again and gets PNG4.
    EXPECT_FALSE(Fetch(typed).cached);
    EXPECT_EQ(Fetch(typed).content, "PNG4");
    EXPECT_FALSE(TempFolder::Exists("temp/cache/127.0.0.1_img_b.png"));
}

TEST_F(HttpClient, CookiesOfAReplyGoWithTheNextRequest) {
    ScriptedServer server;
    server.replies = {"HTTP/1.1 200 OK\r\nSet-Cookie: till=7; Path=/\r\nContent-Length: 0\r\n\r\n",
                      "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"};
    HttpRequest request(Url(Address(server, "a.test", "/login")));
    EXPECT_EQ(Fetch(request).code, 200);
    // A different directory on the same host: the cookie was set with Path=/, so it goes along
    // although /login is not above /next/page.
    request.SetUrl(Url(Address(server, "a.test", "/next/page")));
    EXPECT_EQ(Fetch(request).code, 200);
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[0].find("Cookie:"), std::string::npos);
    EXPECT_NE(server.requests[1].find("Cookie: till=7; $Path=/\r\n\r\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(HttpClient, ACallbackMayStartTheNextRequestOnTheSameObject) {
    ScriptedServer server;
    server.replies = {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst",
                      "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond"};
    HttpRequest request(Url(Address(server, "127.0.0.1", "/1")));
    std::vector<std::string> contents;
    request.SetReplyHandler(
        [&](const XmlNode&, const String& content, void*) {
            contents.emplace_back(content.Data(), content.Length());
            // Only the first reply starts another request; without the condition the second would
            // start a third.
            if (contents.size() == 1) {
                request.SetUrl(Url(Address(server, "127.0.0.1", "/2")));
                request.Get();
            }
        },
        nullptr);
    request.Get();
    for (int i = 0; i < 300 && contents.size() < 2; ++i)
        RunScheduler(20, true, Restriction::Restricted, "test");
    // Extra passes, so that a reply delivered twice would show up in contents.
    for (int i = 0; i < 5; ++i) RunScheduler(0, false, Restriction::Restricted, "test");
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_TRUE(server.requests[1].starts_with("GET /2 HTTP/1.1\r\n"));
    // One connection for both: the first was free for reuse by the time the handler asked for the
    // second page.
    EXPECT_EQ(server.accepted, 1);
}

}  // namespace

namespace {

// A PKCS#12 bundle of a self-signed certificate valid from days_from to days_to around now.
String ClientBundle(long days_from, long days_to, const char* password) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* certificate = X509_new();
    // Versions count from zero, so 2 means X.509 version 3.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 77);
    // The offset is in seconds from now, 86400 to the day, and a negative number of days lies in
    // the past.
    X509_gmtime_adj(X509_getm_notBefore(certificate), days_from * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate), days_to * 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("till"), -1,
                               -1, 0);
    // Issuer and subject are the same, which makes it self-signed. The names have to be in place
    // before the signature below, which covers them.
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    PKCS12* bundle = PKCS12_create(password, "till", key, certificate, nullptr, 0, 0, 0, 0, 0);
    // A null pointer makes i2d_PKCS12 allocate the buffer, which then has to be released with
    // OPENSSL_free.
    unsigned char* bytes = nullptr;
    const int length = i2d_PKCS12(bundle, &bytes);
    String out = String::FromBytes(bytes, length);
    OPENSSL_free(bytes);
    PKCS12_free(bundle);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return out;
}

TEST_F(HttpClient, AClientCertificateThatCannotBeUsedFailsBeforeTheHandshake) {
    ScriptedServer server;
    struct Case {
        CertificatePair pair;
        int code;
    };
    // An unreadable bundle and a wrong password both give 911. A certificate that starts in two
    // days gives 912, and one that ended two days ago 913.
    const Case cases[] = {
        {{String("not a bundle"), String("pw")}, 911},
        {{ClientBundle(-1, 30, "pw"), String("wrong")}, 911},
        {{ClientBundle(2, 30, "pw"), String("pw")}, 912},
        {{ClientBundle(-30, -2, "pw"), String("pw")}, 913},
    };
    for (const Case& c : cases) {
        // The rules are process-wide, so each case starts from an empty list, and the last call
        // after the loop leaves none for other tests.
        ClearHttpClientCertificates();
        // The last matching rule is the one used.
        AddHttpClientCertificate({{String("an earlier rule"), String()}, String("*"), -1});
        // The question mark stands for one character, here the final 1. The rule for * matches
        // too, but its bundle would give 911, so the codes 912 and 913 show that this later rule
        // was chosen.
        AddHttpClientCertificate({c.pair, String("127.0.0.?"), server.port()});
        AddHttpClientCertificate({{String("unused"), String()}, String("other"), -1});
        HttpRequest request(Url("https://127.0.0.1:" + std::to_string(server.port()) + "/"));
        Outcome outcome = Fetch(request);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.code, c.code);
    }
    ClearHttpClientCertificates();
    EXPECT_TRUE(server.requests.empty());
}

}  // namespace
