/*
 * Checks editing a table through a working copy and making one table equal to another. BeginEdit
 * opens the copy reached by Working, and Commit carries its differences into the live table while
 * Rollback drops them. The live table can receive changes in between, so a commit must merge and
 * not overwrite. SyncFrom works on the live records directly, by key.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "data/tables/table.h"
#include "data/tables/table_fixture.h"

namespace {

class TableEdit : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int code : {1, 7, 9}) {
            const TestItem item = Item(code, "old", 1.0);
            ASSERT_EQ(items.Insert(&item), EditResult::Done);
        }
    }
    // Returns a copy, so changing it leaves the table alone. The code must exist, since the
    // optional is read unchecked.
    TestItem Stored(int code) const { return *items.GetByCode<TestItem>(code); }
    Table items = ItemTable();
};

TEST_F(TableEdit, CommitKeepsOtherTerminalsChangesToOtherFields) {
    items.BeginEdit();
    TestItem edited = *items.Working().GetByCode<TestItem>(7);
    edited.price = 2.5;
    ASSERT_EQ(items.Working().Update(&edited), EditResult::Done);
    EXPECT_TRUE(items.IsModified());

    // Meanwhile another terminal renames product 7 in the live table.
    TestItem renamed = Stored(7);
    std::strcpy(renamed.name, "new");
    items.ApplyReceived(&renamed, false);
    EXPECT_EQ(Stored(7).price, 1.0);

    items.Commit();
    EXPECT_FALSE(items.IsEditing());
    // The price comes from the edit. The name was not edited, so the one received meanwhile stays,
    // although the working record still held "old".
    EXPECT_EQ(Stored(7).price, 2.5);
    EXPECT_STREQ(Stored(7).name, "new");
    // In key order 1, 7, 9, index 1 is product 7.
    EXPECT_TRUE(items.Records()[1]->IsChanged());
}

TEST_F(TableEdit, CommitAppliesInsertsAndErasesAndRollbackNothing) {
    items.BeginEdit();
    const TestItem added = Item(4, "added");
    const TestItem one = Item(1, "");
    ASSERT_EQ(items.Working().Insert(&added), EditResult::Done);
    ASSERT_EQ(items.Working().Erase(&one, true), EditResult::Done);
    EXPECT_EQ(items.Count(), 3);  // the live table is untouched until the commit
    items.Rollback();
    EXPECT_FALSE(items.IsEditing());
    EXPECT_EQ(items.Count(), 3);
    EXPECT_TRUE(items.Exists({1}));

    items.BeginEdit();
    ASSERT_EQ(items.Working().Insert(&added), EditResult::Done);
    ASSERT_EQ(items.Working().Erase(&one, true), EditResult::Done);
    items.Commit();
    EXPECT_FALSE(items.Exists({1}));
    EXPECT_STREQ(Stored(4).name, "added");
    // Three records, less the erased 1, plus the added 4.
    EXPECT_EQ(items.Count(), 3);
}

TEST_F(TableEdit, IsModifiedSeesOnlyRealChanges) {
    EXPECT_FALSE(items.IsModified());
    items.BeginEdit();
    EXPECT_FALSE(items.IsModified());
    TestItem same = Stored(9);
    ASSERT_EQ(items.Working().Update(&same), EditResult::Done);  // equal: nothing replaced
    EXPECT_FALSE(items.IsModified());
    const TestItem nine = Item(9, "");
    ASSERT_EQ(items.Working().Erase(&nine, false), EditResult::Done);
    EXPECT_TRUE(items.IsModified());
    // The erased record's place is taken by a newly made one, so equal values do not hide the
    // change.
    ASSERT_EQ(items.Working().Insert(&same), EditResult::Done);
    EXPECT_TRUE(items.IsModified());  // the same values, but another record
    items.Rollback();
}

TEST_F(TableEdit, SyncFromMakesTheRecordsEqualByKey) {
    Table source = ItemTable();
    const TestItem seven = Item(7, "changed", 3.0);
    const TestItem nine = Stored(9);
    const TestItem twelve = Item(12, "new");
    for (const TestItem* item : {&seven, &nine, &twelve}) ASSERT_EQ(source.Insert(item), EditResult::Done);
    // Clears the flags set while the table was filled, so that a flag seen after the sync comes
    // from the sync.
    for (const RecordRef& record : items.Records()) record->SetChanged(false);
    const uint8_t* unchanged = items.FindByCode(9);

    items.SyncFrom(source);
    ASSERT_EQ(items.Count(), 3);
    EXPECT_FALSE(items.Exists({1}));
    EXPECT_STREQ(Stored(7).name, "changed");
    EXPECT_TRUE(items.Exists({12}));
    // An equal record is left in place, at the same address and unflagged. After the sync the
    // order is 7, 9, 12, so index 1 is record 9.
    EXPECT_EQ(items.FindByCode(9), unchanged);
    EXPECT_FALSE(items.Records()[1]->IsChanged());
}

}  // namespace
