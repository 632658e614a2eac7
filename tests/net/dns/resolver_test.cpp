/*
 * Runs a Resolver against a name server played by a loopback socket in the same process, so that a
 * test decides the bytes, the sender and the moment of a reply. Ask starts a lookup, the fake
 * server receives the query, Reply builds an answer from it, and after SendTo a Pump lets the
 * callback fill the delivered list. Replies are built from the received query because its
 * identifier and question must come back unchanged. The last two tests need no server and check
 * only how a resolver is set up.
 */
#include "net/dns/resolver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "support/fake_clock.h"
#include "support/temp_folder.h"

namespace {

constexpr uint16_t kAddress = 1;
constexpr uint16_t kAlias = 5;

// Writes a length byte before each label and a zero byte at the end: "till.test" becomes 4 till 4
// test 0, and an empty name the zero byte alone. Labels must stay within 63 bytes, as the two top
// bits of a length byte mark a pointer.
std::string Labels(std::string_view name) {
    std::string out;
    while (!name.empty()) {
        size_t dot = name.find('.');
        std::string_view label = name.substr(0, dot);
        out += static_cast<char>(label.size());
        out += label;
        name = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    }
    return out + '\0';
}

std::string Be16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Be32(uint32_t v) { return Be16(static_cast<uint16_t>(v >> 16)) + Be16(static_cast<uint16_t>(v)); }

struct Record {
    std::string owner;  // encoded name (labels or a pointer)
    uint16_t type;
    uint32_t ttl;
    std::string data;
};

// A reply to query: its header and question with the answer records after them.
std::string Reply(const std::string& query, const std::vector<Record>& answers) {
    // The identifier is copied from the query, while the flags and counts are written anew. All
    // that follows the 12 header bytes is taken as the question, so the query must carry no
    // records behind it.
    std::string reply = query.substr(0, 2) + Be16(0x8180) + Be16(1) +
                        Be16(static_cast<uint16_t>(answers.size())) + Be16(0) + Be16(0) + query.substr(12);
    for (const Record& r : answers)
        reply += r.owner + Be16(r.type) + Be16(1) + Be32(r.ttl) + Be16(static_cast<uint16_t>(r.data.size())) +
                 r.data;
    return reply;
}

// The two top bits mark a pointer and the rest is the offset 12, where the question's name starts
// right after the header.
const std::string kPointerToQuestion = "\xC0\x0C";

// A datagram socket on loopback playing the name server (and, on a second port, a stranger).
class FakeServer {
  public:
    FakeServer() {
        descriptor_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(descriptor_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        // The address was bound with port 0, so the system picked a free port and getsockname
        // tells which. That lets two of these servers stand side by side.
        socklen_t size = sizeof local;
        getsockname(descriptor_, reinterpret_cast<sockaddr*>(&local), &size);
        port_ = ntohs(local.sin_port);
    }
    ~FakeServer() { close(descriptor_); }
    int port() const { return port_; }

    // The next query, when one arrives within a short wait.
    std::optional<std::string> Receive(int wait_ms = 200) {
        pollfd fd{descriptor_, POLLIN, 0};
        // A timeout and a failed poll both count as no query, so a test can also use this to show
        // that nothing was sent.
        if (poll(&fd, 1, wait_ms) != 1) return std::nullopt;
        char buffer[2048];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        ssize_t got =
            recvfrom(descriptor_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (got <= 0) return std::nullopt;
        return std::string(buffer, static_cast<size_t>(got));
    }
    void SendTo(int port, const std::string& bytes) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        peer.sin_port = htons(static_cast<uint16_t>(port));
        sendto(descriptor_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    }

  private:
    int descriptor_ = -1;
    int port_ = 0;
};

// Owns copies of the answer's name and data, so the checks can run after the callback has
// returned.
struct Delivered {
    ResolveResult result;
    std::string name;
    std::string data;
};

class ResolverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The IPv6 entry stands first on purpose for the tests: queries reach the fake server only
        // if the resolver passes over it to 127.0.0.1.
        TempFolder::Write(folder / "resolv.conf", "# local\nnameserver ::1\nnameserver 127.0.0.1\n");
        // Covers a tab, a double space, a CRLF line end and mixed case. The name "commented"
        // stands only inside a comment and must not be found.
        TempFolder::Write(
            folder / "hosts",
            "# comment 10.0.0.1 commented\n\n127.0.0.1\tlocalhost\n10.20.30.40 Till.Local  kitchen\r\n");
        resolver = Resolver::Create({folder / "resolv.conf", folder / "hosts", server.port()});
        ASSERT_NE(resolver, nullptr);
    }

