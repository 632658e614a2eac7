#pragma once
// The Glory operator menu and the dialogs that prepare each operation before its request goes to
// the machine: the driver's poll sends it while the menu waits, and the reply's screens open on
// top. The hooks let tests answer the dialogs and the wait without windows.
#include <functional>
#include <optional>

#include "cashmachines/glory/glory_driver.h"

struct GloryMenuHooks {
    std::function<bool(int access)> may_do;  // the employee's access checks unless set
    std::optional<int> choice;               // the list or button chosen in the operation's dialog
    std::optional<int> end_day_mode;         // the end-of-day mode chosen
    std::optional<double> amount;            // the amount typed
    std::function<bool()> denominations;     // the denomination dialog: OK or Cancel
    std::function<bool()> wait;              // the wait window: true when the operation ended
};

// The menu window (the plug-in command "internal(Glory)" opens it).
void GloryOperatorMenu(GloryDriver& driver);
// What the menu button with that code does (1 to 14).
void RunGloryMenuButton(GloryDriver& driver, int code, const GloryMenuHooks& hooks);
// End Day: its access, the mode dialog (each mode with its own access), the balance for mode 1.
void GloryEndDay(GloryDriver& driver, const GloryMenuHooks& hooks);
// The end-of-day mode chosen and allowed (and remembered for the next time); nullopt otherwise.
std::optional<int> ChooseGloryEndDayMode(const GloryMenuHooks& hooks);
// "Please Wait..." until the operation ends; with abort allowed it offers every 120 s to abandon
// it. False when abandoned.
bool GloryWait(GloryDriver& driver, bool allow_abort, const GloryMenuHooks& hooks);
