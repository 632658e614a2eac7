#pragma once
// The coin and note report of a cash machine (its inventory, what a replenish or a collection
// moved): coins and notes in two lists with their totals, OK, and a print button when the report
// can be printed. The printout lists every row with its count and the totals.
#include <functional>
#include <vector>

#include "cashmachines/base/denominations.h"
#include "documents/jobs/print_job.h"
#include "foundation/text/string.h"

struct DenominationReport {
    const char* title = "Inventory";
    const char* coin_caption = "Coin\tQnt.";
    const char* note_caption = "Bill\tQnt.";
    const char* coin_total = "Total Coin";
    const char* note_total = "Total Bill";
    const char* total = "Total Inventory";
    // The printout's heading and total lines; no print button without a heading.
    const char* print_heading = nullptr;
    const char* print_coin_total = "Total Coins Inserted:";
    const char* print_note_total = "Total Bills Inserted:";
    const char* print_total = "Total Money Replenished:";
};

// The printout: start of document, the heading, date and time centred, "Value  Qnt.", a rule, one
// line per row (smallest value first), a rule, the three totals, end of document.
void BuildDenominationPrintout(const DenominationReport& report, const DenominationList& rows, PrintJob& job);
// Shows the report until OK; the print button sends the printout to this terminal's system printer.
void ShowDenominationReport(const DenominationReport& report, const DenominationList& rows);
