#pragma once
// The wait box (ui/dialogs/wait_box.h) as a card terminal shows it while an operation from its
// operator menu runs: a title line and the operation's text. With abort allowed, every 120 s it asks
// whether to abort; a yes returns at once and the caller resets its operation.
#include <cstdint>
#include <functional>

inline constexpr int64_t kTerminalWaitAbortMs = 120000;

struct TerminalWaitBox {
    const char* title_line = "Processing electronic operation";
    const char* text = "";
    bool allow_abort = false;
};

// The abort question of every wait box that has none of its own; Confirm unless a test answers it.
using TerminalWaitQuestion = std::function<bool(const char* text)>;
void SetTerminalWaitQuestion(TerminalWaitQuestion question);

// Tests see the box instead of waiting in it: while set, RunTerminalWaitBox hands it the box and
// returns true at once, whatever the operation's state.
using TerminalWaitStandIn = std::function<void(const TerminalWaitBox& box)>;
void SetTerminalWaitStandIn(TerminalWaitStandIn stand_in);

// True when done() said the operation is over, false when the operator aborted it.
bool RunTerminalWaitBox(const TerminalWaitBox& box, const std::function<bool()>& done);
