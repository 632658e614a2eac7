#include "drivers/driver_list.h"

#include "devices/framework/device_registry.h"

// Each driver's file defines its row; this list names every one of them, and nothing else.
extern const DeviceType kGenericPrinterType;
extern const DeviceType kScreenPrinterType;

namespace {

// In the order the configuration window lists them.
const DeviceType* const kDriverRows[] = {
    &kGenericPrinterType,
    &kScreenPrinterType,
};

}  // namespace

void InstallDrivers() { InstallDeviceTypes(kDriverRows); }
