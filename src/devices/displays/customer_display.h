#pragma once
// How the rest of the program shows something to the customer: two lines, each a text and an
// optional amount, sent as a DisplayRecord to customer display n on whichever terminal owns it.
#include <cstdint>
#include <string_view>

#include "devices/displays/display_record.h"

// The tick of the last record shown to a customer display.
extern int64_t LastCustomerDisplayTick;

struct CustomerDisplayLine {
    std::string_view text;
    double amount = 0;
    bool show_amount = false;  // the amount text is written in the currency in use
};

// The record of two lines (texts cut to 31 bytes).
DisplayRecord BuildDisplayRecord(DisplayKind kind, const CustomerDisplayLine& line1,
                                 const CustomerDisplayLine& line2);

// Sends the record to display number display; below 0 this terminal's "DSPDEF" (0 when missing),
// and 0 sends nothing. Answers the tick of the call, which also becomes CurrentTicks and
// LastCustomerDisplayTick.
int64_t ShowOnCustomerDisplay(DisplayKind kind, const CustomerDisplayLine& line1,
                              const CustomerDisplayLine& line2, int display = -1);
