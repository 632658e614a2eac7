#pragma once
// The main modes that the main screen loop runs, by their number (the toolbar button's, or a
// screen's request).
#include "ui/window/toolbar_state.h"

enum MainMode : int {
    kTableMapMode = 1,
    kPlugInsMode = 2,
    kSalesMode = 3,
    kFilesMode = 4,
    kCashierMode = 5,
    kMaintenanceMode = 6,
    // Modes above this one have no toolbar option of their own.
    kLastToolbarMode = 6,
    // The technical portal (the toolbar's seventh button): the web page at the address of the
    // setting "TechnicalPortalAddress", opened by the web-request plug-in.
    kTechnicalPortalMode = 8,
};

// Whether this program runs the mode.
bool IsMainMode(int mode);
// Runs the mode for the employee until it returns (a request may be left for the loop).
void RunMainMode(int mode, int employee);
