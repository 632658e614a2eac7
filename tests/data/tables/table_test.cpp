/*
 * Exercises tables held in memory, from single edits by key to the registry, versions and
 * searches. Edits go through Insert, Update, Put and Erase, and the tests check the answer, the
 * changed marks and the messages left in the shared queue. Copies share their records until one
 * side changes, while a move carries the registration along. Registered tables can be found by
 * name, which is also how a relation between fields reaches the table it refers to.
 */
#include "data/tables/table.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "data/tables/table_fixture.h"

namespace {

// Gives each test a new, empty product table that is neither registered nor backed by a file.
class TableTest : public ::testing::Test {
  protected:
    // The message queue is shared by the whole program, so texts left by an earlier test would
    // spoil the exact comparisons.
    void SetUp() override { ClearBufferedMessages(); }
    // A failed ASSERT in here leaves this helper only, and the calling test goes on.
    void Add(std::initializer_list<int> codes) {
        for (int code : codes) {
            // The price follows from the code, so record 2 costs 3; a later test relies on that.
            const TestItem item = Item(code, "item", code * 1.5);
            ASSERT_EQ(items.Insert(&item), EditResult::Done);
        }
    }
    Table items = ItemTable();
};

TEST_F(TableTest, InsertKeepsKeyOrderAndRefusesADuplicate) {
    Add({5, 1, 9, 3});
    ASSERT_EQ(items.Count(), 4);
    const int expected[] = {1, 3, 5, 9};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(items.GetAt<TestItem>(i)->code, expected[i]);
    EXPECT_TRUE(items.Records()[0]->IsChanged());

    const TestItem again = Item(5, "again");
    EXPECT_EQ(items.Insert(&again), EditResult::KeyExists);
    EXPECT_EQ(TakeMessageTexts(),
              std::vector<String>{"Duplicated key for new register. Table:files.data.testitem."});
    // The refused insert left the stored record as it was.
    EXPECT_STREQ(items.GetByCode<TestItem>(5)->name, "item");
}

TEST_F(TableTest, UpdateChangesOnlyADifferentRecordAndSetsTheChangedField) {
    // Update does not add a record: a key that is not there is an error and is reported.
    const TestItem missing = Item(4, "none");
    EXPECT_EQ(items.Update(&missing), EditResult::KeyMissing);
    EXPECT_EQ(TakeMessageTexts(),
              std::vector<String>{"Inexistent key for actualization. Table:files.data.testitem."});

    Add({4});
    // The insert marked the record as changed, so the mark is cleared to show what Update does by
    // itself.
    items.Records()[0]->SetChanged(false);
    const uint32_t before = items.ChangeCount();
    TestItem same = *items.GetByCode<TestItem>(4);
    same.price += 1e-9;  // within the tolerance of doubles
    EXPECT_EQ(items.Update(&same), EditResult::Done);
    // The stored price is 6 and the new one 6.000000001, which counts as equal: the answer is
    // Done, but neither the count nor the mark moves.
    EXPECT_EQ(items.ChangeCount(), before);
    EXPECT_FALSE(items.Records()[0]->IsChanged());

    same.price = 7.25;
    EXPECT_EQ(items.Update(&same), EditResult::Done);
    EXPECT_EQ(items.GetByCode<TestItem>(4)->price, 7.25);
    // A real change also sets the record's own "changed" field, besides the mark kept beside the
    // record.
    EXPECT_EQ(items.GetByCode<TestItem>(4)->changed, 1);
    EXPECT_TRUE(items.Records()[0]->IsChanged());
    EXPECT_GT(items.ChangeCount(), before);
}

TEST_F(TableTest, PutAnswersWhetherItStoredAndMarksOnlyWhenAsked) {
    Add({7});
    items.Records()[0]->SetChanged(false);
    TestItem item = *items.GetByCode<TestItem>(7);
    // Asking for a mark does not make a change out of equal data.
    EXPECT_EQ(items.Put(&item, true), PutResult::Unchanged);
    EXPECT_FALSE(items.Records()[0]->IsChanged());

    item.price = 99;
    // With false the new price is stored, but neither the mark nor the "changed" field is set.
    EXPECT_EQ(items.Put(&item, false), PutResult::Stored);
    EXPECT_FALSE(items.Records()[0]->IsChanged());
    EXPECT_EQ(items.GetByCode<TestItem>(7)->changed, 0);

    item.price = 100;
    EXPECT_EQ(items.Put(&item, true), PutResult::Stored);
    EXPECT_TRUE(items.Records()[0]->IsChanged());
    EXPECT_EQ(items.GetByCode<TestItem>(7)->changed, 1);

    // A key that is not there yet is inserted, and 2 goes before 7 in key order.
    const TestItem added = Item(2, "new");
    EXPECT_EQ(items.Put(&added, false), PutResult::Stored);
    EXPECT_EQ(items.Count(), 2);
    EXPECT_EQ(items.GetAt<TestItem>(0)->code, 2);
}

TEST_F(TableTest, EraseReportsAMissingKeyOnlyWhenJournalled) {
    Add({1, 2});
    const TestItem missing = Item(3, "");
    // Both calls give the same answer; the flag decides whether the missing key is also reported.
    EXPECT_EQ(items.Erase(&missing, false), EditResult::KeyMissing);
    EXPECT_TRUE(TakeMessageTexts().empty());
    EXPECT_EQ(items.Erase(&missing, true), EditResult::KeyMissing);
    EXPECT_EQ(TakeMessageTexts(), std::vector<String>{"Inexistent key to erase. Table:files.data.testitem."});

    const TestItem one = Item(1, "");
    EXPECT_EQ(items.Erase(&one, true), EditResult::Done);
    EXPECT_EQ(items.Count(), 1);
    EXPECT_FALSE(items.Exists({1}));
    // A memory table keeps nothing for a save.
    EXPECT_TRUE(items.ErasedRecords().empty());
}

TEST_F(TableTest, ACopySharesRecordsUntilEitherChanges) {
    Add({1, 2});
    Table copy(items);
    EXPECT_TRUE(copy.SharesRecordsWith(items));
    // The addresses are equal, so the copy holds the very same record and not one with equal
    // contents.
    EXPECT_EQ(copy.RecordAt(0), items.RecordAt(0));

    TestItem changed = *items.GetByCode<TestItem>(2);
    changed.price = 42;
    // The update gives the copy a record of its own for key 2 and leaves the original's price at 2
    // * 1.5 = 3.
    ASSERT_EQ(copy.Update(&changed), EditResult::Done);
    EXPECT_EQ(copy.GetByCode<TestItem>(2)->price, 42);
    EXPECT_EQ(items.GetByCode<TestItem>(2)->price, 3);
    // The unchanged record is still one record held by both.
    EXPECT_EQ(copy.RecordAt(0), items.RecordAt(0));

    Table empty_copy;
    // With false the definition is taken over without the records.
    empty_copy.Assign(items, false);
    EXPECT_EQ(empty_copy.Name(), items.Name());
    EXPECT_TRUE(empty_copy.IsEmpty());
    // Clearing the original drops its hold on the records, and the copy keeps its own.
    items.Clear();
    EXPECT_TRUE(items.IsEmpty());
    EXPECT_EQ(copy.Count(), 2);
}

TEST_F(TableTest, KeyLookupsConvertTheirValuesAndCheckTheCount) {
    // The offsets are given by hand: a text of size 4 takes five bytes with its closing zero, so
    // the number starts at 8, the next multiple of four.
    const std::vector<FieldDef> fields = {
        FieldDef(FieldSpec{"shop", FieldType::Text, true, 4, 0, 0, kNoRelation, ""}),
        FieldDef(FieldSpec{"line", FieldType::Number, true, 4, 0, 8, kNoRelation, ""}),
    };
    Table pairs{TableDef("pairs", fields)};
    std::vector<uint8_t> record(pairs.RecordSize());
    pairs.SetText(record.data(), 0, "ab");
    pairs.SetInt(record.data(), 1, 3);
    ASSERT_EQ(pairs.Insert(record.data()), EditResult::Done);

    EXPECT_NE(pairs.Find({"ab", 3}), nullptr);
    EXPECT_NE(pairs.Find({"ab", "3"}), nullptr);  // a text given for an integer key is converted
    EXPECT_EQ(pairs.Find({"ab", 4}), nullptr);
    // The number of values must equal the number of key fields; one too few or one too many finds
    // nothing.
    EXPECT_EQ(pairs.Find({"ab"}), nullptr);
    EXPECT_FALSE(pairs.Exists({"ab", 3, 1}));
    EXPECT_TRUE(pairs.Exists({"ab", 3.0}));
}

TEST_F(TableTest, LookupsScanWhenTheRecordsAreOutOfKeyOrder) {
    Add({1, 2, 3});
    // Holds the same three records in the order 3, 2, 1.
    std::vector<RecordRef> reversed(items.Records().rbegin(), items.Records().rend());
    items.SetRecords(std::move(reversed), false);
    EXPECT_FALSE(items.IsSorted());
    // A binary search for 1 would start at the middle record 2, go left to 3 and miss it, so the
    // lookup has to go through the records one by one.
    for (int code : {1, 2, 3}) {
        EXPECT_EQ(items.GetByCode<TestItem>(code)->code, code);
        EXPECT_TRUE(items.Exists({code}));
    }
    // The check for duplicates has to hold in the unsorted table too, or the second insert would
    // be accepted.
    const TestItem added = Item(0, "zero");
    ASSERT_EQ(items.Insert(&added), EditResult::Done);
    EXPECT_EQ(items.Insert(&added), EditResult::KeyExists);
    EXPECT_EQ(items.GetByCode<TestItem>(0)->code, 0);
    const TestItem two = Item(2, "");
    EXPECT_EQ(items.Erase(&two, false), EditResult::Done);
    EXPECT_FALSE(items.Exists({2}));
}

TEST_F(TableTest, ATableWithoutKeysFindsNothingByKey) {
    const std::vector<FieldDef> fields = {
        FieldDef(FieldSpec{"n", FieldType::Number, false, 4, 0, 0, kNoRelation, ""})};
    Table plain{TableDef("plain", fields)};
    // The single number field fills the record, so the address of an int serves as a record.
    const int32_t value = 5;
    // Without a key there is nothing to compare, so Put adds a record even when an equal one is
    // there.
    EXPECT_EQ(plain.Put(&value, false), PutResult::Stored);
    EXPECT_EQ(plain.Put(&value, false), PutResult::Stored);
    EXPECT_EQ(plain.Count(), 2);
    EXPECT_EQ(plain.Update(&value), EditResult::KeyMissing);
    EXPECT_EQ(plain.Erase(&value, false), EditResult::KeyMissing);
    EXPECT_EQ(plain.FindRecordOf(&value), nullptr);
}

TEST_F(TableTest, TheRegistryFindsTablesByNameAndAlias) {
    items.Register();
    EXPECT_EQ(Table::Lookup("testitem"), &items);
    // A table answers to its full dotted name as well as to the last part, without regard to case.
    EXPECT_EQ(Table::Lookup("FILES.DATA.TESTITEM"), &items);
    EXPECT_EQ(Table::Lookup("TestItem"), &items);
    // A name that begins like a known one but runs on is not cut to a match.
    EXPECT_EQ(Table::Lookup("testitem" + std::string(200, 'x')), nullptr);
    // The folder part alone names no table.
    EXPECT_EQ(Table::Lookup("files.data"), nullptr);
    Table::RegisterAlias("testitem", "files.data.thing");
    EXPECT_EQ(Table::Lookup("thing"), &items);
    // An alias for a table that is not registered is dropped, and the lookup finds nothing.
    Table::RegisterAlias("nosuchtable", "files.data.other");
    EXPECT_EQ(Table::Lookup("other"), nullptr);

    // The move takes the name and the alias along, so both must now give the new address.
    Table moved(std::move(items));
    EXPECT_EQ(Table::Lookup("thing"), &moved);
    EXPECT_EQ(Table::Lookup("TestItem"), &moved);
    EXPECT_FALSE(items.IsRegistered());
    {
        // A copy does not enter the registry, and its destruction must not take the original out.
        Table copy(moved);
        EXPECT_FALSE(copy.IsRegistered());
    }
    // Leaving the registry removes the aliases too.
    moved.Unregister();
    EXPECT_EQ(Table::Lookup("testitem"), nullptr);
    EXPECT_EQ(Table::Lookup("thing"), nullptr);
    // A name asked for before finds whatever table holds it now.
    Table successor(moved);
    successor.Register();
    EXPECT_EQ(Table::Lookup("TestItem"), &successor);
    EXPECT_EQ(Table::Lookup("testitem"), &successor);
    successor.Unregister();
    EXPECT_EQ(Table::Lookup("TestItem"), nullptr);
}

// Names that share their ends and length, asked for in turns, each find their own table.
TEST_F(TableTest, NamesThatDifferOnlyInsideFindTheirOwnTables) {
    items.Register();
    Table other{
        TableDef("other", {FieldDef(FieldSpec{"n", FieldType::Number, true, 4, 0, 0, kNoRelation, ""})})};
    other.Register();
    const std::pair<const char*, const char*> pairs[] = {
        {"abcdefgh1ijklmnop", "abcdefgh2ijklmnop"},  // 17 bytes: the middle byte tells them apart
        {"abcdefgh1klmnop", "abcdefgh2klmnop"},      // 15 bytes: the ends overlap
        {"abc1", "abc2"},
    };
    for (const auto& [first, second] : pairs) {
        Table::RegisterAlias("testitem", String::Format("files.data.%s", first).View());
        Table::RegisterAlias("other", String::Format("files.data.%s", second).View());
        // The second turn asks again for names already looked up, so an answer remembered for one
        // name must not serve its neighbour.
        for (int turn = 0; turn < 2; ++turn) {
            EXPECT_EQ(Table::Lookup(first), &items) << first;
            EXPECT_EQ(Table::Lookup(second), &other) << second;
        }
    }
    other.Unregister();
    items.Unregister();
}

TEST_F(TableTest, AVersionIsNeverSeenTwice) {
    const uint64_t first = items.Version();
    Table copy(items);
    // The copy holds the same records and still has a version of its own.
    EXPECT_NE(copy.Version(), first);
    const TestItem row = Item(1, "Bread", 1.0);
    const TestItem other = Item(2, "Milk", 2.0);
    (void)items.Put(&row, false);
    const uint64_t changed = items.Version();
    EXPECT_NE(changed, first);
    (void)copy.Put(&row, false);
    (void)copy.Put(&other, false);
    // A table made in the storage of one gone, with as many changes, is still another.
    const uint32_t changes = copy.ChangeCount();
    // The shared pointer keeps the definition alive after the table that used it is destroyed.
    const auto definition = copy.SharedDefinition();
    copy.~Table();
    // The new table has the old address, so a version made from address and change count alone
    // would repeat.
    new (&copy) Table(definition);
    const TestItem dearer = Item(1, "Bread", 1.5);
    // The two prices take turns so that Put finds a difference each time and stores; an equal
    // record would not raise the count. The limit of ten ends the loop if the count does not rise.
    for (int i = 0; i < 10 && copy.ChangeCount() < changes; ++i)
        (void)copy.Put(i % 2 ? &dearer : &row, false);
    EXPECT_EQ(copy.ChangeCount(), changes);
    EXPECT_NE(copy.Version(), first);
    EXPECT_NE(copy.Version(), changed);
    Table moved(std::move(items));
    // The table moved from does not share a version with the one that received its records.
    EXPECT_NE(items.Version(), moved.Version());
}

// The trail names the records changed one at a time since a version; a change of the records as a
// whole, a version it no longer reaches or one of another table sends the reader back to the whole.
TEST_F(TableTest, TheChangeTrailFollowsChangesOfOneRecord) {
    const TestItem bread = Item(1, "Bread", 1.0);
    const TestItem milk = Item(2, "Milk", 2.0);
    (void)items.Put(&bread, false);
    EXPECT_FALSE(items.ChangedSince(items.Version()));  // no trail kept yet
    items.KeepChangeTrail();
    const uint64_t start = items.Version();
    (void)items.Put(&milk, false);
    // A notice that changes no record must neither end the trail nor add an entry to it.
    items.Notify();
    (void)items.Erase(&bread, true);
    const uint64_t middle = items.Version();
    (void)items.Put(&bread, false);
    // Lists the codes of the records changed since a version, one entry for each change, oldest
    // first.
    const auto codes = [&](uint64_t version) {
        std::vector<int> out;
        const std::optional<std::vector<const uint8_t*>> changed = items.ChangedSince(version);
        if (changed)
            for (const uint8_t* record : *changed) out.push_back(Table::CopyAs<TestItem>(record)->code);
        return out;
    };
    // Milk was put, bread erased and bread put again. The erased record can still be read from the
    // trail.
    EXPECT_EQ(codes(start), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(codes(middle), (std::vector<int>{1}));
    EXPECT_TRUE(codes(items.Version()).empty());
    // This version lies before the trail began.
    EXPECT_FALSE(items.ChangedSince(start - 1));
    EXPECT_FALSE(items.ChangedSince(Table(items).Version()));

    // The records are the same ones, but setting them as a whole starts the trail anew.
    items.SetRecords(std::vector<RecordRef>(items.Records().begin(), items.Records().end()), true);
    EXPECT_FALSE(items.ChangedSince(middle));
    const uint64_t restarted = items.Version();
    uint64_t before_last = 0;
    // Runs once more than the trail can hold. The price differs at each step, so each Put stores
    // and adds an entry.
    for (int i = 0; i <= Table::kMaxTrail; ++i) {
        before_last = items.Version();
        const TestItem priced = Item(1, "Bread", i);
        ASSERT_EQ(items.Put(&priced, true), PutResult::Stored);
    }
    EXPECT_FALSE(items.ChangedSince(restarted));  // the oldest steps are gone
    // The last step is still within reach, although the older ones have been dropped.
    EXPECT_EQ(codes(before_last), (std::vector<int>{1}));
    Table moved(std::move(items));
    EXPECT_FALSE(items.ChangedSince(items.Version()));
}

TEST_F(TableTest, FindWhereMatchesTextsWithoutCaseAndContinues) {
    // The third price is a little off 1 on purpose, since a search treats it as equal to 1.0.
    const TestItem rows[] = {Item(1, "Bread", 1.0), Item(2, "milk", 2.0), Item(3, "BREAD", 1.0000001),
                             Item(4, "bread", 3.0)};
    for (const TestItem& row : rows) ASSERT_EQ(items.Insert(&row), EditResult::Done);

    EXPECT_EQ(items.FindWhere({{"name", "bread"}}), 0);
    // The search starts at the given position, passes over milk and stops at index 2.
    EXPECT_EQ(items.FindWhere({{"name", "bread"}}, 1), 2);
    EXPECT_EQ(items.FindWhere({{"name", "bread"}, {"price", 1.0}}, 1), 2);
    // The only record left from there is bread at 3.0, and all conditions must hold together.
    EXPECT_EQ(items.FindWhere({{"name", "bread"}, {"price", 1.0}}, 3), std::nullopt);
    EXPECT_EQ(items.FindWhere({{"code", 4}}), 3);
    // A start behind the last record finds nothing and is not an error.
    EXPECT_EQ(items.FindWhere({{"code", 4}}, 4), std::nullopt);
    // Without conditions the first record matches.
    EXPECT_EQ(items.FindWhere({}), 0);
    EXPECT_TRUE(items.ExistsWhere({{"NAME", "MILK"}}));
    EXPECT_EQ(items.GetWhere<TestItem>({{"price", 3}})->code, 4);
    EXPECT_TRUE(TakeMessageTexts().empty());

    // An unknown field is told apart from a search without a match by the message it leaves.
    EXPECT_EQ(items.FindWhere({{"colour", "red"}}), std::nullopt);
    EXPECT_EQ(TakeMessageTexts(),
              std::vector<String>{"Invalid search for field name table files.data.testitem field colour"});
}

TEST_F(TableTest, NextCounterAsksTheMasterWithTheGreatestKey) {
    // With no service set there is nobody to give out a number.
    EXPECT_EQ(items.NextCounter(), std::nullopt);
    String asked;
    int32_t minimum = -1;
    // Stands in for the master: it notes what was asked and answers the least value plus the step,
    // but at least 1.
    SetCounterService([&](const String& name, int step, int32_t least) -> std::optional<int32_t> {
        asked = name;
        minimum = least;
        return std::max(least + step, 1);
    });
    EXPECT_EQ(items.NextCounter(), 1);
    // The counter's name is the full table name with underscores for the dots.
    EXPECT_EQ(asked, "files_data_testitem");
    EXPECT_EQ(minimum, 0);
    Add({4, 12, 7});
    // The greatest key is 12, wherever it was inserted, and the step of one gives 13.
    EXPECT_EQ(items.NextCounter(), 13);
    // The service refers to variables of this test, so it must be removed before they go out of
    // scope.
    SetCounterService(nullptr);
}

TEST_F(TableTest, FindWhereRefusesCalculatedFields) {
    // The calculated field has offset -1, so it has no place in the record and a bare int is again
    // a whole record.
    std::vector<FieldDef> fields = {
        FieldDef(FieldSpec{"n", FieldType::Number, true, 4, 0, 0, kNoRelation, ""}),
        FieldDef(FieldSpec{"twice", FieldType::Calculated, false, 8, 2, -1, kNoRelation, ""})};
    Table table{TableDef("calc", fields)};
    const int32_t value = 1;
    ASSERT_EQ(table.Insert(&value), EditResult::Done);
    EXPECT_EQ(table.FindWhere({{"twice", 2.0}}), std::nullopt);
    EXPECT_EQ(TakeMessageTexts(), std::vector<String>{"find on calculated fields is not supported"});
}

TEST_F(TableTest, FindReferencedFollowsARelationWithItsCondition) {
    // A parameter list keyed by type and text code, as the typed parameters are.
    const std::vector<FieldDef> param_fields = {
        FieldDef(FieldSpec{"param_type", FieldType::Text, true, 4, 0, 0, kNoRelation, ""}),
        FieldDef(FieldSpec{"code", FieldType::Text, true, 10, 0, 5, kNoRelation, ""}),
        FieldDef(FieldSpec{"description", FieldType::Text, false, 20, 0, 16, kNoRelation, ""}),
    };
    Table params{TableDef("params", param_fields)};
    // The relation names its table as "params", so that table has to be in the registry to be
    // found.
    params.Register();
    // Both rows have the code "12", so only the condition on the type can tell them apart.
    for (const char* type : {"ATR1", "ATR2"}) {
        std::vector<uint8_t> row(params.RecordSize());
        params.SetText(row.data(), 0, type);
        params.SetText(row.data(), 1, "12");
        params.SetText(row.data(), 2, type);
        ASSERT_EQ(params.Insert(row.data()), EditResult::Done);
    }
    const std::vector<FieldDef> fields = {
        FieldDef(FieldSpec{"id", FieldType::Number, true, 4, 0, 0, kNoRelation, ""}),
        FieldDef(FieldSpec{"atr2", FieldType::Number, false, 4, 0, 4,
                           Refers("params", "code", "param_type", "ATR2"), ""}),
        FieldDef(FieldSpec{"other", FieldType::Number, false, 4, 0, 8,
                           Refers("params", "code", "param_type", "ATR9"), ""}),
    };
    const Table referring{TableDef("referring", fields)};
    // The three ints lie at offsets 0, 4 and 8, as declared above; the number 12 has to match the
    // text "12".
    const int32_t record[3] = {1, 12, 12};
    const ReferencedRecord found = referring.FindReferenced("atr2", record);
    ASSERT_EQ(found.table, &params);
    EXPECT_EQ(params.GetText(found.record, 2), "ATR2");
    // No row has the type ATR9, so no record is found.
    EXPECT_EQ(referring.FindReferenced("other", record).record, nullptr);
    // A field without a relation gives no table either.
    EXPECT_EQ(referring.FindReferenced("id", record).table, nullptr);
}

}  // namespace

TEST(TableStructure, ATableWithRecordsKeepsItsStructure) {
    // There is no fixture here to empty the queue, so the test does it itself.
    TakeMessageTexts();
    Table table = ItemTable();
    TestItem item = Item(7, "seven");
    ASSERT_EQ(table.Insert(&item), EditResult::Done);
    auto other = std::make_shared<const TableDef>("other", std::vector<FieldDef>{});
    // The stored records are laid out by the old definition and could not be read by another, so
    // the change is refused.
    EXPECT_FALSE(table.SetStructure(other));
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.FieldCount(), 5);
    EXPECT_EQ(TakeMessageTexts(),
              std::vector<String>{"setting structure of tables containing data is not supported"});
    Table empty;
    EXPECT_TRUE(empty.SetStructure(other));
}