    // The fixture's address is the owner of the lookup, which Cancel(this) later refers to. An
    // answer that needs no server arrives before Resolve returns, so the list can grow within this
    // call.
    void Ask(std::string_view name, uint16_t type = kAddress) {
        resolver->Resolve(this, name, type, [this](const ResolveAnswer& answer) {
            delivered.push_back(
                {answer.result, std::string(answer.name),
                 std::string(reinterpret_cast<const char*>(answer.data.data()), answer.data.size())});
        });
    }
    // Gives the scheduler no time to wait, so a reply has to be sent before this is called.
    void Pump() {
        for (int i = 0; i < 5; ++i) RunScheduler(0, false, Restriction::Unrestricted, "test");
    }

    // Members are destroyed in reverse order, so the resolver goes before the sockets, the folder
    // and the clock.
    FakeClock clock;
    TempFolder folder;
    FakeServer server;
    FakeServer stranger;
    std::unique_ptr<Resolver> resolver;
    std::vector<Delivered> delivered;
};

const std::string kFinal = std::string("\x0A\x09\x08\x07", 4);

TEST_F(ResolverTest, AddressesAndHostsAreAnsweredAtOnceOtherNamesAskTheServer) {
    struct Case {
        const char* name;
        const char* data;  // nullptr: asked of the server
    } cases[] = {
        {"10.1.2.3", "\x0A\x01\x02\x03"},
        {"till.local", "\x0A\x14\x1E\x28"},
        {"KITCHEN", "\x0A\x14\x1E\x28"},
        {"256.1.1.1", nullptr},
        {"10.1.2", nullptr},
        {"commented", nullptr},
    };
    for (const Case& c : cases) {
        delivered.clear();
        Ask(c.name);
        // Where no query is expected the whole wait is spent, hence the shorter one.
        auto query = server.Receive(c.data ? 20 : 200);
        if (c.data) {
            ASSERT_EQ(delivered.size(), 1u) << c.name;
            EXPECT_EQ(delivered[0].result, ResolveResult::Answered);
            EXPECT_EQ(delivered[0].data, std::string(c.data, 4)) << c.name;
            EXPECT_FALSE(query) << c.name << " needs no datagram";
        } else {
            EXPECT_TRUE(delivered.empty()) << c.name;
            ASSERT_TRUE(query) << c.name;
            EXPECT_NE(query->find(Labels(c.name)), std::string::npos) << c.name;
            // Nobody answers this query, so without the cancel it would still be waiting during
            // the next case.
            resolver->Cancel(this);
        }
    }
}

TEST_F(ResolverTest, AnAliasChainGivesTheAddressWhichIsCachedUntilItsTimeToLive) {
    Ask("Alias.Test");
    auto query = server.Receive();
    ASSERT_TRUE(query);
    // After the identifier come the flags, with only recursion desired set, then one question and
    // no records.
    EXPECT_EQ(query->substr(2, 10), Be16(0x0100) + Be16(1) + Be16(0) + Be16(0) + Be16(0));
    EXPECT_EQ(query->substr(12), Labels("alias.test") + Be16(kAddress) + Be16(1)) << "asked in lower case";

    // alias.test -> middle.test -> final.test, the last two owners compressed.
    std::string reply = Reply(*query, {{kPointerToQuestion, kAlias, 300, Labels("middle.test")},
                                       {"\xC0\x28", kAlias, 300, Labels("final.test")},
                                       {Labels("final.test"), kAddress, 60, kFinal}});
    // The pointer C0 28 means offset 40: 12 header bytes, 12 for the encoded name, 4 for type and
    // class, then 12 bytes of the first record before its data, "middle.test".
    server.SendTo(resolver->local_port(), reply);
    Pump();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].result, ResolveResult::Answered);
    EXPECT_EQ(delivered[0].name, "alias.test");
    EXPECT_EQ(delivered[0].data, kFinal);

    // The address record's 60 seconds set the limit, not the aliases' 300: at 59 seconds the cache
    // still answers, and at exactly 60 the server is asked again.
    clock.AdvanceMs(59000);
    Ask("ALIAS.test");
    ASSERT_EQ(delivered.size(), 2u) << "from the cache, whatever the case";
    EXPECT_EQ(delivered[1].data, kFinal);
    EXPECT_FALSE(server.Receive(20));

    clock.AdvanceMs(1000);
    Ask("alias.test");
    EXPECT_EQ(delivered.size(), 2u) << "an expired answer is not served again";
    EXPECT_TRUE(server.Receive());
}

