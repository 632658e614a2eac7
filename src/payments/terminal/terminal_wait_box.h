#pragma once
// The box a card terminal shows while an operation from its operator menu runs: a title line and
// the operation's text, kept on the screen until the operation says it is over. With abort allowed,
// every 120 s it asks whether to abort; a yes returns at once and the caller resets its operation.
// The "User Task" (held by a counted guard, so that nested waits never end an outer one) wakes the
// loop every 100 ms so that it sees the driver's state.
#include <cstdint>
#include <functional>

inline constexpr int64_t kTerminalWaitAbortMs = 120000;

struct TerminalWaitBox {
    const char* title_line = "Processing electronic operation";
    const char* text = "";
    bool allow_abort = false;
};

// The abort question; Confirm unless a test answers it.
using TerminalWaitQuestion = std::function<bool(const char* text)>;
void SetTerminalWaitQuestion(TerminalWaitQuestion question);

// Tests see the box instead of waiting in it: while set, RunTerminalWaitBox hands it the box and
// returns true at once, whatever the operation's state.
using TerminalWaitStandIn = std::function<void(const TerminalWaitBox& box)>;
void SetTerminalWaitStandIn(TerminalWaitStandIn stand_in);

// True when done() said the operation is over, false when the operator aborted it.
bool RunTerminalWaitBox(const TerminalWaitBox& box, const std::function<bool()>& done);
