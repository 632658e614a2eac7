#pragma once
// The about screen of the Maintenance menu: the program's version, the radio transceiver's
// firmware version and the accepted end-user agreement.
#include <functional>
#include <optional>

#include "foundation/text/string.h"

// The firmware version that the radio transceiver reports, or nullopt without one; the radio
// layer connects it (until then there is no transceiver).
void SetTransceiverVersionSource(std::function<std::optional<String>()> source);

// Runs until a toolbar command is pending; an escape is consumed, other commands stay pending.
void ShowAbout();