TEST_F(ResolverTest, FailuresAndAnswersWithoutTimeToLiveAreNotCached) {
    struct Case {
        std::vector<Record> answers;
        ResolveResult result;
    } cases[] = {
        {{}, ResolveResult::NoAnswer},
        {{{kPointerToQuestion, kAddress, 0, kFinal}}, ResolveResult::Answered},
    };
    for (const Case& c : cases) {
        delivered.clear();
        // The second round shows the effect of the first: had its result been cached, no query
        // would arrive.
        for (int round = 0; round < 2; ++round) {
            Ask("gone.test");
            auto query = server.Receive();
            ASSERT_TRUE(query) << "round " << round << " asks the server again";
            server.SendTo(resolver->local_port(), Reply(*query, c.answers));
            Pump();
        }
        ASSERT_EQ(delivered.size(), 2u);
        EXPECT_EQ(delivered[1].result, c.result);
        EXPECT_EQ(resolver->cache_count(), 0u);
    }
}

TEST_F(ResolverTest, OnlyTheServersReplyToTheAskedQuestionIsTaken) {
    Ask("till.example");
    auto query = server.Receive();
    ASSERT_TRUE(query);
    std::string good = Reply(*query, {{kPointerToQuestion, kAddress, 60, kFinal}});
    // Identifier and question are right here, so only the sender can give it away when the
    // stranger sends it; the copies sent by the server each have one other fault.
    std::string planted = Reply(*query, {{kPointerToQuestion, kAddress, 60, "\x06\x06\x06\x06"}});

    std::string other_id = planted;
    other_id[1] = static_cast<char>(other_id[1] ^ 1);
    std::string other_name = planted;
    other_name[13] = 'x';  // "xill.example"
    std::string other_type = planted;
    // The encoded name takes 14 bytes from offset 12, so the type is at 26 and 27, and this
    // changes its low byte from 1 to 15.
    other_type[12 + Labels("till.example").size() + 1] = 15;
    std::string only_aliases = Reply(*query, {{kPointerToQuestion, kAlias, 60, Labels("elsewhere.test")}});
    // Cuts the last record to two of the four address bytes that its length promises.
    std::string truncated = good.substr(0, good.size() - 2);

    stranger.SendTo(resolver->local_port(), planted);
    for (const std::string* forged : {&other_id, &other_name, &other_type, &only_aliases, &truncated})
        server.SendTo(resolver->local_port(), *forged);
    Pump();
    EXPECT_TRUE(delivered.empty());
    // A rejected reply must leave the query waiting, or a forged datagram could end the lookup
    // before the real answer comes.
    EXPECT_EQ(resolver->waiting_count(), 1u);
    EXPECT_EQ(resolver->cache_count(), 0u);

    server.SendTo(resolver->local_port(), good);
    Pump();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].data, kFinal);
}

TEST_F(ResolverTest, IdentifiersAreNotSequential) {
    std::vector<std::string> ids;
    for (int i = 0; i < 8; ++i) {
        Ask("count.test");
        auto query = server.Receive();
        ASSERT_TRUE(query);
        ids.push_back(query->substr(0, 2));
    }
    int steps_of_one = 0;
    for (size_t i = 1; i < ids.size(); ++i) {
        // The casts to uint8_t keep bytes above 127 from turning negative, and the mask lets 65535
        // be followed by 0.
        auto value = [](const std::string& id) { return (uint8_t(id[0]) << 8) | uint8_t(id[1]); };
        steps_of_one += value(ids[i]) == ((value(ids[i - 1]) + 1) & 0xFFFF);
    }
    // A plain counter would give 7 steps in 8 queries. Up to two are allowed, since random
    // identifiers may happen to follow each other.
    EXPECT_LT(steps_of_one, 3);
}

