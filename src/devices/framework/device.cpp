#include "devices/framework/device.h"

#include "devices/links/device_connection.h"

bool Device::Close(bool) { return true; }

int Device::Control(std::span<const uint8_t>) { return 0; }

bool Device::CarriesSecrets() const {
    uint32_t cls = DeviceClassOf(type_id_);
    return cls == kReaderDevices || cls == kControllerDevices || cls == kPaymentTerminals ||
           DeviceSubclassOf(type_id_) == kAntennaSubclass;
}

DeviceLinkEnd* Device::Input(int index) const {
    return index >= 0 && index < InputCount() ? inputs_[index] : nullptr;
}

DeviceLinkEnd* Device::Port(int index) const {
    return index >= 0 && index < PortCount() ? ports_[index] : nullptr;
}

void Device::Establish(uint32_t instance_id, const DeviceType* type, uint32_t type_id, int ports,
                       int inputs) {
    instance_id_ = instance_id;
    type_ = type;
    type_id_ = type_id;
    ports_.assign(ports > 0 ? ports : 0, nullptr);
    inputs_.assign(inputs > 0 ? inputs : 0, nullptr);
}

void Device::OpenTree() {
    Init();
    for (DeviceLinkEnd* end : ports_)
        if (end) end->Peer().OpenTree();
}

void Device::DetachPeer(const Device& peer) {
    for (DeviceLinkEnd*& end : ports_)
        if (end && &end->Peer() == &peer) end = nullptr;
}
