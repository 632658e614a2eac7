/*
 * Applies packets whose layout or meaning differs from the local table they are meant for. A
 * caller asks IsSpecialTarget first and then passes the packet to ApplySpecialTarget, which picks
 * the handler by name. Handlers reshape the packet with a query where needed, then change the
 * registered tables through EditTable, so each table is committed on its own. Several handlers own
 * just a part of a table and erase that part before applying the packet. Locals should be applied
 * before their settings, because settings change only locals that already exist.
 */
#include "data/exchange/import_targets.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/tax_numbers.h"
#include "foundation/containers/ptr_array.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"

namespace {

bool SameName(std::string_view a, std::string_view b) { return String(a).CompareNoCase(String(b)) == 0; }

Table Run(const char* query, const Table& packet) {
    PtrArray<Table> inputs;
    // The packet becomes Query(0) in the query text. The cast is needed only because the input
    // list holds non-const pointers.
    inputs.Append(const_cast<Table*>(&packet));
    QueryInputs query_inputs;
    query_inputs.queries = &inputs;
    QueryResult result = ExecuteQuery(query, query_inputs);
    return result.table;
}

bool HasField(const Table& table, std::string_view name) { return table.FindField(name).has_value(); }

// Runs change on an edit of the registered table and commits it (which saves through the journal).
template <class Change>
void EditTable(const char* name, Change change) {
    Table* table = Table::Lookup(name);
    // An unregistered table is skipped silently, and change is not called.
    if (!table) return;
    table->BeginEdit();
    change(table->Working());
    table->Commit();
}

// Erases the records for which drop answers true.
template <class Drop>
void EraseWhere(Table& table, Drop drop) {
    // Running backwards keeps the positions still to be visited valid when a record is erased.
    for (int i = table.Count() - 1; i >= 0; --i) {
        const uint8_t* record = table.RecordAt(i);
        if (!drop(record)) continue;
        // The record is copied first because the pointer leads into the table that Erase is about
        // to change.
        std::vector<uint8_t> copy(record, record + table.RecordSize());
        (void)table.Erase(copy.data(), true);
    }
}

void ApplyTableNames(const Table& packet) {
    // The packet has no offset of its own, so the query adds one of 0 to every name.
    const Table names = Run("AddRPNField(NameFields(Query(0),local,nome),offset,0)", packet);
    EditTable(TableNameRecord::kTableName,
              [&](Table& table) { (void)ApplyRecords(names, UpdateMode::Replace, table, false); });
}

// The option bits that a local type sets: in mloc_autf and in mloc_aut2.
struct TypeBits {
    int32_t autf;
    int32_t aut2;
};
// The index is the local type: type 3 sets 0x1000 in mloc_autf, and type 0 sets nothing. These
// bits must stay apart from those in OptionOf, so that a type change leaves the settings alone.
constexpr std::array<TypeBits, 7> kLocalTypeBits{{
    {0, 0},
    {0x10000, 0},
    {0, 0x2},
    {0x1000, 0},
    {0x100, 0},
    {0, 0x8},
    {0, 0x10},
}};

// Pairs a packet column with the tipo under which its value is stored as a parameter.
struct LocalLimit {
    const char* field;
    const char* kind;
};
constexpr LocalLimit kLocalLimits[] = {
    {"table_limit", "LOCLIM"},
    {"invoice_limit", "MINFAC"},
    {"service_tax", "TXSERV"},
    {"tax_free", "TXFREE"},
};

void ApplyLocals(const Table& packet) {
    const std::optional<int> code_field = packet.FindField("code");
    if (!code_field) {
        QueueError(ErrorType::Database, "Not enough key fields for operation over table files.data.orvttloc");
        return;
    }
    // Finds the first packet row with this code, or null when the packet doesn't have it. The
    // pointer belongs to the packet.
    auto in_packet = [&](int32_t code) -> const uint8_t* {
        for (const RecordRef& row : packet.Records())
            if (packet.GetInt(row.Bytes(), *code_field) == code) return row.Bytes();
        return nullptr;
    };
    if (HasField(packet, "table_name") && HasField(packet, "table_name_offset")) {
        // Names from this packet are filed under the negated code, so local 12 gets its names
        // under -12. That keeps them apart from names filed under positive codes.
        const Table names =
            Run("NameFields(Select(AddRPNField(Query(0),local,code,NEG),local,table_name,table_name_offset),"
                "local,nome,"
                "offset)",
                packet);
        EditTable(TableNameRecord::kTableName,
                  [&](Table& table) { (void)ApplyRecords(names, UpdateMode::InsertUpdate, table, false); });
    }
    // Each limit column present becomes parameter rows; an absent column leaves its parameters
    // untouched. The dummy field, 1 on both sides, joins the constant tipo to every row. A
    // table_limit of 50 for code 3 becomes codigo 3, tipo LOCLIM, dscr 50.
    for (const LocalLimit& limit : kLocalLimits) {
        if (!HasField(packet, limit.field)) continue;
        char query[512];
        std::snprintf(
            query, sizeof query,
            "NameFields(Select(LeftJoin(AddRPNField(Query(0),dummy,1),AddRecord(Unite(Field(dummy,N,1,6,0),"
            "Field(tipo,C,0,6,0)),1,%s),dummy,dummy),code,tipo,%s),codigo,tipo,dscr)",
            limit.kind, limit.field);
        const Table rows = Run(query, packet);
        EditTable(kParamTableName,
                  [&](Table& table) { (void)ApplyRecords(rows, UpdateMode::InsertUpdate, table, false); });
    }
    const bool typed = HasField(packet, "local_type");
    EditTable(LocalRecord::kTableName, [&](Table& locals) {
        // Locals that the packet doesn't name are removed, so a packet has to carry the full list.
        // An empty packet with a code column removes them all.
        EraseWhere(locals,
                   [&](const uint8_t* record) { return !in_packet(locals.GetIntByName(record, "code")); });
        (void)ApplyRecords(packet, UpdateMode::InsertUpdate, locals, false);
        // Without a local_type column the type bits must not be touched, as there is nothing to
        // derive them from.
        if (!typed) return;
        // Collects the bits of all types, 0x11100 for mloc_autf and 0x1a for mloc_aut2, so that
        // the previous type can be cleared without knowing which it was.
        int32_t every_autf = 0, every_aut2 = 0;
        for (const TypeBits& bits : kLocalTypeBits) {
            every_autf |= bits.autf;
            every_aut2 |= bits.aut2;
        }
        for (int i = 0; i < locals.Count(); ++i) {
            std::optional<LocalRecord> local = locals.GetAt<LocalRecord>(i);
            const uint8_t* row = in_packet(local->code);
            if (!row) continue;
            const int type = packet.GetIntByName(row, "local_type");
            // A type outside 0 to 6 is treated like type 0 and ends up with no type bits.
            const TypeBits bits = type >= 0 && type < static_cast<int>(kLocalTypeBits.size())
                                      ? kLocalTypeBits[type]
                                      : TypeBits{0, 0};
            // Clears all type bits, then sets those of the new type. With type 3, 0x10004 becomes
            // 0x4 and then 0x1004; the unrelated 0x4 survives.
            local->mloc_autf = (local->mloc_autf & ~every_autf) | bits.autf;
            local->mloc_aut2 = (local->mloc_aut2 & ~every_aut2) | bits.aut2;
            (void)locals.Update(&*local);
        }
    });
}

// Where the option of a local setting lives: a bit of mloc_autf or mloc_aut2, or a logical field.
struct LocalOption {
    int32_t autf = 0;
    int32_t aut2 = 0;
    const char* field = nullptr;
};
// Maps a conf_id to the place of its option. Ids with a zero in the table, apart from 0 itself,
// have their own case below; a new id needs one or the other. Id 5 gives bit 0x200, while id 3
// names a field. An unknown id gives no field and no bits, so applying it changes nothing.
LocalOption OptionOf(int conf_id) {
    static constexpr int32_t kAutfBits[35] = {
        0,        0x4,       0x40,      0,         0x20,    0x200,      0x80,       0x4000,   0x10,
        0,        0,         0x8000,    0,         0,       0x2,        0x8,        0x1,      0x100000,
        0x400,    0x800,     0x2000,    0x1000000, 0x20000, 0x4000000,  0x40000,    0x200000, 0x400000,
        0x800000, 0x2000000, 0x8000000, 0,         0x80000, 0x10000000, 0x20000000, 0};
    switch (conf_id) {
        case 3:
            return {0, 0, "mloc_cmco"};
        case 9:
            return {0, 0, "mloc_fcom"};
        case 10:
            return {0, 0, "direct_tax"};
        case 12:
            return {0, 0x1, nullptr};
        case 13:
            return {0, 0, "mloc_celm"};
        case 30:
            return {0, 0x4, nullptr};
        case 34:
            return {0, 0x20, nullptr};
        default:
            if (conf_id > 0 && conf_id < 35) return {kAutfBits[conf_id], 0, nullptr};
            return {};
    }
}

void ApplyLocalSettings(const Table& packet) {
    EditTable(LocalRecord::kTableName, [&](Table& locals) {
        for (const RecordRef& row : packet.Records()) {
            const int local_code = packet.GetIntByName(row.Bytes(), "local_code");
            if (local_code <= 0) continue;
            std::optional<LocalRecord> local = locals.GetByCode<LocalRecord>(local_code);
            // A setting for an unknown local changes no option here, though its row still goes
            // into the settings table below.
            if (!local) continue;
            const bool on = packet.GetIntByName(row.Bytes(), "checked") != 0;
            const LocalOption option = OptionOf(packet.GetIntByName(row.Bytes(), "conf_id"));
            if (option.field) {
                (void)locals.SetIntByName(&*local, option.field, on ? 1 : 0);
            } else {
                // Only the bits of this option change. An option has bits in at most one of the
                // two words, so the other word gets a zero mask and keeps its value.
                local->mloc_autf = on ? (local->mloc_autf | option.autf) : (local->mloc_autf & ~option.autf);
                local->mloc_aut2 = on ? (local->mloc_aut2 | option.aut2) : (local->mloc_aut2 & ~option.aut2);
            }
            (void)locals.Update(&*local);
        }
    });
    // The same rows are also kept as plain settings, including those that map to no option above.
    const Table settings = Run("NameFields(Query(0),local_code,conf_id,value)", packet);
    EditTable(LocalSettingRecord::kTableName,
              [&](Table& table) { (void)ApplyRecords(settings, UpdateMode::Replace, table, false); });
}

void ApplyFastPages(const Table& packet) {
    // The packet has no param_type, so the join on a constant dummy field adds PAGR to each row.
    const Table pages =
        Run("NameFields(LeftJoin(AddRPNField(Query(0),dummy,1),AddRecord(Unite(Field(dummy,N,1,6,0),Field("
            "param_type,C,0,"
            "4,0)),1,PAGR),dummy,dummy),code,description,d1,param_type)",
            packet);
    EditTable(TypedParamRecord::kTableName, [&](Table& params) {
        // Only PAGR rows are cleared, since the table also holds parameters of other types. Pages
        // absent from the packet disappear this way.
        EraseWhere(params, [&](const uint8_t* record) {
            return params.GetStringByName(record, "param_type") == "PAGR";
        });
        (void)ApplyRecords(pages, UpdateMode::InsertUpdate, params, false);
    });
}

// Both kinds of product share one table and are told apart by the sign of the code: negative for
// happy hour, zero or positive for the others. Each call replaces its own half and leaves the
// other as it is.
void ApplyAutoProducts(const Table& packet, bool happy_hour) {
    EditTable(AutoProductRecord::kTableName, [&](Table& products) {
        EraseWhere(products, [&](const uint8_t* record) {
            const int32_t code = products.GetIntByName(record, "code");
            return happy_hour ? code < 0 : code >= 0;
        });
        if (!happy_hour) {
            (void)ApplyRecords(packet, UpdateMode::InsertUpdate, products, false);
            return;
        }
        for (const RecordRef& row : packet.Records()) {
            AutoProductRecord record{};
            // Packets carry positive codes, so code 7 is stored as -7. Without the change of sign
            // the row would land in the other half.
            record.code = -packet.GetIntByName(row.Bytes(), "code");
            record.product_code = packet.GetIntByName(row.Bytes(), "product_code");
            record.qnt = packet.GetDoubleByName(row.Bytes(), "qnt");
            (void)products.Put(&record, true);
        }
    });
}

void ApplyExclusions(const Table& packet) {
    EditTable(ExclusionRecord::kTableName, [&](Table& exclusions) {
        // Exclusions of types other than 1 and 2 survive unless a packet row replaces them.
        EraseWhere(exclusions, [&](const uint8_t* record) {
            const int type = exclusions.GetIntByName(record, "ex_type");
            return type == 1 || type == 2;
        });
        (void)ApplyRecords(packet, UpdateMode::InsertUpdate, exclusions, false);
    });
}

void ApplyTypedParams(const Table& packet) {
    Table rows(packet);
    const std::optional<int> type_field = rows.FindField("param_type");
    const std::optional<int> code_field = rows.FindField("code");
    // Only packets with both columns need the conversion; others are applied as they arrived.
    if (type_field && code_field) {
        std::vector<RecordRef> converted;
        for (const RecordRef& row : rows.Records()) {
            // The code is rewritten in a new record, so the packet's own row stays unchanged. Make
            // takes just the bytes, which is why the flags are copied separately.
            RecordRef copy = RecordRef::Make(row.Bytes(), rows.RecordSize());
            copy->SetFlags(row->Flags());
            if (rows.GetText(row.Bytes(), *type_field) == "GDSM") {
                int table = 0, rate = 0;
                const String code = rows.GetText(row.Bytes(), *code_field);
                // A code such as "3,18" is read as table 3 and rate 18 and replaced by the key
                // that FormatTaxKey builds. A code that doesn't start with two numbers joined by a
                // comma stays as it is.
                if (std::sscanf(code.CStr(), "%d,%d", &table, &rate) == 2)
                    rows.SetText(copy->Bytes(), *code_field, FormatTaxKey(table, rate).View());
            }
            converted.push_back(std::move(copy));
        }
        rows.SetRecords(std::move(converted), rows.IsSorted());
    }
    EditTable(TypedParamRecord::kTableName,
              [&](Table& params) { (void)ApplyRecords(rows, UpdateMode::InsertUpdate, params, false); });
}

}  // namespace

