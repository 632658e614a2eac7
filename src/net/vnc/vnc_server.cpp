#include "net/vnc/vnc_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "net/vnc/vnc_session.h"
#include "ui/display/keysym_translation.h"
#include "ui/input/pointer.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"

namespace {

constexpr int kBacklog = 4;
constexpr int kReadSize = 512;
constexpr int64_t kSendPeriodMs = 20;

struct VncClient {
    sockaddr_in6 peer{};
    int descriptor = -1;
    std::unique_ptr<VncSession> session;
};

struct VncServer {
    bool running = false;
    int descriptor = -1;
    int port = 0;
    VncSettings settings;
    VncScreen screen;
    std::vector<std::unique_ptr<VncClient>> clients;
};

VncServer server;

int SettingOr(const char* key, int fallback) {
    int value = ProgramSettings.GetInt("%s", key);
    return value != 0 ? value : fallback;
}

VncSettings ReadSettings() {
    VncSettings settings;
    settings.compression_level = SettingOr("VNCCOMPRESSION", 5);
    settings.window_bits = SettingOr("VNCWINDOW", 14);
    settings.network_buffer_size = SettingOr("VNCNetworkBufferSize", 32768);
    settings.raw_image_buffer_size =
        SettingOr("VNCRawImageBufferSize", ProgramSettings.GetInt("LOWMEMORY") >= 1 ? 65536 : 262144);
    settings.wait_update_request = ProgramSettings.GetInt("VNCWaitUpdateRequest") != 0;
    return settings;
}

void TakeScreen() { server.screen = {&ScreenBitmap, ScreenWidth, ScreenHeight, ScreenColumns, ScreenRows}; }

bool ClientSendProcess(void* context);
bool ClientDataProcess(void* context);

void Disconnect(VncClient* client) {
    Log(LogCategory::Vnc, 1, "Client disconnect. Handle: %d", client->descriptor);
    UnregisterProcess(ClientSendProcess, client);
    UnregisterProcess(ClientDataProcess, client);
    shutdown(client->descriptor, SHUT_RDWR);
    close(client->descriptor);
    auto it = std::find_if(server.clients.begin(), server.clients.end(),
                           [client](const std::unique_ptr<VncClient>& c) { return c.get() == client; });
    if (it != server.clients.end()) server.clients.erase(it);
}

void ScheduleSend(VncClient* client) { SetProcessPeriod(ClientSendProcess, client, kSendPeriodMs); }

bool ClientSendProcess(void* context) {
    auto* client = static_cast<VncClient*>(context);
    VncSession& session = *client->session;
    if (session.Produce() == VncVerdict::Disconnect) {
        Disconnect(client);
        return true;
    }
    if (!session.HasOutput()) {
        if (!session.HasWork()) SetProcessPeriod(ClientSendProcess, client, 0);
        return false;
    }
    std::span<const uint8_t> unsent = session.Unsent();
    ssize_t sent = send(client->descriptor, unsent.data(), unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
        Disconnect(client);  // the viewer is gone
        return true;
    }
    Log(LogCategory::Vnc, 4, "data sent: handle %d, len: req %d, sent %d", client->descriptor,
        static_cast<int>(unsent.size()), static_cast<int>(sent));
    if (sent == 0) {
        Disconnect(client);
        return true;
    }
    session.Sent(static_cast<size_t>(sent));
    return true;
}

bool ClientDataProcess(void* context) {
    auto* client = static_cast<VncClient*>(context);
    char buffer[kReadSize];
    ssize_t got = recv(client->descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0) {
        Disconnect(client);
        return true;
    }
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
        // A reset connection stays readable: reading on would spin.
        Disconnect(client);
        return true;
    }
    Log(LogCategory::Vnc, 4, "data received: handle %d, len %d", client->descriptor, static_cast<int>(got));
    if (client->session->Receive(std::string_view(buffer, static_cast<size_t>(got))) ==
        VncVerdict::Disconnect) {
        Disconnect(client);
        return true;
    }
    if (client->session->HasWork()) ScheduleSend(client);
    return true;
}

