#pragma once
// A small product table for the record tests: an integer key, a text, a price, a day and a
// logical "changed" field.
#include <optional>
#include <vector>

#include "data/tables/record_declaration.h"
#include "data/tables/table.h"
#include "foundation/messages/message_queue.h"

#define TEST_ITEM_FIELDS(F)                                   \
    F(code, 'N', 6, 0, kKey, kNoRelation, "code")             \
    F(name, 'C', 10, 0, kData, kNoRelation, "name")           \
    F(price, 'M', 10, 2, kData, kNoRelation, "price")         \
    F(sold_on, 'D', 10, 0, kData, kNoRelation, "day of sale") \
    F(changed, 'L', 1, 0, kData, kNoRelation, "changed flag")
ORVANTO_RECORD(TestItem, "testitem", TEST_ITEM_FIELDS)

inline TestItem Item(int code, const char* name, double price = 0) {
    TestItem item;
    item.code = code;
    std::snprintf(item.name, sizeof item.name, "%s", name);
    item.price = price;
    return item;
}

inline Table ItemTable() { return Table(TableDef(TestItem::kTableName, FieldsOf<TestItem>())); }

inline std::vector<String> TakeMessageTexts() {
    std::vector<String> texts;
    while (std::optional<BufferedMessage> message = TakeBufferedMessage()) texts.push_back(message->text);
    return texts;
}
