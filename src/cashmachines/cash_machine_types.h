#pragma once
// The registry rows of the cash machines this program drives, in registry order.
#include <span>

struct DeviceType;

std::span<const DeviceType* const> CashMachineTypes();
