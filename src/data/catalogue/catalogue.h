#pragma once
// The table catalogue: every table of the program's own record database, declared once with its
// typed record (see the *_records.h headers beside this one) and listed here with what opening
// it needs: its registered name, field list, table code and English alias.
#include <optional>
#include <span>
#include <string_view>

#include "data/tables/field_def.h"
#include "data/tables/table_def.h"

// Subjects under which the data dictionary groups the tables.
enum class CatalogueSection {
    SalesDocuments,
    CashiersSessionsAndTheBusinessDay,
    ProductsMenusAndPrices,
    EmployeesAndAccess,
    ClientsAndCards,
    LocalsAndTables,
    Payments,
    ParametersTerminalsAndPrinting,
    DispensersAndSensors,
    TablesThatAreOnlyKept,
};

const char* CatalogueSectionTitle(CatalogueSection section);

struct CatalogueTable {
    // The name as registered: a bare name is registered as "files.data." and the name; a name with
    // a '.' (config.orvtsc01, files.iva_dat) as it stands.
    const char* name;
    std::span<const FieldSpec> fields;  // in file order
    int record_size;                    // bytes of one record in memory
    const char* code;   // table code of a day table: a letter after an optional digit; "" for none
    const char* alias;  // English name under which the table is registered again, or null
    bool stored;        // false for a table held in memory only
    CatalogueSection section;
    const char* description;  // a paragraph for the data dictionary
    const char* notes;        // further Markdown for the data dictionary, or ""

    // A definition of the declared fields, named as registered.
    TableDef Definition() const { return TableDef(name, fields); }
};

// An English name of a catalogue table, and the name the table is registered under.
struct CatalogueAlias {
    const char* alias;
    const char* table;
};

// Every declared table, in the order of the data dictionary.
std::span<const CatalogueTable> CatalogueTables();
// The tables opened by the catalogue at start-up, in the order in which they are opened. The
// terminal table orvttpos and the parameter table config.orvtsc01 are opened earlier by the
// start-up itself and are not in this list.
std::span<const CatalogueTable* const> CatalogueOpenOrder();
// The aliases registered once every table is open, in that order.
std::span<const CatalogueAlias> CatalogueAliases();
// The declared table with that name: the registered name with or without its "files.data."
// prefix, or an alias. Null when none.
const CatalogueTable* FindCatalogueTable(std::string_view name);
