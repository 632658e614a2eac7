// Sells whole sales through the hand-held calls as a lean hand-held would, so that the time of a
// sale is the program's and the wire's, not a heavy client's:
//   handheld_sales PORT USER:PASSWORD SERVICE_KEY_HEX
// For each line "sell TABLE WAITER P1,P2,P3 A1,A2 TRANSACTION" on its input it composes a line of
// each of the three products one by one with "RequestServer.InsertRequest" (sending back the lines
// of each answer), orders them with "Order" and pays A1 and A2 in cash with "ProcessPayment" on "/RPC3", all
// on one kept-alive connection to 127.0.0.1 (opened again when the program closes it). Each call carries the
// Basic credentials and the HMAC-SHA-1 of the last nonce under the service key, and accepts a gzip answer as
// a hand-held's XML-RPC client does; every answer is read whole, unpacked and checked. One line for each
// sale: "sold MS" (milliseconds from the first byte sent to the last byte of the payment's answer), or
// "failed WHY"; then the next line is read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Every three bytes or part of them become four characters, and EVP_EncodeBlock adds a terminator:
// 20 bytes need 28 + 1. The resize cuts the terminator off again.
std::string Base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Gives nullopt when OpenSSL refuses the text, for example when its length is not a multiple of
// four.
std::optional<std::string> FromBase64(std::string_view text) {
    std::string out(3 * (text.size() / 4) + 3, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    size_t size = static_cast<size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes, so each trailing "=" takes one byte off:
    // "TQ==" decodes to 3 bytes, of which 1 is real.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) --size;
    out.resize(size);
    return out;
}

// Two digits make one byte, so an odd length is refused at once. An empty text gives an empty key
// and not nullopt.
std::optional<std::string> FromHex(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        const long byte = std::strtol(pair, &end, 16);
        // Both characters must have been consumed: for "4g" strtol stops at the "g", and the whole
        // text is refused.
        if (end != pair + 2) return std::nullopt;
        out.push_back(static_cast<char>(byte));
    }
    return out;
}

// The gzip body unpacked, or nullopt.
std::optional<std::string> Gunzip(std::string_view packed) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer, not its own
    // format.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out;
    char buffer[16384];
    // The cast is there for zlib's field type; inflate only reads the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    int result = Z_OK;
    // Each round unpacks up to 16,384 bytes and appends what was filled. Input that is cut short
    // makes inflate stop with an error for want of progress, so the loop ends there too.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    // Only a stream that reached its end, with its checksum verified, counts as unpacked; partial
    // output is dropped.
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

// One answer as Receive leaves it, with the body already unpacked. An empty challenge means that
// no usable nonce came with it.
struct Reply {
    int status = 0;
    std::string challenge;  // the nonce of the authenticate field, decoded
    bool closes = false;
    std::string body;
};

// One keep-alive connection and the credentials that every call carries.
class HandHeld {
  public:
    // Opens no connection; the first Exchange does that. The Basic credentials are encoded once,
    // as they stay the same for every call.
    HandHeld(int port, std::string login, std::string key)
        : port_(port), basic_("Basic " + Base64(login)), key_(std::move(key)) {}
    ~HandHeld() { Disconnect(); }

    // The body of the answer to the call, or nullopt (why says so).
    std::optional<std::string> Call(std::string_view method, std::string_view params, std::string& why) {
        // Holds before the first call, and again after an answer that brought no nonce, so the
        // next call then asks for a new one first.
        if (nonce_.empty()) {
            // The first protected call is refused with the nonce to answer.
            std::optional<Reply> refused = Exchange("RequestServer.GetTableState",
                                                    "<param><value><int>0</int></value></param>"
                                                    "<param><value><int>0</int></value></param>");
            // Only the challenge matters here, whatever the status of this answer.
            if (!refused || refused->challenge.empty()) {
                why = "no nonce was given";
                return std::nullopt;
            }
            nonce_ = refused->challenge;
        }
        std::optional<Reply> reply = Exchange(method, params);
        if (!reply) {
            why = "the connection failed";
            return std::nullopt;
        }
        // Taken before the status is looked at, so that a refused call also leaves its new nonce
        // for the next one.
        nonce_ = reply->challenge;
        if (reply->status != 200) {
            why = "status " + std::to_string(reply->status);
            return std::nullopt;
        }
        // XML-RPC reports a fault inside an answer with status 200, so the status alone does not
        // show it.
        if (reply->body.find("<fault>") != std::string::npos) {
            why = "fault " + reply->body;
            return std::nullopt;
        }
        return std::move(reply->body);
    }

