/*
 * Checks a three-way update: what differs between an original and a final table is applied to a
 * target that may have changed meanwhile. Tables of unlike layout are refused and the target stays
 * as it was.
 */
#include "data/tables/table_changes.h"

#include <gtest/gtest.h>

#include "data/tables/table_fixture.h"

namespace {

// Uses EXPECT_EQ because the ASSERT macros cannot be used in a function that returns a value.
Table WithItems(std::initializer_list<std::pair<int, const char*>> items) {
    Table table = ItemTable();
    for (const auto& [code, name] : items) {
        const TestItem item = Item(code, name);
        EXPECT_EQ(table.Insert(&item), EditResult::Done);
    }
    return table;
}

TEST(ApplyTableChanges, OnlyTheDifferencesReachTheTargetSoOthersChangesSurvive) {
    Table target = WithItems({{1, "one"}, {2, "two"}, {4, "four"}});
    const Table original = WithItems({{1, "one"}, {2, "two"}});
    // Against the original, 1 is gone, 2 is changed and 3 is new, so the target ends with 2, 3 and
    // 4.
    const Table final = WithItems({{2, "TWO"}, {3, "three"}});
    // Record 4 came from someone else meanwhile: it is neither in the original nor in the final.
    ASSERT_TRUE(ApplyTableChanges(target, original, final));
    ASSERT_EQ(target.Count(), 3);
    EXPECT_FALSE(target.GetByCode<TestItem>(1).has_value());
    EXPECT_STREQ(target.GetByCode<TestItem>(2)->name, "TWO");
    EXPECT_STREQ(target.GetByCode<TestItem>(3)->name, "three");
    EXPECT_STREQ(target.GetByCode<TestItem>(4)->name, "four");
    // Records lie in key order, so index 1 is the inserted record 3.
    EXPECT_TRUE(target.Records()[1]->IsChanged());
}

TEST(ApplyTableChanges, TablesOfAnotherLayoutChangeNothing) {
    Table target = WithItems({{1, "one"}});
    const Table original = WithItems({{1, "one"}});
    const FieldSpec other_fields[] = {
        {"code", static_cast<FieldType>('N'), true, 6, 0, 0, kNoRelation, "code"}};
    const Table other{TableDef("other", other_fields)};
    EXPECT_FALSE(ApplyTableChanges(target, original, other));
    EXPECT_FALSE(ApplyTableChanges(target, other, original));
    ASSERT_EQ(target.Count(), 1);
    EXPECT_STREQ(target.GetByCode<TestItem>(1)->name, "one");
}

}  // namespace
