#pragma once
// Registered tables for query tests, and the messages a query queued.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "data/query/query_language.h"
#include "foundation/messages/message_queue.h"

struct FixtureField {
    const char* name;
    char type;
    bool key;
    int size;
    int decimal;
};

// A memory table of the fields, registered under name, holding the rows (one text per field,
// converted to the field's kind; a date field takes its day number).
inline std::unique_ptr<Table> MakeTable(const char* name, std::initializer_list<FixtureField> fields,
                                        std::initializer_list<std::vector<const char*>> rows) {
    std::vector<FieldDef> definitions;
    for (const FixtureField& f : fields) {
        FieldDef field;
        field.SetName(f.name);
        field.type = static_cast<FieldType>(f.type);
        field.primary_key = f.key;
        field.size = static_cast<int16_t>(f.size);
        field.decimal = static_cast<int16_t>(f.decimal);
        field.DeriveMemoryType();
        definitions.push_back(field);
    }
    TableDef::LayOutDerived(definitions);
    auto table = std::make_unique<Table>(TableDef(name, std::move(definitions)));
    for (const std::vector<const char*>& row : rows) {
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordSize()), 0);
        for (size_t i = 0; i < row.size(); ++i) {
            const int field = static_cast<int>(i);
            if (table->FieldAt(field)->type == FieldType::Date)
                table->SetFieldAs(record.data(), field, FieldValue::Day(std::atoi(row[i])));
            else
                table->SetFieldAs(record.data(), field, FieldValue(row[i]));
        }
        EXPECT_EQ(table->Insert(record.data()), EditResult::Done);
    }
    table->Register();
    return table;
}

// Every queued message, oldest first, and the queue emptied.
inline std::vector<std::string> TakeMessages() {
    std::vector<std::string> texts;
    while (std::optional<BufferedMessage> message = TakeBufferedMessage())
        texts.emplace_back(message->text.View());
    return texts;
}

// One column of a result as texts, in record order.
inline std::vector<std::string> Column(const Table& table, int field) {
    std::vector<std::string> values;
    for (const RecordRef& record : table.Records())
        values.emplace_back(table.GetText(record.Bytes(), field).View());
    return values;
}
