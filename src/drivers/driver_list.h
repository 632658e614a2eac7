#pragma once
// The drivers this program has: their registry rows, installed at start-up.

#include <span>

struct DeviceType;

// Installs the rows of every driver into the device registry, followed by the rows of the modules
// above (card terminals, cash machines).
void InstallDrivers(std::span<const DeviceType* const> more = {});
