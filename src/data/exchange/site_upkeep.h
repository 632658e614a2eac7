#pragma once
// Start-up upkeep of the site's data: tables written by older versions, or filled by imports, are
// brought to the current conventions. Every step changes nothing when the data already follows
// them, and every change goes through table edits and the journal, so it reaches every terminal.
#include <functional>

// Every terminal, right after "Program start": "files\data\ibersald.000" becomes
// "files\data\fcbalance.000" when the latter does not exist.
void RenameLegacyFiles();
// Master, after the start-up imports: list definitions, products, client fiscal data, cashier
// reserves, legacy payment methods, the legacy counter file, the default footer, GDPR parameters.
void UpgradeDataAtStart();
// Products get version "A" (and, when neither for sale nor for purchase, for sale).
void UpgradeProducts();
// Moves the client fiscal data of an old table (tfiscald or fiscaldt) into an empty fiscaldata.
void MoveFiscalData(const char* old_table);
// Moves the cashiers' reserved amounts into cashiertransport.
void MoveCashierReserve();
// Turns typed parameters "MPAG" into payment methods, unless the payment methods came from an import.
void ConvertLegacyPaymentMethods();
// Puts the typed parameter ("USPR", "DFLT") when it is missing or deleted.
void EnsureDefaultFooterParam();
// The migration of a legacy document-counter file, which the terminal network's counters connect.
void SetLegacyCounterImport(std::function<void()> import);
