#include "data/catalogue/open_catalogue.h"

#include <cmath>
#include <memory>
#include <vector>

#include "data/catalogue/catalogue.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/applied_parameters.h"
#include "data/site/products.h"

namespace {

struct ListenerRow {
    String table;
    Table::Listener listener;
};

struct CatalogueState {
    // Stable addresses: the registry points at the tables.
    std::vector<std::unique_ptr<Table>> tables;
    std::vector<ListenerRow> listeners;
    bool open = false;
    bool face_values = false;
};

CatalogueState& State() {
    static CatalogueState state;
    return state;
}

void AttachListener(const ListenerRow& row) {
    if (Table* table = Table::Lookup(row.table.View())) table->AddListener(row.listener);
}

void NoteFaceValues() {
    bool any = false;
    if (const Table* params = Table::Lookup(TypedParamRecord::kTableName)) {
        for (const RecordRef& record : params->Records()) {
            const std::optional<TypedParamRecord> param = Table::CopyAs<TypedParamRecord>(record.Bytes());
            if (std::string_view(param->param_type) == "FCVL" && param->param_value > 1e-6) {
                any = true;
                break;
            }
        }
    }
    State().face_values = any;
}

}  // namespace

void ApplyTableCode(Table& table, const char* code) {
    if (!code || !*code) return;
    if (code[0] >= '0' && code[0] <= '9') {
        table.SetTableCode(code[0] - '0', code[1]);
    } else {
        table.SetTableCode(0, code[0]);
    }
}

void OpenTableCatalogue() {
    CatalogueState& state = State();
    state.tables.clear();
    for (const CatalogueTable* declared : CatalogueOpenOrder()) {
        auto table = std::make_unique<Table>();
        if (declared->stored) {
            table->Open(declared->Definition());
            ApplyTableCode(*table, declared->code);
        } else {
            (void)table->SetStructure(std::make_shared<const TableDef>(declared->Definition()));
            table->Register();
        }
        state.tables.push_back(std::move(table));
    }
    state.open = true;
    // The listeners of the data layer itself; the screens add theirs with AddCatalogueListener.
    const ListenerRow own[] = {
        {TypedParamRecord::kTableName, NoteFaceValues}, {"orvtttec", ApplyKeyFunctions},
        {"config.orvtsc01", ApplyParameters},           {"unit", BuildExplodedProductParts},
        {"productpart", BuildExplodedProductParts},
    };
    for (const ListenerRow& row : own) AttachListener(row);
    for (const ListenerRow& row : state.listeners) AttachListener(row);
    for (const CatalogueAlias& alias : CatalogueAliases()) Table::RegisterAlias(alias.table, alias.alias);
}

void AddCatalogueListener(std::string_view table, Table::Listener listener) {
    CatalogueState& state = State();
    state.listeners.push_back({String(table), listener});
    if (state.open) AttachListener(state.listeners.back());
}

bool AnyFaceValueParameter() { return State().face_values; }