  private:
    bool Connect() {
        descriptor_ = socket(AF_INET, SOCK_STREAM, 0);
        if (descriptor_ < 0) return false;
        const int on = 1;
        // Without this the system may hold back small segments until earlier ones are
        // acknowledged, and that wait would count in the time of the sale.
        setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            // Sets the descriptor back to -1, the value by which Exchange knows that it has to
            // connect.
            Disconnect();
            return false;
        }
        return true;
    }

    // May be called with no connection open. Unread bytes go as well, since they would otherwise
    // be taken for the start of the next connection's answer.
    void Disconnect() {
        if (descriptor_ >= 0) close(descriptor_);
        descriptor_ = -1;
        input_.clear();
    }

    // Signs the decoded bytes of the nonce, not their base64 text. The SHA-1 code has 20 bytes,
    // which become 28 characters.
    std::string Answer() const {
        unsigned char code[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        HMAC(EVP_sha1(), key_.data(), static_cast<int>(key_.size()),
             reinterpret_cast<const unsigned char*>(nonce_.data()), nonce_.size(), code, &size);
        return Base64(std::string_view(reinterpret_cast<char*>(code), size));
    }

    // Sends one request and reads its answer. The request is composed once, before the attempts,
    // so a second attempt sends the same bytes.
    std::optional<Reply> Exchange(std::string_view method, std::string_view params) {
        std::string body = "<?xml version='1.0'?>\n<methodCall>\n<methodName>";
        body.append(method)
            .append("</methodName>\n<params>\n")
            .append(params)
            .append("</params>\n</methodCall>\n");
        std::string request =
            "POST /RPC3 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
            "Accept-Encoding: gzip\r\n";
        request.append("Authorization: ").append(basic_).append("\r\nConnection: Keep-Alive\r\n");
        // Left out while there is no nonce, as in the call that fetches the first one.
        if (!nonce_.empty()) request.append("X-ServiceAuthorization: ").append(Answer()).append("\r\n");
        request.append("Content-Length: ")
            .append(std::to_string(body.size()))
            .append("\r\n\r\n")
            .append(body);
        // A connection that the program closed after its last answer is opened again, and so is one
        // that it closed while it lay idle (its idle time-out), as a hand-held's client does.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Decides whether a failure is final. A kept connection that fails is closed and the
            // second attempt opens a new one; a failure on a new connection is returned at once,
            // so there is no third attempt.
            const bool fresh = descriptor_ < 0;
            if (fresh && !Connect()) return std::nullopt;
            std::optional<Reply> reply;
            if (SendAll(request)) reply = Receive();
            // Also closes after a good answer that announced the end of the connection, so the
            // next call starts with a new one.
            if (!reply || reply->closes) Disconnect();
            if (reply || fresh) return reply;
        }
        return std::nullopt;
    }

    // One send may take only part of the bytes, so the rest is offered until nothing is left.
    // MSG_NOSIGNAL turns a closed connection into an error result; otherwise the signal SIGPIPE
    // would end the process.
    bool SendAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
        return true;
    }

    // Appends whatever has arrived, be it part of an answer or more. False stands for an error as
    // well as for an orderly close by the other side.
    bool ReadMore() {
        char buffer[16384];
        const ssize_t got = recv(descriptor_, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        input_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    // Looks for the name right after each line break, so the status line is passed over, and
    // ignores case. The result is a view into the header, which must outlive it; a missing field
    // gives an empty view.
    static std::string_view FieldValue(std::string_view header, std::string_view name) {
        size_t at = 0;
        while ((at = header.find("\r\n", at)) != std::string_view::npos) {
            at += 2;
            // The strict comparison guarantees that a character follows the name, so the test for
            // the colon stays inside the header.
            if (header.size() - at > name.size() &&
                strncasecmp(header.data() + at, name.data(), name.size()) == 0 &&
                header[at + name.size()] == ':') {
                size_t start = at + name.size() + 1;
                while (start < header.size() && header[start] == ' ') ++start;
                return header.substr(start, header.find("\r\n", start) - start);
            }
        }
        return {};
    }

    // Reads up to the blank line, then exactly as many body bytes as Content-Length states. Bytes
    // beyond that stay in input_ for the next call.
    std::optional<Reply> Receive() {
        size_t end;
        while ((end = input_.find("\r\n\r\n")) == std::string::npos)
            if (!ReadMore()) return std::nullopt;
        // Keeps the line break of the last field, so that FieldValue finds an end for every value.
        const std::string header = input_.substr(0, end + 2);
        Reply reply;
        // A status line such as "HTTP/1.1 200" has 12 characters, and the number starts at offset
        // 9.
        if (header.size() < 12) return std::nullopt;
        reply.status = std::atoi(header.c_str() + 9);
        const std::string length_text(FieldValue(header, "Content-Length"));
        // Without the field the body is taken as empty, and nothing more is read.
        const size_t length = length_text.empty() ? 0 : std::strtoul(length_text.c_str(), nullptr, 10);
        const std::string_view connection = FieldValue(header, "Connection");
        // An answer without a Connection field counts as closing, so the connection is kept only
        // when the program names another value, such as Keep-Alive.
        reply.closes = connection.empty() || strncasecmp(connection.data(), "close", 5) == 0;
        const std::string_view challenge = FieldValue(header, "WWW-Authenticate");
        // The seven characters of nonce=" are skipped and the text up to the next quote is
        // decoded. If it does not decode, the challenge stays empty and Call will ask for a new
        // nonce.
        if (const size_t at = challenge.find("nonce=\""); at != std::string_view::npos) {
            const std::string_view rest = challenge.substr(at + 7);
            if (std::optional<std::string> nonce = FromBase64(rest.substr(0, rest.find('"'))))
                reply.challenge = *nonce;
        }
        // Removes the header with the four bytes of its blank line, so that input_ starts with the
        // body and its size can be compared with the length.
        input_.erase(0, end + 4);
        while (input_.size() < length)
            if (!ReadMore()) return std::nullopt;
        reply.body = input_.substr(0, length);
        input_.erase(0, length);
        const std::string_view encoding = FieldValue(header, "Content-Encoding");
        // The body is complete as it stands if no encoding is named; with any encoding but gzip
        // the answer counts as failed.
        if (encoding.empty()) return reply;
        if (strncasecmp(encoding.data(), "gzip", 4) != 0) return std::nullopt;
        std::optional<std::string> body = Gunzip(reply.body);
        if (!body) return std::nullopt;
        reply.body = std::move(*body);
        return reply;
    }

    int port_;
    std::string basic_;
    std::string key_;
    // The decoded nonce of the last answer; empty means that one must be fetched before the next
    // call.
    std::string nonce_;
    int descriptor_ = -1;
    // Bytes received but not yet used. They belong to the current connection and are dropped with
    // it.
    std::string input_;
};

std::string IntParam(int n) { return "<param><value><int>" + std::to_string(n) + "</int></value></param>\n"; }

// The value of the answer's parameter at index, with its tags, or empty.
std::string_view ParamValue(std::string_view body, int index) {
    // The index counts from 0, so index 1 passes two opening tags. The enclosing "<params>" does
    // not match, as the search text ends in ">". The result is a view into the body, with the
    // white space around it trimmed.
    size_t at = 0;
    for (int i = 0; i <= index; ++i) {
        at = body.find("<param>", at);
        if (at == std::string_view::npos) return {};
        at += 7;
    }
    const size_t end = body.find("</param>", at);
    if (end == std::string_view::npos) return {};
    std::string_view value = body.substr(at, end - at);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.remove_suffix(1);
    return value;
}

// The elements of an array value: the "value" tags directly inside its "data".
int ArrayCount(std::string_view value) {
    // An empty "<data/>" counts as 0 elements, while -1 stands for a value that is no array or is
    // cut off.
    size_t at = value.find("<data>");
    if (at == std::string_view::npos) return value.find("<data/>") != std::string_view::npos ? 0 : -1;
    int depth = 0, count = 0;
    // Follows the depth of the tags so that nested values are not counted:
    // "<value><int>1</int></value><value/></data>" gives 1 at the first tag, 2 at the empty one,
    // and returns at the closing "data".
    for (at += 6; (at = value.find('<', at)) != std::string_view::npos; ++at) {
        const bool closing = value.substr(at, 2) == "</";
        const size_t end = value.find('>', at);
        if (end == std::string_view::npos) return -1;
        // A self-closing tag has no partner, so it must leave the depth unchanged.
        const bool empty = value[end - 1] == '/';
        if (closing && depth == 0) return count;  // the end of the data
        if (closing) {
            --depth;
        } else if (!empty) {
            if (depth == 0 && value.substr(at, 7) == "<value>") ++count;
            ++depth;
        } else if (depth == 0 && value.substr(at, 6) == "<value") {
            ++count;
        }
    }
    return -1;
}

// Makes five calls in a fixed order: three inserts, the order and the payment. The first failure
// ends the sale and leaves its reason in why; calls already answered are not undone.
bool SellWhole(HandHeld& hand, int table, int waiter, const int (&products)[3],
               const std::string& first_amount, const std::string& second_amount,
               const std::string& transaction, std::string& why) {
    // The first insert sends an empty array, as no line has been composed yet.
    std::string lines = "<value><array><data>\n</data></array></value>";
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        // The third parameter is the index of the last line sent along: -1 while there are none, 0
        // once there is one.
        const std::string params =
            IntParam(table) + IntParam(waiter) + IntParam(count - 1) + IntParam(products[i]) +
            "<param><value><double>1.0</double></value></param>\n<param>" + lines + "</param>\n";
        std::optional<std::string> answer = hand.Call("RequestServer.InsertRequest", params, why);
        if (!answer) return false;
        // Copied out of the answer, which ends with this round while the lines are needed in the
        // next call. They keep their tags and so fit between "param" tags unchanged.
        lines = std::string(ParamValue(*answer, 1));
        // Counted from the answer and not from i, so the next index is right even if the program
        // returns more or fewer lines than were added.
        count = ArrayCount(lines);
        if (count < 0) {
            why = "no lines in the answer " + *answer;
            return false;
        }
    }
    if (!hand.Call("RequestServer.Order",
                   IntParam(table) + IntParam(waiter) + "<param>" + lines + "</param>\n", why))
        return false;
    // The amount goes out as the text that was read, without a detour through a floating-point
    // number that might change its digits.
    auto payment = [](const std::string& amount) {
        return std::string(
                   "<value><struct><member><name>paymethod_code</name><value><int>1</int></value></member>"
                   "<member><name>amount</name><value><double>") +
               amount + "</double></value></member></struct></value>\n";
    };
    const std::string params = IntParam(table) + IntParam(waiter) + "<param><value><array><data>\n" +
                               payment(first_amount) + payment(second_amount) +
                               "</data></array></value></param>\n" + "<param><value><string>" + transaction +
                               "</string></value></param>\n";
    std::optional<std::string> paid = hand.Call("RequestServer.ProcessPayment", params, why);
    if (!paid) return false;
    const std::string_view value = ParamValue(*paid, 0);
    // Looks for a 1 standing alone between two tags, whatever type the tags name; a 10 or a 0 does
    // not match.
    if (value.find(">1<") == std::string_view::npos) {
        why = "the payment answered " + *paid;
        return false;
    }
    return true;
}

}  // namespace

