#pragma once
// The program settings: "orvanto.ini" of the working directory, overridden by per-terminal entries
// and, above those, by environment variables. Every subsystem reads its settings here.
#include <cstdint>

#include "foundation/settings/ini_file.h"

// The program settings store; empty until LoadProgramSettings.
extern IniFile ProgramSettings;

// Mask of the country the site works in, from the setting "Country" (ApplyTerminalSettings).
extern uint32_t CountryFlags;

// The bits of CountryFlags, each named for what it switches on.
enum CountryBit : uint32_t {
    kListsDocumentsWithoutType = 0x1,  // documents of type 0 appear in the registers and listings
    kNoArticleOnlyReports = 0x2,       // the daily report offers no "articles only" breakdown
    kTurkishRules = 0x4,               // Turkey; no rule reads it yet
    kPricesWithoutTax = 0x8,           // prices are kept without tax; tax tables show no base
    kDailyGrandTotal = 0x10,           // the day's grand total and report number are counted
    kCreditNoteTaxNumber = 0x20,       // a credit note takes the tax number of the original's movements
    kCompanyLineOnListings = 0x40,     // listings print the company's tax number and name
    kGreekRules = 0x80,                // Greece; no rule reads it yet
    kBaseBeforeTax = 0x100,            // percentage bases are line values before tax
    kNoPartialDetails = 0x200,         // the partial subtotal dialog hides "No det." and "OK"
    kCertifiedDocuments = 0x400,       // signed templates and bills, required fields, five-field chain
    kBaseWithDiscount = 0x800,         // percentage bases are net values plus their discount
    kCreditReferenceLine = 0x1000,  // refunds print the referenced document; credit notes replace subtotals
    kSpanishRules = 0x2000,         // simplified-invoice limits and mandatory tax numbers
    kChainWithLinesDigest =
        0x4000,  // six-field chain with the lines digest; small sales are simplified invoices
    kMenusAtRegistration = 0x8000,  // menu discounts are spread when a document is registered
};

// The environment variables that override the setting of the same name, in the order applied.
extern const char* const kEnvironmentOverrides[37];

// Loads "orvanto.ini" (a missing file leaves the store empty) and applies the environment.
void LoadProgramSettings();
// Sets every setting named in kEnvironmentOverrides whose variable exists to the variable's text;
// then "InetdNRPMode" switches the terminal to read-only with networking, API, HTTP, mouse and VNC
// off.
void ApplyEnvironmentOverrides();
// Applies the entries "<terminal>.key" to key, then the environment again, then sets CountryFlags.
// Precedence: environment, then per-terminal entry, then the plain entry.
void ApplyTerminalSettings(int terminal);
// CountryFlags from "Country": a number (first character a digit) is the mask itself; a country code
// (SE, TR, BR, PT, ES, GR, GB, AO, FR; any case) gives its mask; anything else 0.
void ApplyCountrySetting();
