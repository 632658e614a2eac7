#pragma once
// The drivers this program has: their registry rows, installed at start-up.

// Installs the rows of every driver into the device registry.
void InstallDrivers();
