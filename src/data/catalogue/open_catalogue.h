#pragma once
// Opening the catalogue at start-up: every catalogue table is opened from its file (or, for
// explodedproductpart, held in memory), registered, given its table code and its listeners, and
// finally registered under its English alias. The tables live until the program ends and are
// reached by name through Table::Lookup.
#include <string_view>

#include "data/tables/table.h"

// Opens the catalogue's tables in their order. A missing file leaves its table empty. The terminal
// table orvttpos and the parameter table config.orvtsc01, opened earlier by the start-up, only
// receive their listeners here, when they are registered. The data layer's own listeners are
// attached here: face values (orvttprm), key functions (orvtttec), parameters (config.orvtsc01)
// and the exploded product parts (unit, productpart).
void OpenTableCatalogue();

// Gives a day table its catalogue code: one letter after an optional digit ("c", "1d").
void ApplyTableCode(Table& table, const char* code);

// A listener that a module attaches to a catalogue table (named as registered or by its bare
// name): kept until the catalogue opens, then added to the table, which runs it at once and after
// every later change. Added after the opening, it is attached at once.
void AddCatalogueListener(std::string_view table, Table::Listener listener);

// Whether some parameter of type "FCVL" (the face values of notes and coins) has a value; kept up
// to date by the catalogue's listener of orvttprm.
bool AnyFaceValueParameter();
