// Query texts as a user types them in the Query Debugger or a report carries them: run over two
// small tables, with a stored query and a parameter that lead back to themselves.
#include <string_view>

#include "data/query/query_language.h"
#include "data/tables/table_def.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/ini_file.h"
#include "foundation/trees/xml_node.h"

namespace {

struct Column {
    const char* name;
    FieldType type;
    bool key;
    int size;
    int decimal;
};

// Builds a table from literal text. The table lives on the heap, so the address known after
// Register() stays the same when the unique_ptr is handed to the caller.
std::unique_ptr<Table> MakeTable(const char* name, std::initializer_list<Column> columns,
                                 std::initializer_list<std::vector<const char*>> rows) {
    std::vector<FieldDef> fields;
    for (const Column& c : columns) {
        FieldDef field;
        field.SetName(c.name);
        field.type = c.type;
        field.primary_key = c.key;
        field.size = static_cast<int16_t>(c.size);
        field.decimal = static_cast<int16_t>(c.decimal);
        field.DeriveMemoryType();
        fields.push_back(field);
    }
    // Needs the whole list with each field's memory type already derived, and must come before the
    // list is moved into the TableDef.
    TableDef::LayOutDerived(fields);
    auto table = std::make_unique<Table>(TableDef(name, std::move(fields)));
    for (const std::vector<const char*>& row : rows) {
        // Starts zeroed, so columns a short row leaves out stay zero. A row must not have more
        // cells than the table has columns, as the cell's index is used as the field's.
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordSize()), 0);
        for (size_t i = 0; i < row.size(); ++i) {
            const int field = static_cast<int>(i);
            // A date cell holds a day number as text: "43464" goes through atoi to Day(43464).
            // Other cells are handed over as text.
            if (table->FieldAt(field)->type == FieldType::Date)
                table->SetFieldAs(record.data(), field, FieldValue::Day(std::atoi(row[i])));
            else
                table->SetFieldAs(record.data(), field, FieldValue(row[i]));
        }
        (void)table->Insert(record.data());
    }
    table->Register();
    return table;
}

struct Site {
    std::unique_ptr<Table> items = MakeTable("qitems",
                                             {{"code", FieldType::Number, true, 6, 0},
                                              {"name", FieldType::Text, false, 12, 0},
                                              {"price", FieldType::Money, false, 8, 2},
                                              {"area", FieldType::Number, false, 4, 0},
                                              {"day", FieldType::Date, false, 10, 0}},
                                             {{"1", "soup", "2.5", "1", "43464"},
                                              {"2", "steak", "14.75", "2", "43495"},
                                              {"3", "cake", "4", "1", "43495"},
                                              {"4", "wine", "14.75", "3", "43534"}});
    // Area 3, which the wine row of qitems uses, has no row here, so matching the two tables by
    // area meets an unmatched value.
    std::unique_ptr<Table> areas = MakeTable(
        "qareas", {{"area", FieldType::Number, true, 4, 0}, {"label", FieldType::Text, false, 10, 0}},
        {{"1", "hall"}, {"2", "terrace"}});
    IniFile parameters;
    PtrArray<Table> queries;

    Site() {
        // In cheap, the price is compared with limit: below the default 3 there is only soup
        // (2.5), below the 5 set in parameters also cake (4). The query loop names itself inside
        // its own Union.
        SetStoredQueries(XmlNode::Parse(
            "<?xml version=\"1.0\"?><storedp><cheap><query>Filter(qitems,price,&lt;,limit)</query>"
            "<pars><p><name>limit</name><default>3</default></p></pars></cheap>"
            "<loop><query>Union(loop,cheap)</query></loop></storedp>",
            {.report_errors = false}));
        parameters.Set("again", "again");
        parameters.Set("limit", "5");
        queries.Append(items.get());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and kept for the later ones, so the pointers put in inputs stay
    // valid through each call.
    static Site site;
    QueryInputs inputs;
    inputs.parameters = &site.parameters;
    inputs.queries = &site.queries;
    inputs.translator = [](const String& text) { return text; };
    (void)ExecuteQuery({reinterpret_cast<const char*>(data), size}, inputs);
    // Drops messages a query left buffered, so they don't pile up or reach the next input.
    ClearBufferedMessages();
    return 0;
}
