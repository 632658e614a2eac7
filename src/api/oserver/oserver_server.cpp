#include "api/oserver/oserver_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "api/oserver/oserver_methods.h"
#include "api/oserver/oserver_objects.h"
#include "foundation/core/error_types.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "ui/window/dirty_grid.h"

namespace {

constexpr int kBacklog = 4;
constexpr int kReceiveBufferBytes = 65536;
constexpr int kReadReserve = 2048;
constexpr size_t kKeptBufferBytes = 256 << 10;
// Longest text of a message shown whole in the log.
constexpr int kLoggedTextBytes = 256;
constexpr int kLoggedTextCut = 252;

struct Server {
    bool started = false;
    int descriptor = -1;
    int port = 0;
    std::vector<std::unique_ptr<OServerClient>> clients;
    std::vector<std::function<void(OServerClient&)>> close_hooks;
} server;

bool ClientProcess(void* context);
bool ClientSendProcess(void* context);

uint32_t ReadWord(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void PutWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(word >> shift));
}

int RoundUp(int64_t bytes, int step) { return static_cast<int>((bytes + step - 1) / step * step); }

// Grows the client's buffer to size; false (nothing changed) when the buffers of all clients
// together would go above kOServerBufferedBytes.
[[nodiscard]] bool Reserve(OServerClient& client, int size) {
    if (static_cast<int>(client.buffer.size()) >= size) return true;
    int64_t others = 0;
    for (const auto& held : server.clients)
        if (held.get() != &client) others += static_cast<int64_t>(held->buffer.size());
    if (others + size > kOServerBufferedBytes) {
        Log(LogCategory::OServer, 1, "buffer of %d bytes refused, %lld held by other clients: handle %d",
            size, static_cast<long long>(others), client.handle);
        return false;
    }
    client.buffer.resize(static_cast<size_t>(size));
    return true;
}

void Drop(OServerClient& client, int count) {
    count = std::min(count, client.used);
    std::memmove(client.buffer.data(), client.buffer.data() + count,
                 static_cast<size_t>(client.used - count));
    client.used -= count;
    client.scanned = std::max(0, client.scanned - count);
    // A large message's room goes back once it is taken, so that an idle client holds little.
    if (client.used == 0 && client.buffer.size() > kKeptBufferBytes)
        std::vector<uint8_t>().swap(client.buffer);
}

// A text for the log: the message, cut when long.
String LoggedText(std::string_view text) {
    if (text.size() <= kLoggedTextBytes) return String(text);
    String cut(text.substr(0, kLoggedTextCut));
    cut += "...";
    return cut;
}

void InvalidMessage() { QueueError(ErrorType::Database, "Invalid Message"); }

// Reads a client's message without error boxes; a failure leaves its text in the log.
std::optional<XmlNode> ParseMessage(const OServerClient& client, std::string_view text) {
    String error;
    XmlReadOptions options;
    options.report_errors = false;
    options.error_text = &error;
    std::optional<XmlNode> message = XmlNode::Parse(text, options);
    if (!message)
        Log(LogCategory::OServer, 1, "message not read: handle %d: %s", client.handle, error.CStr());
    return message;
}

// Runs one parsed request; false when the client went away while it ran.
bool Dispatch(OServerClient& client, const XmlNode& request) {
    ++client.busy;
    // While a request runs, its own connection is not read: a method that waits must not see the
    // next request of the same client.
    SetProcessHandle(ClientProcess, &client, -1);
    OServerDispatch(request, client);
    if (--client.busy > 0) return !client.closing;
    if (client.closing) {
        OServerDisconnect(client);
        return false;
    }
    SetProcessHandle(ClientProcess, &client, client.handle);
    return true;
}

