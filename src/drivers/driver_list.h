#pragma once
// The drivers this program has: installs their registry rows (once at start-up, before the drivers
// file is read).

void InstallDriverTypes();
