#pragma once
// A server with the core rows and the bitmap class, and clients on socket pairs: the test writes
// bytes as the client would and reads the replies from the other end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "api/oserver/bitmap_class.h"
#include "api/oserver/oserver_methods.h"
#include "api/oserver/oserver_objects.h"
#include "api/oserver/oserver_server.h"
#include "foundation/messages/message_queue.h"

class OServerFixture : public ::testing::Test {
  protected:
    struct Peer {
        OServerClient* client;
        int far_end;
    };

    void SetUp() override {
        ClearOServerMethods();
        RegisterOServerCoreMethods();
        RegisterOServerBitmapClass();
        ClearBufferedMessages();
    }

    void TearDown() override {
        while (!OServerClients().empty()) OServerDisconnect(*OServerClients().front());
        for (const Peer& peer : peers_) close(peer.far_end);
        OServerClearObjects();
        ClearOServerMethods();
        ClearBufferedMessages();
    }

    // A client whose peer address is address (dotted).
    Peer& Connect(const char* address = "127.0.0.1") {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        inet_pton(AF_INET, address, &peer.sin_addr);
        OServerClient& client = OServerAttachClient(ends[0], peer);
        peers_.push_back({&client, ends[1]});
        return peers_.back();
    }

    // Feeds bytes as received; false when the client was disconnected.
    static bool Feed(Peer& peer, std::string_view bytes) {
        return OServerReceive(
            *peer.client,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }

    // Everything the server has written to the peer so far.
    static std::string Written(const Peer& peer) {
        std::string out;
        char chunk[65536];
        pollfd ready{peer.far_end, POLLIN, 0};
        while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
            ssize_t got = read(peer.far_end, chunk, sizeof chunk);
            if (got <= 0) break;
            out.append(chunk, static_cast<size_t>(got));
        }
        return out;
    }

    // The replies of a text client, each parsed.
    static std::vector<XmlNode> TextReplies(const Peer& peer) {
        std::vector<XmlNode> replies;
        std::string bytes = Written(peer);
        size_t start = 0;
        for (size_t end; (end = bytes.find('\x03', start)) != std::string::npos; start = end + 1) {
            std::optional<XmlNode> tree = XmlNode::Parse(std::string_view(bytes).substr(start, end - start));
            EXPECT_TRUE(tree.has_value());
            if (tree) replies.push_back(std::move(*tree));
        }
        EXPECT_EQ(start, bytes.size()) << "a reply without its end byte";
        return replies;
    }

    // One request as compact text with its end byte: object, method, parameters as texts.
    static std::string Call(int object, const char* method, const std::vector<std::string>& pars = {},
                            bool with_pars = true) {
        XmlNode request("msg");
        XmlNode* data = request.AddElement("data");
        data->AddInt("object", object);
        data->AddText("method", method);
        if (with_pars) {
            XmlNode* list = data->AddElement("pars");
            for (const std::string& value : pars) list->AddText("p", value.c_str());
        }
        return std::string(request.ToString(XmlForm::Compact).View()) + '\x03';
    }

    // The status and result text of a single text reply to one call.
    std::pair<int, std::string> Ask(Peer& peer, int object, const char* method,
                                    const std::vector<std::string>& pars = {}) {
        EXPECT_TRUE(Feed(peer, Call(object, method, pars)));
        std::vector<XmlNode> replies = TextReplies(peer);
        EXPECT_EQ(replies.size(), 1u) << method;
        if (replies.size() != 1) return {99, ""};
        return {replies[0].GetInt("data.status", 99),
                std::string(replies[0].GetText("data.result", "").View())};
    }

    std::deque<Peer> peers_;
};