TEST_F(ResolverTest, AnUnansweredQueryTimesOutAfterThirtySecondsOnItsOwn) {
    Ask("silent.test");
    int other = 0;
    // The address of the local counter serves as a second owner, so the cancel leaves the lookup
    // of the fixture waiting.
    resolver->Resolve(&other, "cancelled.test", kAddress, [&](const ResolveAnswer&) { ++other; });
    resolver->Cancel(&other);
    ASSERT_TRUE(server.Receive());

    // The two runs end at 29.5 and 30.5 seconds, on either side of the limit.
    RunScheduler(29500, false, Restriction::Unrestricted, "test");
    EXPECT_TRUE(delivered.empty());
    RunScheduler(1000, false, Restriction::Unrestricted, "test");
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].result, ResolveResult::TimedOut);
    EXPECT_EQ(delivered[0].name, "silent.test");
    EXPECT_EQ(other, 0) << "a cancelled query is not delivered";
    EXPECT_EQ(resolver->waiting_count(), 0u);
}

TEST_F(ResolverTest, ACallbackMayShutTheResolverDown) {
    // Shutdown runs while the resolver is still delivering this answer, so delivery must not rely
    // on its waiting list or cache afterwards.
    resolver->Resolve(this, "first.test", kAddress, [&](const ResolveAnswer&) { resolver->Shutdown(); });
    auto first = server.Receive();
    Ask("second.test");
    ASSERT_TRUE(first && server.Receive());
    server.SendTo(resolver->local_port(), Reply(*first, {{kPointerToQuestion, kAddress, 60, kFinal}}));
    Pump();
    // Runs past the 30 second limit, where a query left over from before the shutdown would report
    // a timeout.
    RunScheduler(31000, false, Restriction::Unrestricted, "test");
    EXPECT_TRUE(delivered.empty()) << "the second query went with the shutdown";
    EXPECT_EQ(resolver->waiting_count() + resolver->cache_count(), 0u);
}

TEST(ResolverSetup, TheNameServerComesFromResolvConfElseFromTheDnsSetting) {
    TempFolder folder;
    struct Case {
        const char* conf;  // nullptr: no file
        const char* setting;
        std::optional<uint32_t> server;
    } cases[] = {
        {"search lan\nnameserver  127.0.0.53 \n", nullptr, htonl(0x7F000035)},
        {"nameserver 300.1.1.1\nnameserver 10.0.0.2\n", "10.9.9.9", htonl(0x0A000002)},
        {"", "127.0.0.9", htonl(0x7F000009)},
        {nullptr, "127.0.0.9", htonl(0x7F000009)},
        {"", nullptr, std::nullopt},
        {nullptr, nullptr, std::nullopt},
        {"search lan\n", "127.0.0.9", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string conf = folder / "resolv.conf";
        // Removes the file of the previous case, which would otherwise be read where none should
        // exist.
        unlink(conf.c_str());
        if (c.conf) TempFolder::Write(conf, c.conf);
        if (c.setting)
            ProgramSettings.Set("DNS", c.setting);
        else
            ProgramSettings.Remove("DNS");
        auto resolver = Resolver::Create({conf, folder / "hosts", 53});
        ASSERT_EQ(resolver != nullptr, c.server.has_value()) << (c.conf ? c.conf : "(none)");
        if (resolver) {
            EXPECT_EQ(resolver->server_address(), *c.server);
        }
    }
    ProgramSettings.Remove("DNS");
}

TEST(ResolverSetup, WithoutDatagramsEveryLookupFailsWithAMessage) {
    // Drops any resolver opened earlier, so that the lookup below has to set one up under the
    // changed setting.
    CloseResolver();
    ProgramSettings.Set("DisableUDP", "1");
    bool called = false;
    testing::internal::CaptureStderr();
    // Even a numeric address, which needs no datagram, is refused, and the callback is not called:
    // the return value alone reports the failure.
    ResolveStart start =
        ResolveName(nullptr, "10.0.0.1", kAddress, [&](const ResolveAnswer&) { called = true; });
    std::string printed = testing::internal::GetCapturedStderr();
    // The settings are shared by the whole process, so the entry is removed before the checks.
    ProgramSettings.Remove("DisableUDP");
    EXPECT_EQ(start, ResolveStart::NoResolver);
    EXPECT_EQ(printed, "failed to init resolver\n");
    EXPECT_FALSE(called);
}

}  // namespace
