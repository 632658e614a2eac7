/*
 * Brings the record database up in steps that the start-up calls one by one. The terminals and
 * parameter tables come first, as the other steps read settings from them; the remaining tables,
 * the recovery, the remembered values and the master's upkeep build on those. The two early tables
 * are shared by the functions here through accessors, while later tables are found by name in the
 * registry. Steps that change the site's data return at once on a terminal that is not the master.
 */
#include "app/data_startup.h"

#include <cstring>
#include <memory>

#include "data/access/access_checks.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/kept_records.h"
#include "data/catalogue/open_catalogue.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/exchange/backup.h"
#include "data/exchange/data_import.h"
#include "data/exchange/site_upkeep.h"
#include "data/journal/journal.h"
#include "data/memory/remembered_values.h"
#include "data/params/applied_parameters.h"
#include "data/params/parameters.h"
#include "data/query/query_language.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "foundation/core/memory.h"
#include "foundation/hooks/hooks.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/file_names.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"

namespace {

// The two tables opened before all others live as long as the program; the registry points at them.
Table& TerminalsTable() {
    static Table table;
    return table;
}

Table& ParametersTable() {
    static Table table;
    return table;
}

// Takes the table's layout from the catalogue's declaration, which can be looked up before the
// catalogue's tables are opened. An undeclared name is a critical error, since no later step can
// do without these two tables.
void OpenDeclared(Table& table, const char* name) {
    const CatalogueTable* declared = FindCatalogueTable(name);
    if (!declared) CriticalError("Table catalogue: a start-up table is not declared\n");
    table.Open(declared->Definition());
}

}  // namespace

// The renaming comes before the opens, so that they find the files under their present names. The
// journal's switch is connected after them because it reads a parameter.
void OpenTerminalTables() {
    RenameLegacyFiles();
    // A new site has no data folders yet; the master writes its tables, crash log, exports and
    // imports there.
    if (ThisTerminal.IsMaster()) {
        for (const char* folder : {"files/data", "temp", "files/export", "files/import", "files/modem"})
            MakeDirs(folder);
    }
    OpenDeclared(TerminalsTable(), TerminalRecord::kTableName);
    OpenDeclared(ParametersTable(), "config.orvtsc01");
    // The parameter is read whenever the journal asks, not once here. A missing or zero "TRNSCT"
    // leaves the log on.
    Journal::Instance().SetLogSwitchedOff([] { return GetParamInt("TRNSCT", 0) != 0; });
    ConnectLogPermission();
}

// Clears and refills the same two Table objects instead of making new ones, so the registry's
// pointers to them stay valid.
void ReopenTerminalTables() {
    TerminalsTable().Clear();
    ParametersTable().Clear();
    OpenDeclared(TerminalsTable(), TerminalRecord::kTableName);
    OpenDeclared(ParametersTable(), "config.orvtsc01");
}

void CheckOwnTerminalRecord() {
    Table& terminals = TerminalsTable();
    if (terminals.Exists({ThisTerminal.number})) return;
    // Only terminal 1 goes on to make a record, and the code 1 written below is therefore its own
    // number.
    if (ThisTerminal.number != 1) CriticalError("Invalid POSTO value.");
    TerminalRecord server{};
    server.mpos_codg = 1;
    // The record starts zeroed and the copy leaves out the last byte, so the name stays
    // terminated.
    std::strncpy(server.mpos_nome, "Server", sizeof server.mpos_nome - 1);
    if (terminals.Insert(&server) == EditResult::Done) terminals.Save();
}

std::optional<int> TerminalRecordKind(int terminal) {
    std::optional<TerminalRecord> record = TerminalsTable().Get<TerminalRecord>({terminal});
    if (!record) return std::nullopt;
    // A record whose kind is 0 gives 0, which callers can tell from the nullopt of a missing
    // record.
    return static_cast<int>(record->mpos_tipo);
}

void SelectInterfaceLanguage() { SetLanguage(GetParamText("MAINLG", "en-GB").View(), true); }

void LoadTables() {
    Log(LogCategory::Flow, 1, "Loading files");
    OpenTableCatalogue();
    LoadStoredQueries();
    StartupTablesLoadedHook();
}

void RecoverTransactions() {
    if (!ThisTerminal.IsMaster()) return;
    Log(LogCategory::Flow, 2, "recovering lost transactions");
    RecoverLostTransactions();
}

void LoadKnowledgeBase() {
    Log(LogCategory::Flow, 2, "parsing vidoradazov knowledge base (orvtsckb.000)");
    LoadRememberedValues();
}

namespace {

// Products deleted before the business day less "DELETEOLD" days (a setting) go, in one edit.
void PurgeDeletedProducts() {
    const int days = ProgramSettings.GetInt("DELETEOLD");
    Table* products = Table::Lookup(ProductRecord::kTableName);
    // Zero or a negative number of days turns the purge off; it does not mean that every deleted
    // product goes at once.
    if (days <= 0 || !products) return;
    // With 30 days and business day number 1000 the limit is 970: a product deleted on day 969
    // goes, one deleted on day 970 stays.
    const DayNumber limit = CurrentBusinessDay() - days;
    products->BeginEdit();
    Table& working = products->Working();
    // Runs from the last row to the first, so that erasing a row does not shift the ones still to
    // be visited.
    for (int i = working.Count() - 1; i >= 0; --i) {
        const std::optional<ProductRecord> product = working.GetAt<ProductRecord>(i);
        if (product && product->deleted && product->deleted_date < limit)
            (void)working.Erase(&*product, true);
    }
    products->Commit();
}

}  // namespace

void MasterDataUpkeep() {
    // The order counts: the restore comes before the counters, the import and the purge, so that
    // these work on the data it leaves, and the purge sees the products as the imported packets
    // left them.
    if (!ThisTerminal.IsMaster()) return;
    AskStoreZone();
    (void)RestoreDatabase();
    ClearDailyCounters();
    // The exclusions and the automatic products stay from one run to the next: they come with the
    // site's data, and a day close ends the program.
    Log(LogCategory::Flow, 2, "importing external files");
    // Passing true asks for more than the scheduled packets, which are all that the periodic
    // import takes while "TIMIMP" is 0. That periodic import stays idle until a first import pass
    // has been made.
    ImportPendingFiles(true);
    PurgeDeletedProducts();
    UpgradeDataAtStart();
}

void CheckKeyboardConfig() {
    Log(LogCategory::Flow, 2, "checking keyboard config");
    ApplyKeyFunctions();
}

void SaveDataAtShutdown() {
    if (ThisTerminal.IsMaster()) SaveRememberedValues();
}
