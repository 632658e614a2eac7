#include "cashmachines/cash_machine_types.h"

#include "cashmachines/cashguard/cashguard_driver.h"

namespace {

const DeviceType* const kCashMachineRows[] = {&kCashGuardType};

}  // namespace

std::span<const DeviceType* const> CashMachineTypes() { return kCashMachineRows; }