// Binary frames; false when the client was disconnected.
bool TakeFrames(OServerClient& client) {
    while (client.used > 0) {
        if (client.pending_frame == 0) {
            uint8_t magic[4];
            for (int i = 0; i < 4; ++i) magic[i] = static_cast<uint8_t>(kOServerFrameMagic >> (8 * i));
            auto begin = client.buffer.begin(), end = begin + client.used;
            auto found = std::search(begin, end, magic, magic + 4);
            if (found == end) {
                // A magic word may be cut at the end of what has arrived.
                if (client.used > 4) Drop(client, client.used - 4);
                return true;
            }
            if (found != begin) Drop(client, static_cast<int>(found - begin));
            if (client.used < 8) return true;
            uint32_t length = ReadWord(client.buffer.data() + 4);
            if (length == 0) {
                Drop(client, 8);
                InvalidMessage();
                continue;
            }
            // Read as unsigned, a length with its top bit set is above the bound too.
            if (length > static_cast<uint32_t>(kOServerMaxMessageBytes)) {
                Log(LogCategory::OServer, 1, "frame of %u bytes refused: handle %d", length, client.handle);
                OServerDisconnect(client);
                return false;
            }
            client.pending_frame = static_cast<int>(length);
            Drop(client, 8);
            if (!Reserve(client, RoundUp(client.pending_frame + kReadReserve, 1024))) {
                OServerDisconnect(client);
                return false;
            }
        }
        if (client.used < client.pending_frame) return true;
        int length = client.pending_frame;
        client.pending_frame = 0;
        std::optional<XmlNode> request =
            ParseMessage(client, std::string_view(reinterpret_cast<const char*>(client.buffer.data()),
                                                  static_cast<size_t>(length)));
        // The body leaves the buffer before the request runs: a method may receive further bytes.
        if (!request) {
            Drop(client, length);
            InvalidMessage();
            continue;
        }
        Drop(client, length);
        if (!Dispatch(client, *request)) return false;
    }
    return true;
}

// Text messages ended by the end byte; false when the client was disconnected.
bool TakeTexts(OServerClient& client) {
    while (client.used > 0) {
        const uint8_t* bytes = client.buffer.data();
        const void* end_byte = std::memchr(bytes + client.scanned, kOServerTextEnd,
                                           static_cast<size_t>(client.used - client.scanned));
        if (!end_byte) {
            client.scanned = client.used;
            if (client.used > kOServerMaxMessageBytes) {
                Log(LogCategory::OServer, 1, "message above %d bytes refused: handle %d",
                    kOServerMaxMessageBytes, client.handle);
                OServerDisconnect(client);
                return false;
            }
            return true;
        }
        int length = static_cast<int>(static_cast<const uint8_t*>(end_byte) - bytes);
        std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        std::optional<XmlNode> request = ParseMessage(client, text);
        if (request && log_detail::max_level[static_cast<int>(LogCategory::OServer)] > 2)
            Log(LogCategory::OServer, 3, "message received: handle %d, size %d, \"%s\"", client.handle,
                length + 1, LoggedText(text).CStr());
        Drop(client, length + 1);
        client.scanned = 0;
        if (!request) {
            InvalidMessage();
            continue;
        }
        if (!Dispatch(client, *request)) return false;
    }
    return true;
}

// False when there is no room for the bytes.
[[nodiscard]] bool Arrived(OServerClient& client, std::span<const uint8_t> bytes) {
    if (client.used + kReadReserve > static_cast<int>(client.buffer.size()) ||
        static_cast<int>(client.buffer.size()) - client.used < static_cast<int>(bytes.size())) {
        const int64_t wanted = static_cast<int64_t>(client.used) +
                               std::max<int64_t>(kReadReserve, static_cast<int64_t>(bytes.size()));
        // The growth step, never beyond what the largest message and its frame need.
        const int64_t grown =
            std::min<int64_t>(wanted * 16 / 12 + kReadReserve, kOServerMaxMessageBytes + 65536);
        if (!Reserve(client, RoundUp(std::max(grown, wanted), 1024))) return false;
    }
    std::memcpy(client.buffer.data() + client.used, bytes.data(), bytes.size());
    client.used += static_cast<int>(bytes.size());
    return true;
}

