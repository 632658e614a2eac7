#pragma once
// Prices and taxes of a document: the tax summary, the fiscal kind and series prefix of a document
// type, the preparation of lines for a printed document, the order codes of radio terminals and the
// time stamps of lines. The per-table prices and taxes are methods of Mesa (sales/tables/mesa.h).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "data/catalogue/document_records.h"
#include "foundation/text/string.h"
#include "sales/tables/mesa.h"

class Table;

// One rate of a document's tax summary; value and tax are tax-included sums.
struct TaxSummaryEntry {
    double rate = 0;   // percent
    double value = 0;  // net value with tax
    double tax = 0;
};
// The tax summary of every item of lines, one entry per rate in first-seen order. Withholding
// articles are left out, and so are items worth nothing unless their article is a normal product.
// With negate both amounts are added negated.
std::vector<TaxSummaryEntry> TaxSummary(const OrderLineList& lines, bool negate);

// The series prefix of a document type: "NC", "NCM", "NCD" for credit notes in every country;
// under the certified or six-field fiscal rules "FT", "FS", "FTM", "FTD" (with "C" added for the
// types of a client invoice), possibly empty. nullopt when the type has no prefix rule.
std::optional<String> DocumentSeriesPrefix(int document_type);

// How a document shows its lines; see PrepareDocumentLines.
struct DocumentLineOptions {
    bool component_prices_shown = false;  // priced components are printed with their own prices
    bool keep_unpriced_components = false;
    bool zero_components = false;        // components stay, at price 0, their value folded into the line
    bool merge = false;                  // equal lines are merged
    bool keep_percentage_lines = false;  // service-charge lines stay
};
// Readies a copy of a document's lines for print: folds component values into their lines, drops
// information, empty consumption, withholding and (unless kept) service-charge lines, recalculates
// and merges equal lines ("MERGE_CHECK" of the settings gives the merge mode when present).
void PrepareDocumentLines(OrderLineList& lines, const DocumentLineOptions& options);

// Removes, with the journal, every record of a docheaderextra or docdetailextra table whose code is
// 302 or 303 (the registration marks).
void EraseRegistrationExtras(Table& table);

// Whether a radio terminal's employee may ask for the table's bill: without access 316 or for a
// table that is not open, tell gets the refusal for the hand-held (two 16-character lines, beep).
bool RadioMayBill(const Mesa& table, int employee,
                  const std::function<void(const char* text, bool beep)>& tell);

// An entry keyed on a radio terminal: an order code and its quantity.
struct RadioEntry {
    int code = 0;
    double quantity = 0;
};
// Turns the order codes into article codes (-1 when unknown); a quantity above 90 asks for that
// many half doses less 90 of the article's half-dose article (-1 when it has none).
void MapRadioOrderCodes(std::span<RadioEntry> entries);

// Line time stamps: UTC microseconds written as 16 zero-padded digits.
String FormatStamp(int64_t value);
// The program's UTC clock in microseconds, plus seconds.
int64_t StampMicroseconds(int seconds);
String StampText(int seconds);
// A zeroed extra record with the code and the stamp of now as value.
DocDetailExtraRecord InitStampExtra(int code);

// What the loyalty service is told about a table.
enum class LoyaltyMode : int {
    BeforePayment = 0,  // the bill or the payment is about to be made
    Confirm = 1,
    Cancellation = 3,  // ordered lines were cancelled
};
// The loyalty step: 0 success, 2 communication failure, any other value a refusal. The loyalty
// service connects it; unset counts as success.
void SetLoyaltyStep(std::function<int(Mesa& table, LoyaltyMode mode, bool offline)> step);
// Runs the loyalty step, asking to try again or proceed while the service cannot be reached; true
// when it succeeded, when nothing is connected or when the employee chose to proceed.
bool RunLoyaltyStep(Mesa& table, LoyaltyMode mode, bool offline);
// The number of people of a walk-in that Mesa::AskLoyaltyPersons gives: kNoLoyaltyPersons when the
// service gives none, another negative value on a connection error. The loyalty service connects
// it; unset gives none.
void SetLoyaltyPersonsQuery(std::function<int(const Mesa& table)> query);
// The system printer of this terminal, for documents that have no printer route; unset gives 1.
void SetSystemPrinterQuery(std::function<int()> query);
int SystemPrinterNumber();

// Set by OnConsumptionTableChanged, the table listener that runs while an employee's consumption
// is closed; the closing code clears it before and reads it after.
extern bool ConsumptionUpdateArrived;
void OnConsumptionTableChanged();
