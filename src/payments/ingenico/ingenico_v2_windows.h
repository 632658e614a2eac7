#pragma once
// The windows of the Ingenico v2 driver: its operator menu, the question when a purchase or refund
// answer never came, and the box shown while an operation of the menu runs.
#include <cstdint>
#include <functional>

// The operator menu on its three tabs: the code of the action chosen (4 to 15), or less than 4 when
// the menu was closed.
int RunIngenicoV2Menu();

// The choices of the time-out dialog.
inline constexpr int kTimeoutOk = 1;
inline constexpr int kTimeoutCancel = 2;
inline constexpr int kTimeoutPrintLast = 3;
// "Communication Timeout": the operator confirms or denies the payment, or has the terminal print
// its last receipt first. Beeps once, and waits for a button.
int RunIngenicoV2TimeoutDialog();

// How long an operation of the menu runs before the operator may abort it.
inline constexpr int64_t kIngenicoV2AbortMs = 180000;
// Shows the operation's text until done(); with an abort action the operator may abort after
// 180 s, which runs it. False when aborted.
bool RunIngenicoV2Wait(const char* text, const std::function<bool()>& done, std::function<void()> abort);
