#pragma once
// The panel that slides in from the right edge with what an employee needs between sales: the
// cash drawer, the currency switch, and the actions that other modules add. Reached by the drawer
// key and the drawer zone of the toolbar.
#include <functional>
#include <vector>

#include "foundation/text/string.h"

struct QuickAction {
    String caption;
    int colour = 0xFF;
    bool enabled = true;
    std::function<void()> run;  // runs after the panel has gone
};
// A module's buttons for the employee, appended in the order the modules were added.
using QuickActionRow = std::function<void(int employee, std::vector<QuickAction>& actions)>;
void AddQuickActionRow(QuickActionRow row);

// Checks toolbar option 7 of this terminal (value 1 enables the panel, 2 lets it ask who is working
// when nobody is, 4 asks his password unless his card identified him), makes that employee current
// for the duration and runs the chosen action. Without the right to the panel the drawer opens at
// once when allowed; one available button runs without the panel. Does nothing when called again
// while it runs.
void QuickActionPanel();
