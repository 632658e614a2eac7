#pragma once
// How a drawer talks to the controller or printer whose drawer port it sits on: single bytes over
// its connection. The drawer asks; the controller answers with the drawer's state, when it knows
// it. Any other byte from the controller counts as an answer without a state.
#include <cstdint>

enum class DrawerRequest : uint8_t {
    Open = 0x01,
    ReportState = 0x02,
};

enum class DrawerState : uint8_t {
    Closed = 0x00,
    Open = 0x01,
};

// Device message code that opens a drawer (SendDeviceMessage with this one byte).
inline constexpr uint8_t kOpenDrawerMessage = 1;
