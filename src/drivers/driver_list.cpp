#include "drivers/driver_list.h"

#include "devices/framework/device_registry.h"
#include "drivers/drawers/generic_drawer.h"

namespace {

const DeviceType* const kDriverRows[] = {
    &kGenericDrawerType,
};

}  // namespace

void InstallDrivers() { InstallDeviceTypes(kDriverRows); }
