#pragma once
// The master's side of the second-generation radio hand-helds: the operations a logged-in
// hand-held asks for (table commands, clock-in and clock-out, reports, statistics and the data
// download) as rows of the session's operation table. The link and the session themselves are in
// devices/radio.
#include <cstdint>
#include <span>
#include <vector>

#include "devices/radio/radio_session.h"
#include "devices/radio/radio_transport.h"

// Logs, clears the message ids and logins, registers "Radio Terminal Global Process" and the
// FROM_ANTENA_V2 handler with the hand-helds' operations.
void StartRadioTerminalProtocol();
void StopRadioTerminalProtocol();

// The statistics bars of 24 hourly values (the hours 6..23 then 0..5), each value x 32 scaled by
// the largest absolute value; all 0 when that is 0.
std::vector<uint8_t> StatisticsBars(std::span<const double> hours);
