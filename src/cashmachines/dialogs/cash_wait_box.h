#pragma once
// The wait box (ui/dialogs/wait_box.h) as a cash machine shows it while an operator operation runs
// on it: a text in a centred window. With abort allowed, every 120 s it asks whether to abort; a
// yes returns at once and the caller resets its operation.
#include <functional>

struct CashWaitBox {
    const char* title = "Message";
    const char* text = "";
    int left = 11;
    int top = 17;
    int width = 30;
    int height = 6;
    bool allow_abort = false;
};

inline constexpr int64_t kCashWaitAbortMs = 120000;

// The question; Confirm unless a test answers it.
using CashWaitQuestion = std::function<bool(const char* text)>;

// True when done() said the operation is over, false when the operator aborted it.
bool RunCashWaitBox(const CashWaitBox& box, const std::function<bool()>& done,
                    const CashWaitQuestion& ask = {});
