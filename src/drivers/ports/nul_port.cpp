#include "drivers/ports/nul_port.h"

#include "devices/links/device_connection.h"

const DeviceType kNulPortType = {
    .type_id = 0x06050001,
    .name = "NUL Port",
    .create = [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<NulPort>(); },
    .ports = 1,
    .inputs = 0,
    .icon = 84,
    .code_limit = 999,
};

void NulPort::Poll() {
    DeviceLinkEnd* child = PortCount() > 0 ? Port(0) : nullptr;
    if (!child || child->QueueEmpty()) return;
    // A pause ends the reading for this poll.
    while (child->ReadByte() >= 0) {
    }
    if (child->PeerStatus() != kDeviceReady) child->SetPeerStatus(kDeviceReady);
}
