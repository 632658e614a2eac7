#pragma once
// Ports of another platform: here they keep their settings and accept their control codes but move
// no data. A printer on an Android Bluetooth port keeps its bytes queued until it flushes them.
#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

extern const DeviceType kAndroidBluetoothPortType;
extern const DeviceType kMobilePrinterServicePortType;

class AndroidBluetoothPort : public Device {
  public:
    // Flush (101) drops the queue toward the port; every other code is ignored.
    int Control(std::span<const uint8_t> message) override;
};

class MobilePrinterServicePort : public Device {};
