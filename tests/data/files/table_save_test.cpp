// A file table's save looks only at the records changed since the last one; whatever path marked
// them, the file ends with every change.
#include <gtest/gtest.h>

#include "data/tables/table_fixture.h"
#include "table_fixture.h"

namespace {

using TableSaveTest = TableFolderTest;

std::string FileLines(const Table& table, std::initializer_list<TestItem> items) {
    LineFormat format(table.Definition());
    std::string lines;
    for (const TestItem& item : items) lines += std::string(format.Line(&item).View());
    return lines;
}

}  // namespace

TEST_F(TableSaveTest, ChangesMadeWhileRecordsAreSharedOrTooManyToListAreAllSaved) {
    Table items;
    items.Open(TableDef(TestItem::kTableName, FieldsOf<TestItem>()));
    for (int code = 1; code <= 3; ++code) {
        const TestItem item = Item(code, "bread");
        ASSERT_EQ(items.Insert(&item), EditResult::Done);
    }
    ASSERT_EQ(items.Save(), Table::SaveResult::Saved);

    // A derived table shares the records: the update copies the record it changes.
    Table view(items);
    TestItem two = Item(2, "rye");
    ASSERT_EQ(items.Update(&two), EditResult::Done);
    TestItem four = Item(4, "new");
    ASSERT_EQ(items.Put(&four, true), PutResult::Stored);
    ASSERT_EQ(items.Save(), Table::SaveResult::Saved);
    two.changed = four.changed = 1;
    EXPECT_EQ(Read("files/data/testitem.000"),
              FileLines(items, {Item(1, "bread"), two, Item(3, "bread"), four}));

    // More changes than records: the save looks at every record instead.
    for (int round = 0; round < 3; ++round)
        for (int code = 1; code <= 4; ++code) {
            TestItem item = Item(code, "round", round);
            ASSERT_EQ(items.Put(&item, true), PutResult::Stored);
        }
    ASSERT_EQ(items.Save(), Table::SaveResult::Saved);
    std::vector<TestItem> last;
    for (int code = 1; code <= 4; ++code) {
        last.push_back(Item(code, "round", 2));
        last.back().changed = 1;
    }
    EXPECT_EQ(Read("files/data/testitem.000"), FileLines(items, {last[0], last[1], last[2], last[3]}));
    for (const RecordRef& record : items.Records()) EXPECT_FALSE(record->IsChanged());
}
