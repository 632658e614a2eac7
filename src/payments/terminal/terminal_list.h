#pragma once
// The registry rows of the card-terminal drivers, in the order the configuration window lists them.
#include <span>

struct DeviceType;

std::span<const DeviceType* const> PaymentTerminalTypes();
