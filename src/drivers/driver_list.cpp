#include "drivers/driver_list.h"

#include "devices/framework/device_registry.h"

// Each driver's file defines its row; this list names every one of them, and nothing else.
extern const DeviceType kGenericPrinterType;
extern const DeviceType kScreenPrinterType;

namespace {

const DeviceType* const kDriverTypes[] = {
    &kGenericPrinterType,
    &kScreenPrinterType,
};

}  // namespace

void InstallDriverTypes() { InstallDeviceTypes(kDriverTypes); }
