#pragma once
// The countdown windows of the unattended work: the automatic day close and the automatic openings
// at start-up. Each counts down by itself and goes ahead at 0, so that nothing waits for a user;
// "OK" goes ahead at once, "Cancel" stops and "Help" shows the help page and starts the count again.
#include <string>
#include <vector>

enum class [[nodiscard]] CountdownAnswer : uint8_t{
    GoAhead,  // "OK", or the count reached 0
    Cancelled,
};

// "Automatic Closing Day": 120 seconds.
CountdownAnswer AutomaticCloseCountdown();

enum class OpeningKind : uint8_t { Cashiers, Sessions };
// "Automatic Openning" over the names of what is about to open: 30 seconds.
CountdownAnswer AutomaticOpeningCountdown(OpeningKind kind, const std::vector<std::string>& names);
