#pragma once
// What the cash day needs from the world around it: numbers from the master, boxes for the user,
// printing and drawers. Each link has a working default; tests replace them, and later modules may.
//
// A box is never opened while a journal transaction is open: ReportCashError queues the text
// instead, so that nothing waits for a user between a change and its commit.
#include <cstdint>
#include <functional>

#include "foundation/core/error_types.h"

class PrintJob;

struct CashdayLinks {
    // The next value of a counter of the master (GetCounterNumber).
    std::function<int32_t(int kind, int increment)> next_counter;
    // An error box (ErrorBox).
    std::function<void(ErrorType type, const char* text)> error_box;
    // A warning with OK alone (WarningBox).
    std::function<void(const char* text)> warning_box;
    // A question with OK and Cancel; true for OK (Confirm).
    std::function<bool(const char* text)> confirm;
    // A question with two captions; true for the first (ConfirmBox).
    std::function<bool(const char* text, const char* first, const char* second)> choose;
    // Hands a finished job to its printer (PrintJob::Send).
    std::function<void(PrintJob& job, int printer)> send_print_job;
    // Sends the one-byte message to a device instance (SendDeviceMessage).
    std::function<void(uint32_t instance, uint8_t message)> device_message;
};

// The links in use; SetCashdayLinks replaces the set, an empty member keeps its default.
const CashdayLinks& CashLinks();
void SetCashdayLinks(CashdayLinks links);
// Back to the defaults.
void ResetCashdayLinks();

// An error for the user: a box, or queued while a transaction is open.
void ReportCashError(ErrorType type, const char* text);
// A warning for the user: a box, or queued while a transaction is open.
void ReportCashWarning(const char* text);
