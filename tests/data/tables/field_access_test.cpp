/*
 * Checks how a table reads and writes single fields of a record when the kind asked for differs
 * from the kind stored. The tests work on a TestItem laid out to match ItemTable, first by field
 * index, then by name, and last through the table's first record. Unknown fields and empty tables
 * give defaults.
 */
#include <gtest/gtest.h>

#include "data/tables/table.h"
#include "data/tables/table_fixture.h"

namespace {

// Field indexes, which must follow the field order of ItemTable.
enum Field { kCode, kName, kPrice, kSoldOn };

TEST(FieldAccess, ReadsEveryStoredKindInEveryRequestedKind) {
    const Table items = ItemTable();
    TestItem item = Item(42, "0x1F", 12.5);
    item.sold_on = DateToDay(2024, 2, 29);

    EXPECT_EQ(items.GetInt(&item, kPrice), 13);  // half away from zero
    EXPECT_EQ(items.GetText(&item, kPrice, 32), "12.5");
    EXPECT_EQ(items.GetDouble(&item, kCode), 42.0);
    EXPECT_EQ(items.GetText(&item, kCode), "42");
    // Base 0 lets the prefix choose the radix, so "0x1F" is 16 + 15 = 31.
    EXPECT_EQ(items.GetInt(&item, kName), 31);  // base 0
    // The size counts the terminator, so 3 leaves room for two characters.
    EXPECT_EQ(items.GetText(&item, kName, 3), "0x");
    EXPECT_EQ(items.GetText(&item, kSoldOn, 11), "2024-02-29");
    // A date needs ten characters and a terminator. With less room the result is empty, not a cut
    // date.
    EXPECT_EQ(items.GetText(&item, kSoldOn, 10), "");
    EXPECT_EQ(items.GetDay(&item, kSoldOn), DateToDay(2024, 2, 29));
    EXPECT_EQ(items.GetDouble(&item, kSoldOn), DateToDay(2024, 2, 29));

    item.price = -2.5;
    EXPECT_EQ(items.GetInt(&item, kPrice), -3);
    EXPECT_EQ(items.GetInt(&item, 99), 0);
    EXPECT_EQ(items.GetText(&item, -1), "");
}

TEST(FieldAccess, WritesAreConvertedAndCutToTheField) {
    const Table items = ItemTable();
    TestItem item;
    items.SetText(&item, kCode, "0x1F");
    EXPECT_EQ(item.code, 31);
    items.SetText(&item, kPrice, "3.75");
    EXPECT_EQ(item.price, 3.75);
    // A two-digit year is taken as 2024, and the month needs no leading zero.
    items.SetText(&item, kSoldOn, "24-2-29");
    EXPECT_EQ(item.sold_on, DateToDay(2024, 2, 29));
    items.SetText(&item, kSoldOn, "not a date");
    EXPECT_EQ(item.sold_on, kDayOf1970);
    items.SetDouble(&item, kCode, 6.5);
    EXPECT_EQ(item.code, 7);

    items.SetText(&item, kName, "a longer name than ten");
    EXPECT_STREQ(item.name, "a longer n");
    items.SetDouble(&item, kName, 1234567.125);
    EXPECT_STREQ(item.name, "1234567.12");  // a number is cut to the width too
    items.SetDay(&item, kName, DateToDay(2024, 2, 29));
    EXPECT_STREQ(item.name, "2024-02-29");
    // The name held "2024-02-29" before, so a write of just "5" and its terminator would leave a
    // '2' at index 2.
    items.SetInt(&item, kName, 5);
    EXPECT_STREQ(item.name, "5");
    EXPECT_EQ(item.name[2], '\0');  // the rest of the old text is cleared

    EXPECT_EQ(items.SetIntByName(&item, "CODE", 9), FieldSet::Done);
    EXPECT_EQ(item.code, 9);
    EXPECT_EQ(items.SetIntByName(&item, "nothing", 9), FieldSet::UnknownField);
}

TEST(FieldAccess, ByNameAndFirstRecordDefaults) {
    Table items = ItemTable();
    EXPECT_EQ(items.FirstInt("code"), 0);
    EXPECT_EQ(items.FirstString("name"), "");
    EXPECT_EQ(items.FirstValueDouble(), 0.0);

    const TestItem item = Item(3, "tea", 1.2);
    ASSERT_EQ(items.Insert(&item), EditResult::Done);
    EXPECT_EQ(items.FirstInt("code"), 3);
    EXPECT_EQ(items.FirstDouble("price"), 1.2);
    EXPECT_EQ(items.FirstString("name"), "tea");
    EXPECT_EQ(items.FirstString("price"), "1.2");
    // Without a name the first field is read, which is the code.
    EXPECT_EQ(items.FirstValueInt(), 3);
    EXPECT_EQ(items.GetDayByName(&item, "nothing"), kDayOf1970);
    EXPECT_EQ(items.GetIntByName(&item, "nothing"), 0);
    EXPECT_EQ(items.GetStringByName(&item, "nothing"), "");
}

}  // namespace
