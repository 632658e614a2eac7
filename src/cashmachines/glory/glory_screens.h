#pragma once
// What the Glory driver shows and prints: the result screens of its operations (end of day,
// inventory, replenish, watermark and fund, missing denominations), the windows that stay open
// while the machine takes money in, the busy-retry window of a sale, the denomination quantity
// dialog, and the printed reports. Each printout is built as a job first, so that the same lines
// are printed from the screen and checked by the tests.
#include "cashmachines/glory/glory_driver.h"
#include "documents/jobs/print_job.h"

// The denominations the quantity dialog offers, in slot order (cents).
inline constexpr int32_t kGloryDenominations[kGlorySlots] = {2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};

// The fill level text of an inventory row ("" for none).
String GloryLevelText(int level);
// The title of an inventory kind (1 to 5; "" otherwise).
const char* GloryInventoryTitle(int kind);
// The denomination text of a row's value.
String GloryDescription(int32_t cents);

// The rows the inventory screen and report show, by the state's kind and flags.
DenominationList GloryInventoryRows(const GloryState& state);

// The printouts.
void BuildGloryEndDayPrintout(const GloryState& state, PrintJob& job);
void BuildGloryInventoryPrintout(const GloryState& state, PrintJob& job);
void BuildGloryLevelsPrintout(const GloryState& state, PrintJob& job);
void BuildGloryMissingValuePrintout(const GloryState& state, PrintJob& job);
void BuildGloryReplenishPrintout(const GloryState& state, PrintJob& job);

// After the inventory screen's OK in end-of-day mode 1: the fund difference levelling uses.
void NoteGloryFundDifference(GloryState& state);
// After the missing-value screen's OK: the smallest exchangeable value above the missing value.
void NoteGloryExchangeValue(GloryState& state);

// The denomination quantity dialog; on OK the counts go into the request's quantity slots (and,
// when setting the watermark or fund, into that list). True on OK.
bool ChooseGloryDenominations(GloryDriver& driver, bool replace_missing);
// The slots and lists the dialog's counts (one per kGloryDenominations entry) give.
void ApplyGloryDenominations(GloryState& state, const DenominationList& counts);