void SetSocketOptions(int descriptor) {
    int one = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool ListenProcess(void*) {
    sockaddr_in6 peer{};
    socklen_t length = sizeof peer;
    int descriptor =
        accept4(server.descriptor, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (descriptor < 0) return false;
    Log(LogCategory::Vnc, 1, "Client connect. Handle: %d", descriptor);
    SetSocketOptions(descriptor);
    int buffer = server.settings.network_buffer_size;
    setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);

    if (server.clients.empty()) TakeScreen();
    auto client = std::make_unique<VncClient>();
    client->peer = peer;
    client->descriptor = descriptor;
    VncInput input;
    input.key = [](uint32_t keysym, bool pressed) { VncInjectKeysym(keysym, pressed); };
    input.pointer = [](int x, int y, bool pressed) { InjectPointer(x, y, pressed); };
    client->session =
        std::make_unique<VncSession>(descriptor, server.screen, server.settings, std::move(input));
    VncClient* raw = client.get();
    server.clients.push_back(std::move(client));
    RegisterProcess("VNC client send data", ClientSendProcess, raw, kRunsWhenRestricted);
    RegisterProcess("VNC client data process", ClientDataProcess, raw, kRunsWhenRestricted);
    SetProcessHandle(ClientDataProcess, raw, descriptor);
    ScheduleSend(raw);
    return true;
}

// A socket listening on every address (IPv6 with IPv4 mapped, else IPv4 alone); -1 on failure.
int OpenListener(int port) {
    int descriptor = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    bool v6 = descriptor >= 0;
    if (!v6) descriptor = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    int one = 1, zero = 0;
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int bound;
    if (v6) {
        setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        bound = bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        bound = bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (bound != 0 || listen(descriptor, kBacklog) != 0) {
        close(descriptor);
        return -1;
    }
    SetSocketOptions(descriptor);
    return descriptor;
}

}  // namespace

int VncServerPort(int setting, int terminal_number) {
    return setting > 1024 ? setting : 5900 + terminal_number;
}

void StartVncServer(int port) {
    if (server.running) return;
    int descriptor = port > 0 && port <= 65535 ? OpenListener(port) : -1;
    if (descriptor < 0) {
        Log(LogCategory::Vnc, 1, "Error: port %d already in use", port);
        return;
    }
    Log(LogCategory::Vnc, 1, "Orvanto integrated VNC server started");
    server.descriptor = descriptor;
    server.port = port;
    server.settings = ReadSettings();
    TakeScreen();
    RegisterProcess("VNC server listen", ListenProcess, nullptr, kRunsWhenRestricted);
    SetProcessHandle(ListenProcess, nullptr, descriptor);
    server.running = true;
}

void StopVncServer() {
    if (!server.running) return;
    UnregisterProcess(ListenProcess, nullptr);
    shutdown(server.descriptor, SHUT_RDWR);
    close(server.descriptor);
    server.descriptor = -1;
    VncDisconnectAll();
    server.running = false;
    Log(LogCategory::Vnc, 1, "Orvanto integrated VNC server stopped");
}

bool VncServerRunning() { return server.running; }

void VncInvalidateCells(int column, int row, int columns, int rows) {
    for (const std::unique_ptr<VncClient>& client : server.clients) {
        client->session->Invalidate(column, row, columns, rows);
        ScheduleSend(client.get());
    }
}

void VncBell() {
    for (const std::unique_ptr<VncClient>& client : server.clients) {
        client->session->RingBell();
        ScheduleSend(client.get());
    }
}

void VncDisconnectAll() {
    while (!server.clients.empty()) Disconnect(server.clients.back().get());
}

int VncViewerCount() { return static_cast<int>(server.clients.size()); }
