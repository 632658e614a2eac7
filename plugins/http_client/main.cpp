// The web-request plug-in: one HTTP or HTTPS request through the program's own client, for the
// services that reach the web through "plugins/http_client", "plugins/obrowser" or "plugins/qps".
//
//   http_client URL [-p BODY | -f FILE] [--header "Name: value"]... [--content-type TYPE]
//               [--timeout MS] [--sml] [-s] [-v]... [--no-oserver] [--ignore-mime-settings]
//
// With a body (-p or -f) the request is a POST, else a GET. The body and the reply pass byte for
// byte. With --sml the reply is printed as a node tree: "header" (the status "HTTP-code" and the
// reply's header lines but its cookies), "body"."content" and, on failure, "messages"."error"; as XML when
// the content is plain text, else in the binary form that carries any bytes. Without --sml only the reply's
// body is printed. -s keeps errors off the standard error, -v adds a line per reply there.
// --no-oserver and --ignore-mime-settings are accepted; this plug-in uses neither.
//
// It runs in the site's folder: certificates are checked against the authorities whose
// certificates lie in "files/ssl/client/ca/" (a public one, or a site's own CA), the host name
// against the certificate, and a site that fails either gets no request; the
// cookies that servers set are kept in "temp/cache/<plug-in name>_cookie.dat" from run to run.
// Exit status 0 when a reply came, 1 when none did, 2 for wrong arguments.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files/directory.h"
#include "foundation/files/path.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/text/string.h"
#include "foundation/time/clocks.h"
#include "foundation/trees/xml_node.h"
#include "net/http/http_client.h"
#include "net/http/http_client_cache.h"
#include "net/http/url.h"

namespace {

constexpr int64_t kDefaultTimeoutMs = 60000;

struct Options {
    std::string url;
    std::optional<std::string> body;
    std::vector<std::pair<std::string, std::string>> headers;
    int64_t timeout_ms = kDefaultTimeoutMs;
    bool tree = false;
    bool silent = false;
    int verbose = 0;
};

struct Outcome {
    bool done = false;
    XmlNode header;
    String content;
};

void Complain(const Options& options, const std::string& text) {
    if (!options.silent) std::fprintf(stderr, "http_client: %s\n", text.c_str());
}

std::optional<std::string> ReadFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, count);
    std::fclose(file);
    return bytes;
}

// The options; nullopt (with the reason on stderr) for words it does not know.
std::optional<Options> ParseOptions(const std::vector<std::string>& words) {
    Options options;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool has_value = i + 1 < words.size();
        if (word == "-s") {
            options.silent = true;
        } else if (word == "-v") {
            ++options.verbose;
        } else if (word == "--sml") {
            options.tree = true;
        } else if (word == "--no-oserver" || word == "--ignore-mime-settings") {
        } else if (word == "-p" && has_value) {
            options.body = words[++i];
        } else if (word == "-f" && has_value) {
            options.body = ReadFile(words[++i]);
            if (!options.body) {
                std::fprintf(stderr, "http_client: cannot read %s\n", words[i].c_str());
                return std::nullopt;
            }
        } else if (word == "--header" && has_value) {
            const std::string& line = words[++i];
            const size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0) {
                std::fprintf(stderr, "http_client: a header is \"Name: value\"\n");
                return std::nullopt;
            }
            const size_t value = line.find_first_not_of(' ', colon + 1);
            options.headers.emplace_back(line.substr(0, colon),
                                         value == std::string::npos ? std::string() : line.substr(value));
        } else if (word == "--content-type" && has_value) {
            options.headers.emplace_back("Content-Type", words[++i]);
        } else if (word == "--timeout" && has_value) {
            char* end = nullptr;
            const long long value = std::strtoll(words[++i].c_str(), &end, 10);
            if (*end != '\0' || value <= 0) {
                std::fprintf(stderr, "http_client: --timeout takes milliseconds\n");
                return std::nullopt;
            }
            options.timeout_ms = value;
        } else if (word.size() > 1 && word[0] == '-') {
            std::fprintf(stderr, "http_client: unknown option %s\n", word.c_str());
            return std::nullopt;
        } else if (options.url.empty()) {
            options.url = word;
        } else {
            std::fprintf(stderr, "http_client: one URL only\n");
            return std::nullopt;
        }
    }
    if (options.url.empty()) {
        std::fprintf(stderr, "http_client: no URL\n");
        return std::nullopt;
    }
    return options;
}

bool IsPlainText(std::string_view bytes) {
    for (unsigned char c : bytes)
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c >= 0x7f) return false;
    return true;
}

void WriteAll(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void PrintTree(const Outcome& outcome, const std::string& error) {
    XmlNode reply(String("reply"));
    XmlNode* header = reply.AddElement(String("header"));
    // The cookies a server sets stay with the plug-in: the caller may log what it prints.
    if (outcome.done)
        for (const auto& child : outcome.header.Children())
            if (child->Name() != "error-string" && !child->Name().EqualsNoCase(String("Set-Cookie")))
                header->AppendCopy(child.get());
    if (!header->Find("HTTP-code")) header->AddInt(String("HTTP-code"), -1);
    XmlNode* body = reply.AddElement(String("body"));
    const bool plain = IsPlainText(outcome.content.View());
    if (plain)
        body->AddText(String("content"), outcome.content.CStr());
    else
        body->AddBinary(String("content"), outcome.content);
    if (!error.empty()) reply.AddElement(String("messages"))->AddText(String("error"), error.c_str());
    WriteAll(reply.ToString(plain ? XmlForm::Xml : XmlForm::Bml).View());
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) return 2;
    const Options& options = *parsed;

    const Url url(options.url);
    if ((url.scheme() != "http" && url.scheme() != "https") || url.host().IsEmpty()) {
        Complain(options, "not an http or https URL");
        if (options.tree) PrintTree(Outcome(), "Invalid URL");
        return 2;
    }

    // Each plug-in name keeps its own cookies, apart from the program's.
    (void)MakeDirectory("temp");
    (void)MakeDirectory("temp\\cache");
    HttpCookieStore::SetFile(String("temp/cache/") + PathFileName(argv[0]) + "_cookie.dat");

    HttpRequest request(url);
    request.SetVerifyPeer(true);
    for (const auto& [name, value] : options.headers) request.SetHeaderByName(name, String(value));
    Outcome outcome;
    request.SetReplyHandler(
        [&outcome](const XmlNode& header, const String& content, void*) {
            if (outcome.done) return;
            outcome.done = true;
            outcome.header.CopyFrom(&header);
            outcome.content = content;
        },
        nullptr);
    if (options.body)
        request.Post(String(std::string_view(*options.body)));
    else
        request.Get();

    const int64_t start = MonotonicMillis();
    while (!outcome.done && MonotonicMillis() - start < options.timeout_ms)
        RunScheduler(std::min<int64_t>(200, options.timeout_ms), true, Restriction::Unrestricted,
                     "http_client");
    if (!outcome.done) request.Cancel();
    HttpCookieStore::Save(true);

    std::string error;
    if (!outcome.done)
        error = "Timeout";
    else if (const std::optional<String> failure = outcome.header.GetText("error-string"))
        error = failure->CStr();
    const int code = outcome.done ? outcome.header.GetInt("HTTP-code", -1) : -1;
    if (options.verbose > 0 && !options.silent)
        std::fprintf(stderr, "http_client: HTTP %d, %d bytes\n", code, outcome.content.Length());
    if (!error.empty()) Complain(options, error);
    if (options.tree)
        PrintTree(outcome, error);
    else if (error.empty())
        WriteAll(outcome.content.View());
    return error.empty() ? 0 : 1;
}