// Returns 2 for wrong arguments and 0 at the end of the input, even if sales failed, so a caller
// must read the output lines.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: handheld_sales PORT USER:PASSWORD SERVICE_KEY_HEX\n"
                     "  then lines: sell TABLE WAITER PRODUCT,PRODUCT,PRODUCT AMOUNT,AMOUNT TRANSACTION\n");
        return 2;
    }
    const std::optional<std::string> key = FromHex(argv[3]);
    if (!key) {
        std::fprintf(stderr, "handheld_sales: the key is no hexadecimal text\n");
        return 2;
    }
    // One hand-held serves all the sales. The first sale's time therefore also includes the
    // connection and the extra call that fetches the nonce.
    HandHeld hand(std::atoi(argv[1]), argv[2], *key);
    std::string line;
    while (std::getline(std::cin, line)) {
        char word[16] = {};
        char transaction[64] = {};
        char first[16] = {}, second[16] = {};
        int table = 0, waiter = 0;
        int products[3] = {};
        // All nine fields must be read, as in "sell 5 1 101,102,103 10.00,2.50 T1". Each width is
        // one below its array's size, which leaves room for the terminator.
        if (std::sscanf(line.c_str(), "%15s %d %d %d,%d,%d %15[0-9.],%15[0-9.] %63s", word, &table, &waiter,
                        &products[0], &products[1], &products[2], first, second, transaction) != 9 ||
            std::strcmp(word, "sell") != 0) {
            std::printf("failed the line \"%s\" is no sale\n", line.c_str());
            // Flushed line by line, because output to a pipe is buffered and a program waiting for
            // the result would not see it yet.
            std::fflush(stdout);
            continue;
        }
        std::string why;
        const Clock::time_point started = Clock::now();
        const bool sold = SellWhole(hand, table, waiter, products, first, second, transaction, why);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (sold) {
            std::printf("sold %.4f\n", ms);
        } else {
            // A fault or answer quoted in the reason can contain line breaks; they become blanks
            // so that each sale stays on one line of output.
            for (char& c : why)
                if (c == '\n' || c == '\r') c = ' ';
            std::printf("failed %s\n", why.c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}