// Sends what is queued; false when the connection broke (the caller disconnects).
bool Flush(OServerClient& client) {
    while (client.output_sent < client.output.size()) {
        ssize_t sent = send(client.handle, client.output.data() + client.output_sent,
                            client.output.size() - client.output_sent, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (sent <= 0) return false;
        client.output_sent += static_cast<size_t>(sent);
    }
    if (client.output_sent == client.output.size()) {
        client.output.clear();
        client.output_sent = 0;
        UnregisterProcess(ClientSendProcess, &client);
    } else {
        RegisterProcess("OServer client send", ClientSendProcess, &client, kProcessOrdinary);
        SetProcessHandle(ClientSendProcess, &client, client.handle, WatchDirection::Writable);
    }
    return true;
}

bool ClientSendProcess(void* context) {
    auto& client = *static_cast<OServerClient*>(context);
    if (!Flush(client)) OServerDisconnect(client);
    return true;
}

bool ClientProcess(void* context) {
    auto& client = *static_cast<OServerClient*>(context);
    if (client.busy > 0 || client.closing) return false;
    uint8_t chunk[kReceiveBufferBytes];
    ssize_t got = recv(client.handle, chunk, sizeof chunk, 0);
    if (got == 0) {
        OServerDisconnect(client);
        return true;
    }
    if (got < 0) return false;
    (void)OServerReceive(client, std::span<const uint8_t>(chunk, static_cast<size_t>(got)));
    return true;
}

bool ListenProcess(void*) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int descriptor = accept4(server.descriptor, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (descriptor < 0) return false;
    Log(LogCategory::OServer, 1, "Client connect. Handle: %d", descriptor);
    OServerAttachClient(descriptor, peer);
    return true;
}

void CloseListener() {
    if (server.descriptor < 0) return;
    shutdown(server.descriptor, SHUT_RDWR);
    close(server.descriptor);
    server.descriptor = -1;
    server.port = 0;
}

void DisconnectAll() {
    while (!server.clients.empty()) {
        OServerClient& client = *server.clients.front();
        client.busy = 0;  // at stop nothing returns into a request any more
        OServerDisconnect(client);
    }
}

}  // namespace

bool OServerClient::IsLoopback() const {
    return peer.sin_family == AF_INET && (ntohl(peer.sin_addr.s_addr) >> 24) == 127;
}

void StartOServer() {
    if (server.started) return;
    CheckOServerMethodTable();
    if (ProgramSettings.GetInt("DisableAPI") != 0) return;
    int port = ProgramSettings.GetInt("OSERVERPORT");
    if (port <= 0 || port > 65535) port = kOServerDefaultPort;

    int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return;
    int one = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(descriptor, kBacklog) != 0) {
        Log(LogCategory::OServer, 1, "cannot listen on port %d", port);
        close(descriptor);
        DisconnectAll();
        return;
    }
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    server.descriptor = descriptor;
    server.port = port;
    RegisterProcess("OServer listen connections", ListenProcess, nullptr, kProcessOrdinary);
    SetProcessHandle(ListenProcess, nullptr, descriptor);
    server.started = true;
}

void StopOServer() {
    if (!server.started) return;
    UnregisterProcess(ListenProcess, nullptr);
    DisconnectAll();
    CloseListener();
    server.started = false;
}

bool OServerStarted() { return server.started; }

int OServerListeningPort() { return server.descriptor >= 0 ? server.port : 0; }

const std::vector<std::unique_ptr<OServerClient>>& OServerClients() { return server.clients; }

OServerClient& OServerAttachClient(int descriptor, const sockaddr_in& peer) {
    auto client = std::make_unique<OServerClient>();
    client->peer = peer;
    client->handle = descriptor;
    OServerClient& record = *client;
    server.clients.push_back(std::move(client));
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    int one = 1, receive = kReceiveBufferBytes;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
    RegisterProcess("OServer client process", ClientProcess, &record, kProcessOrdinary);
    SetProcessHandle(ClientProcess, &record, descriptor);
    return record;
}

bool OServerReceive(OServerClient& client, std::span<const uint8_t> bytes) {
    Log(LogCategory::OServer, 3, "data received: handle %d, len %d", client.handle,
        static_cast<int>(bytes.size()));
    if (log_detail::max_level[static_cast<int>(LogCategory::OServer)] >= 4)
        LogHexDump(LogCategory::OServer, 4, bytes.data(), static_cast<int>(bytes.size()));
    if (!Arrived(client, bytes)) {
        OServerDisconnect(client);
        return false;
    }

    if (client.mode == OServerMode::Undecided) {
        if (client.used < 4) return true;
        if (ReadWord(client.buffer.data()) == kOServerOpeningMagic) {
            if (client.used < kOServerOpeningBytes) return true;
            std::memcpy(client.opening_block, client.buffer.data(), kOServerOpeningBytes);
            Drop(client, kOServerOpeningBytes);
            client.mode = OServerMode::Binary;
        } else {
            client.mode = OServerMode::Text;
        }
    }
    // What a client's messages cause, malformed ones included, is logged, never shown on the till.
    OutsideCallMessages messages("OServer");
    return client.mode == OServerMode::Binary ? TakeFrames(client) : TakeTexts(client);
}

