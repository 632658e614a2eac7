// Sends HTTP requests one after another through the program's client, for end-to-end tests against
// local servers.
//   http_fetch [--dir D] [--resolv-conf F --hosts F --dns-port N] REQUEST...
// With --dir the folder's log.ini is read. A REQUEST is "get URL" or "post URL BODY", after any of:
// "--partial", "--no-verify",
// "--header NAME VALUE", "--cache-id ID" (these apply to the next request only). Each request has an
// object of its own. Prints one JSON line per reply, {"code", "error", "content" (hex), "pieces",
// "headers"}, then a line "calls N N ..." with the callbacks each request got, and "pool N".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "net/dns/resolver.h"
#include "net/http/http_client.h"

namespace {

std::string JsonText(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct Exchange {
    std::unique_ptr<HttpRequest> request;
    int calls = 0;
    int pieces = 0;
    bool done = false;
    std::string content;
    std::string line;
};

void OnReply(Exchange& exchange, const XmlNode& header, const String& content, bool partial) {
    ++exchange.calls;
    exchange.content.append(content.Data(), static_cast<size_t>(content.Length()));
    if (partial && !content.IsEmpty()) {
        ++exchange.pieces;
        return;
    }
    if (exchange.done) return;
    exchange.done = true;
    std::string headers = "[";
    for (const auto& child : header.Children()) {
        if (headers.size() > 1) headers += ",";
        headers += "[" + JsonText(child->Name().View()) + "," + JsonText(child->Text("").View()) + "]";
    }
    headers += "]";
    exchange.line = "{\"code\": " + std::to_string(header.GetInt("HTTP-code", 0)) +
                    ", \"error\": " + JsonText(header.GetText("error-string", "").View()) +
                    ", \"content\": \"" + Hex(exchange.content) +
                    "\", \"pieces\": " + std::to_string(exchange.pieces) + ", \"headers\": " + headers + "}";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    ResolverFiles files;
    size_t i = 0;
    for (; i + 1 < words.size(); i += 2) {
        if (words[i] == "--dir") {
            if (chdir(words[i + 1].c_str()) != 0) return 2;
        } else if (words[i] == "--resolv-conf") {
            files.resolv_conf = words[i + 1];
        } else if (words[i] == "--hosts") {
            files.hosts = words[i + 1];
        } else if (words[i] == "--dns-port") {
            files.server_port = std::atoi(words[i + 1].c_str());
        } else {
            break;
        }
    }
    SetResolverFiles(files);
    // The folder's log.ini, if any, says what is logged.
    LogInit();

    std::vector<std::unique_ptr<Exchange>> exchanges;
    bool partial = false, verify = true;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string cache_id;
    while (i < words.size()) {
        const std::string& word = words[i];
        if (word == "--partial") {
            partial = true;
            ++i;
            continue;
        }
        if (word == "--no-verify") {
            verify = false;
            ++i;
            continue;
        }
        if (word == "--header" && i + 2 < words.size()) {
            headers.emplace_back(words[i + 1], words[i + 2]);
            i += 3;
            continue;
        }
        if (word == "--cache-id" && i + 1 < words.size()) {
            cache_id = words[i + 1];
            i += 2;
            continue;
        }
        const bool post = word == "post";
        if ((word != "get" && !post) || i + 1 >= words.size() || (post && i + 2 >= words.size())) {
            std::fprintf(stderr, "bad request words at %s\n", word.c_str());
            return 2;
        }
        auto exchange = std::make_unique<Exchange>();
        exchange->request = std::make_unique<HttpRequest>(Url(words[i + 1]));
        HttpRequest& request = *exchange->request;
        request.SetPartialUpdates(partial);
        request.SetVerifyPeer(verify);
        for (const auto& [name, value] : headers) request.SetHeaderByName(name, String(value));
        if (!cache_id.empty()) request.SetHeaderByName("cache_id", String(cache_id));
        Exchange* current = exchange.get();
        request.SetReplyHandler([current, partial](const XmlNode& header, const String& content,
                                                   void*) { OnReply(*current, header, content, partial); },
                                nullptr);
        if (post)
            request.Post(String(words[i + 2]));
        else
            request.Get();
        // Every failure is delivered; the resolver's own timer ends a lookup within 30 s.
        const int64_t start = MonotonicMillis();
        while (!current->done && MonotonicMillis() - start < 45000)
            RunScheduler(200, true, Restriction::Unrestricted, "http_fetch");
        std::printf("%s\n", current->done ? current->line.c_str() : "{\"code\": -1}");
        std::fflush(stdout);
        exchanges.push_back(std::move(exchange));
        i += post ? 3 : 2;
        partial = false;
        verify = true;
        headers.clear();
        cache_id.clear();
    }
    std::printf("calls");
    for (const auto& exchange : exchanges) std::printf(" %d", exchange->calls);
    std::printf("\npool %zu\n", HttpPooledSocketCount());
    return 0;
}
