#include "drivers/ports/server_socket_port.h"

#include "devices/drivers_process/device_drivers.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "foundation/log/log.h"

namespace {

constexpr SettingRow kServerSocketRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"PORT", "Port", SettingKind::Number, 5, "2425"},
};
constexpr SettingsForm kServerSocketForm("Socket Port", kServerSocketRows);

void ServerSocketDefaults(DeviceConfig& config) {
    if (config.GetInt("PORT") == 0) kServerSocketForm.WriteDefaults(config);
}

void ConfigureServerSocket(DeviceConfig& config) { (void)kServerSocketForm.Run(config); }

}  // namespace

const DeviceType kServerSocketPortType = {
    .type_id = 0x06060002,
    .name = "Server Socket Port",
    .create = [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<ServerSocketPort>(); },
    .configure = ConfigureServerSocket,
    .set_defaults = ServerSocketDefaults,
    .ports = 1,
    .inputs = 0,
    .icon = 46,
    .code_limit = 999,
};

void ServerSocketPort::Init() {
    server_.new_connection_handler = [](TcpSocket& client) {
        (void)client.SetBlocking(false);
        (void)client.SetNoDelay(true);
        WakeDeviceDrivers();  // bytes that waited for a client go out
    };
    server_.data_handler = [this](TcpSocket& client, std::span<const uint8_t> bytes) {
        Receive(client, bytes);
    };
    // A port already in use leaves the port without clients; nothing is reported.
    (void)server_.Listen(Config().GetInt("PORT"));
}

// A client that sends faster than the child reads would hold the program's memory without end: once
// its bytes would pass the bound, it is closed, and the other clients and the child go on.
void ServerSocketPort::Receive(TcpSocket& client, std::span<const uint8_t> bytes) {
    const DeviceLinkEnd* end = ChildEnd();
    const int64_t waiting = end ? end->Connection().down.UnreadBytes() : 0;
    if (waiting + static_cast<int64_t>(bytes.size()) > kMostWaitingForChild) {
        Log(LogCategory::Device, 1,
            "Server Socket Port %d: client closed, %lld bytes already waiting for the device. Handle: %d",
            Config().GetInt("PORT"), static_cast<long long>(waiting), client.descriptor());
        client.Close();
        return;
    }
    DeliverToChild(bytes);
}

void ServerSocketPort::Poll() {
    if (!ChildEnd()) return;
    FillSendBuffer();
    if (Unsent() == 0) {
        ReportToChild(kDeviceReady);
        return;
    }
    if (server_.clients().empty()) return;
    PortWrite write = WriteBytes(SendBuffer());
    if (write.outcome == PortWrite::Outcome::Written) ConsumeSent(write.count);
    if (NothingWaiting()) ReportToChild(kDeviceReady);
}

bool ServerSocketPort::NeedsPolling() const {
    if (!ChildEnd()) return false;
    // Bytes wait for a client without polls: one that connects wakes the drivers.
    if (NothingWaiting()) return !ChildReady();
    return !server_.clients().empty();
}

PortWrite ServerSocketPort::WriteBytes(std::span<const uint8_t> bytes) {
    if (server_.clients().empty()) return PortWrite::Blocked();
    TcpSocket& client = *server_.clients().front();
    TcpSocket::SendResult sent = client.Send(bytes);
    switch (sent.status) {
        case TcpSocket::SendStatus::Sent:
            return PortWrite::Wrote(static_cast<int>(sent.bytes));
        case TcpSocket::SendStatus::WouldBlock:
            return PortWrite::Blocked();
        case TcpSocket::SendStatus::Broken:
            // The client is gone: the next one (or the next to connect) takes the bytes.
            client.Close();
            return PortWrite::Error();
        case TcpSocket::SendStatus::Closed:
            return PortWrite::Error();
    }
    return PortWrite::Error();
}
