// The hand-held methods change tables, so they never run in the middle of another operation: a call
// that arrives inside a restricted wait or while a transaction is open is answered afterwards, in
// order with the requests that follow it on the connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "data/journal/journal.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "net/http/http_server.h"
#include "net/http/xml_rpc_server.h"

namespace {

int FreePort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

std::string Call(const char* method, const std::string& params = "") {
    const std::string body = std::string("<?xml version=\"1.0\"?><methodCall><methodName>") + method +
                             "</methodName><params>" + params + "</params></methodCall>";
    return "POST /RPC3 HTTP/1.1\r\nAuthorization: Basic dGlsbDpzZWNyZXQ=\r\nConnection: Keep-Alive\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

class OrdinaryPass : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = FreePort();
        ProgramSettings.Set("HTTP_port", String::FromInt(port_).Data());
        ProgramSettings.Set("HTTP_username", "till");
        ProgramSettings.Set("HTTP_password", "secret");
        ProgramSettings.Set("HTTP_Compression", "0");
        RegisterXmlRpcEndpoints();
        AddOrdinaryPassXmlRpcMethod("Test.Change", [this](const XmlNode&, XmlNode& response, int) {
            ++runs_;
            ran_in_transaction_ = ran_in_transaction_ || Journal::Instance().Depth() > 0;
            response.AddElement("params")->AddElement("param")->AddElement("value")->AddInt("i4", runs_);
        });
        StartHttpServer();
        ASSERT_TRUE(HttpServerRunning(false));
        client_ = Connect();
        ASSERT_GE(client_, 0);
    }
    // A new connection to the server, or -1.
    int Connect() const {
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            return -1;
        }
        return client;
    }
    void TearDown() override {
        close(client_);
        StopHttpServer();
        RemoveXmlRpcMethod("Test.Change");
    }

    void Send(const std::string& bytes) {
        ASSERT_EQ(send(client_, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size());
    }
    // Runs passes of the kind given for a while and returns everything received so far.
    std::string Run(Restriction restriction, int passes = 40) {
        for (int i = 0; i < passes; ++i) {
            RunScheduler(2, false, restriction, "test");
            char buffer[65536];
            ssize_t got = recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) received_.append(buffer, got);
        }
        return received_;
    }
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    int port_ = 0;
    int client_ = -1;
    int runs_ = 0;
    bool ran_in_transaction_ = false;
    std::string received_;
};

TEST_F(OrdinaryPass, ACallInsideAWaitOrATransactionIsAnsweredAfterwardsInOrder) {
    // The call, then a query on the same connection behind it.
    Send(Call("Test.Change") + Call("Query"));
    EXPECT_EQ(Count(Run(Restriction::Restricted), "HTTP/1.1 200"), 0);
    EXPECT_EQ(runs_, 0);

    BeginTransaction();
    EXPECT_EQ(Count(Run(Restriction::Unrestricted), "HTTP/1.1 200"), 0);
    EndTransaction();
    EXPECT_EQ(runs_, 0);

    const std::string answers = Run(Restriction::Unrestricted);
    EXPECT_EQ(runs_, 1);
    EXPECT_FALSE(ran_in_transaction_);
    ASSERT_EQ(Count(answers, "HTTP/1.1 200"), 2);
    // The change is answered first, then the query that waited behind it.
    EXPECT_LT(answers.find("<i4>1</i4>"), answers.find("Could not find array parameter."));
}

// A call that waits inside (as a client's call waits for its master) lets the server read on, but
// a call that arrives meanwhile on another connection waits for it to finish.
TEST_F(OrdinaryPass, ACallArrivingWhileAnotherWaitsRunsAfterIt) {
    int depth = 0, deepest = 0;
    int second = -1;
    AddOrdinaryPassXmlRpcMethod("Test.Wait", [&](const XmlNode&, XmlNode& response, int) {
        deepest = std::max(deepest, ++depth);
        if (second < 0) {
            second = Connect();
            ASSERT_GE(second, 0);
            const std::string call = Call("Test.Wait");
            ASSERT_EQ(send(second, call.data(), call.size(), 0), (ssize_t)call.size());
            for (int i = 0; i < 40; ++i) RunScheduler(2, false, Restriction::Restricted, "test wait");
        }
        --depth;
        response.AddElement("params")->AddElement("param")->AddElement("value")->AddInt("i4", 1);
    });
    Send(Call("Test.Wait"));
    Run(Restriction::Unrestricted);
    ASSERT_GE(second, 0);
    std::string answer;
    for (int i = 0; i < 40 && answer.find("<i4>1</i4>") == std::string::npos; ++i) {
        RunScheduler(2, false, Restriction::Unrestricted, "test");
        char buffer[65536];
        ssize_t got = recv(second, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) answer.append(buffer, got);
    }
    close(second);
    RemoveXmlRpcMethod("Test.Wait");
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(Count(received_, "HTTP/1.1 200"), 1);
    EXPECT_EQ(Count(answer, "HTTP/1.1 200"), 1);
}

TEST_F(OrdinaryPass, EachPutOffCallRunsWithItsOwnParameters) {
    AddOrdinaryPassXmlRpcMethod("Test.Echo", [](const XmlNode& call, XmlNode& response, int) {
        const std::optional<String> text = XmlRpcGetString(call.Find("params.param.value"), false);
        response.AddElement("params")->AddElement("param")->AddElement("value")->AddText(
            "string", ("echo " + text.value_or("none")).Data());
    });
    auto param = [](const char* text) {
        return std::string("<param><value><string>") + text + "</string></value></param>";
    };
    // Put off inside a wait, then answered one by one, each after the other was read.
    Send(Call("Test.Echo", param("first")) + Call("Test.Echo", param("second")) + Call("Test.Echo"));
    Run(Restriction::Restricted, 10);
    const std::string answers = Run(Restriction::Unrestricted);
    RemoveXmlRpcMethod("Test.Echo");
    ASSERT_EQ(Count(answers, "HTTP/1.1 200"), 3);
    const size_t first = answers.find("echo first"), second = answers.find("echo second"),
                 none = answers.find("echo none");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(none, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, none);
}

TEST_F(OrdinaryPass, APeerThatLeftBeforeItsTurnGetsNothingDone) {
    Send(Call("Test.Change"));
    Run(Restriction::Restricted, 10);
    shutdown(client_, SHUT_RDWR);
    Run(Restriction::Restricted, 10);
    Run(Restriction::Unrestricted, 10);
    EXPECT_EQ(runs_, 0);
}

}  // namespace
