#include "devices/links/device_connection.h"

#include "devices/framework/device.h"

void DeviceConnection::Write(LinkSide side, std::span<const uint8_t> data) {
    if (side == LinkSide::Parent)
        down.Write(data, &child_, &parent_);
    else
        up.Write(data, &parent_, &child_);
}

void DeviceConnection::Pause(LinkSide side, int milliseconds) {
    if (side == LinkSide::Parent)
        down.Pause(milliseconds, &child_, &parent_);
    else
        up.Pause(milliseconds, &parent_, &child_);
}

void DeviceConnection::SetStatus(LinkSide side, uint32_t value) {
    Device& target = side == LinkSide::Parent ? child_ : parent_;
    if (target.status != kDeviceUnavailable) target.status = value;
}

uint32_t DeviceConnection::GetStatus(LinkSide side) const {
    return side == LinkSide::Parent ? child_.status : parent_.status;
}

int DeviceLinkEnd::ControlPeer(std::span<const uint8_t> message) { return Peer().Control(message); }
