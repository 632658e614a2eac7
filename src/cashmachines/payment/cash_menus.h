#pragma once
// The operator menus of the cash machines, opened by the plug-in commands "internal(Glory)",
// "internal(SafePay)" and "internal(Cashlogy)" on this terminal's machine of that family.
#include <cstdint>

// The first configured device 1..99 of the type family (0x0cFF0000 part) on this terminal, or 0.
uint32_t FindTerminalDeviceOfFamily(uint32_t family_id);
// Opens the menu of the machine of the family: "Device not found" without one; nothing when its
// variant is not the first or its driver is not running; Glory's needs operation 204.
void OpenCashMachineMenu(uint32_t family_id, bool needs_permission);
// Adds the three internal commands.
void ConnectCashMachineMenus();
