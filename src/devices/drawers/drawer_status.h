#pragma once
// Drawer state across terminals: a drawer whose settings name a terminal reports every state it
// learns to that terminal in DRAWER_STATUS_INFO (code 51, then the state byte). The terminal keeps
// the last state in DrawerOpenFlag, on which the sale screen waits for the drawer to be closed.
#include <array>
#include <cstdint>
#include <span>

#include "devices/drawers/drawer_line.h"

// The state byte of the last report received (0 closed, 1 open).
extern uint8_t DrawerOpenFlag;

std::array<uint8_t, 2> BuildDrawerStatus(DrawerState state);
// Sends the report to terminal (this one included when it is named).
void SendDrawerStatus(int terminal, DrawerState state);
// Handler of DRAWER_STATUS_INFO on the record's bytes: sets DrawerOpenFlag and wakes a screen
// waiting for card events. A record without its state byte is dropped.
void HandleDrawerStatus(std::span<const uint8_t> record);
// Adds the handler's row to the network table (deferred until an unrestricted pass).
void RegisterDrawerStatusHandler();
