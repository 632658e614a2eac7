#pragma once
// NulPort ("NUL Port"): swallows everything its child sends and reports ready after each write,
// for trying printers and readers without hardware.
#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

extern const DeviceType kNulPortType;

class NulPort : public Device {
  public:
    void Poll() override;
};
