#pragma once
// The DLE-framed link of several card terminals: DLE STX, the message with every DLE doubled,
// DLE ETX and an XOR check of the message bytes, the DLE and the ETX. ACK and NAK travel alone.
#include <string_view>

#include "devices/protocol/frame_scanner.h"

// end_always: DLE ETX ends a frame even after a doubled DLE (peers that do not double it there).
FrameRule DleFrameRule(bool end_always = false);

// The money of a request's data.value in cents, or -1 when it does not fit eight digits
// (negative, or above 999999.99).
int64_t EightDigitCents(double value);
