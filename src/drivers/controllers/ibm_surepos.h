#pragma once
// IbmSurePosController: the drawer controller of a terminal on one serial line, with two drawers.
// Every byte the controller sends is a status byte holding both drawers' sensors; a drawer sends 1
// to open and 2 to ask for its state, which comes with the next status byte.
#include <cstdint>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class IbmSurePosController : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x05010006;

    void Init() override;
    void Poll() override;
    [[nodiscard]] bool Close(bool force) override;
};

extern const DeviceType kIbmSurePosType;