void OServerSend(const XmlNode& tree, OServerClient& client) {
    if (client.closing || client.handle < 0) return;
    std::vector<uint8_t> message;
    if (client.mode == OServerMode::Binary) {
        String body = tree.ToString(XmlForm::Bml);
        message.reserve(static_cast<size_t>(body.Length()) + 8);
        PutWord(message, kOServerFrameMagic);
        PutWord(message, static_cast<uint32_t>(body.Length()));
        message.insert(message.end(), body.Data(), body.Data() + body.Length());
        if (log_detail::max_level[static_cast<int>(LogCategory::OServer)] > 3) {
            Log(LogCategory::OServer, 3, "message sent: handle %d, size %d", client.handle,
                static_cast<int>(message.size()));
            LogHexDump(LogCategory::OServer, 4, message.data(), static_cast<int>(message.size()));
        }
    } else {
        String body = tree.ToString(XmlForm::Compact);
        if (log_detail::max_level[static_cast<int>(LogCategory::OServer)] > 2)
            Log(LogCategory::OServer, 3, "message sent: handle %d, size %d, \"%s\"", client.handle,
                body.Length(), LoggedText(body.View()).CStr());
        message.assign(body.Data(), body.Data() + body.Length());
        message.push_back(kOServerTextEnd);
    }
    if (client.output.size() - client.output_sent + message.size() >
        static_cast<size_t>(kOServerMaxMessageBytes)) {
        Log(LogCategory::OServer, 1, "client does not read its replies: handle %d", client.handle);
        OServerDisconnect(client);
        return;
    }
    client.output.insert(client.output.end(), message.begin(), message.end());
    // Queued bytes go first, so replies keep their order.
    if (client.output.size() - client.output_sent == message.size() && !Flush(client))
        OServerDisconnect(client);
}

XmlNode* OServerReplyEnvelope(XmlNode& reply, const XmlNode& request) {
    if (request.GetInt("data.void", 0) != 0) return nullptr;
    if (reply.Name().IsEmpty()) reply.SetName("msg");
    if (request.Find("header")) {
        XmlNode* header = reply.AddElement("header");
        header->AddText("from", "oserver");
        header->AddText("to", request.GetText("header.from", "anonymous").CStr());
    }
    if (request.Find("command")) {
        XmlNode* command = reply.AddElement("command");
        command->AddText("name", "smlpc");
        command->AddInt("reply", 1);
        command->AddText("id", request.GetText("command.id", "id").CStr());
    }
    return reply.AddElement("data");
}

void OServerReplyError(const XmlNode& request, const char* text, OServerClient& client) {
    XmlNode reply("msg");
    XmlNode* data = OServerReplyEnvelope(reply, request);
    if (!data) return;
    data->AddInt("status", -1);
    data->AddText("result", text);
    OServerSend(reply, client);
}

void OServerSendResult(const XmlNode& request, OServerClient& client, int result) {
    XmlNode reply("msg");
    XmlNode* data = OServerReplyEnvelope(reply, request);
    if (!data) return;
    data->AddInt("status", 0);
    data->AddInt("result", result);
    OServerSend(reply, client);
}

void AddOServerCloseHook(std::function<void(OServerClient&)> hook) {
    server.close_hooks.push_back(std::move(hook));
}

void OServerDisconnect(OServerClient& client) {
    if (client.busy > 0) {
        // The request that runs still holds the record; the last one to return frees it.
        if (!client.closing) {
            client.closing = true;
            UnregisterProcess(ClientProcess, &client);
            UnregisterProcess(ClientSendProcess, &client);
        }
        return;
    }
    auto at = std::find_if(server.clients.begin(), server.clients.end(),
                           [&](const auto& c) { return c.get() == &client; });
    if (at == server.clients.end()) return;
    Log(LogCategory::OServer, 1, "Client disconnect. Handle: %d", client.handle);
    UnregisterProcess(ClientProcess, &client);
    UnregisterProcess(ClientSendProcess, &client);
    client.closing = true;
    for (const auto& hook : server.close_hooks) hook(client);
    OServerNotifyClientClosed(client);
    OServerDeleteObjects(client.handle, 0);
    OServerRunDeferredDestructions();
    shutdown(client.handle, SHUT_WR);
    close(client.handle);
    // The list may have changed while the hooks ran.
    at = std::find_if(server.clients.begin(), server.clients.end(),
                      [&](const auto& c) { return c.get() == &client; });
    if (at != server.clients.end()) server.clients.erase(at);
    RefreshHoldUntil = 0;
}