// Names match without regard to case. The list must agree with the branches in ApplySpecialTarget:
// a name found only here would be accepted and then applied to nothing.
bool IsSpecialTarget(std::string_view target) {
    for (const char* name : {"TABLENAME", "LOCAL", "LOCALSETTING", "FASTPAGE", "AUTOPRODUCT", "EXCLUSION",
                             "HAPPYHOUR_PRODUCT", "PARAM"})
        if (SameName(target, name)) return true;
    return false;
}

void ApplySpecialTarget(std::string_view target, UpdateMode mode, const Table& packet) {
    // PARAM is handled before the mode check because it accepts any mode; its rows are inserted or
    // updated whichever mode was asked for.
    if (SameName(target, "PARAM")) {
        ApplyTypedParams(packet);
        return;
    }
    // The remaining targets support only Replace. Any other mode queues an error and leaves the
    // tables untouched.
    if (mode != UpdateMode::Replace) {
        QueueError(ErrorType::Database, Translate("Action not supported for table"));
        return;
    }
    if (SameName(target, "TABLENAME")) {
        ApplyTableNames(packet);
    } else if (SameName(target, "LOCAL")) {
        ApplyLocals(packet);
    } else if (SameName(target, "LOCALSETTING")) {
        ApplyLocalSettings(packet);
    } else if (SameName(target, "FASTPAGE")) {
        ApplyFastPages(packet);
    } else if (SameName(target, "AUTOPRODUCT")) {
        ApplyAutoProducts(packet, false);
    } else if (SameName(target, "HAPPYHOUR_PRODUCT")) {
        ApplyAutoProducts(packet, true);
    } else if (SameName(target, "EXCLUSION")) {
        ApplyExclusions(packet);
    }
}
