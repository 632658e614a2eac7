/*
 * Exercises tables that are backed by a file. Records are inserted, changed and erased in memory,
 * and a save hands the pending changes and erasures to the file. Where the contents of the disk
 * matter, the table is let go first and the same definition is opened again, so that the checks
 * see what was read back. The rollback tests make their edits inside a transaction that the
 * journal refuses, restore the tables, and then compare them with their earlier state.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "data/files/table_file.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "data/tables/table_fixture.h"
#include "data/tables/table_rollback.h"
#include "foundation/files/fake_file_system.h"
#include "foundation/settings/terminal_identity.h"
#include "support/master_folder.h"

namespace {

// As the master terminal, in a fresh folder holding files\data and temp.
class FileTable : public MasterFolderTest {
  protected:
    // The table is handed out by value, so its registration has to follow it if the return moves
    // it; the first test checks that the lookup gives the caller's own object.
    static Table Opened() {
        Table table;
        table.Open(TableDef(TestItem::kTableName, FieldsOf<TestItem>()));
        return table;
    }
};

// Shared by the whole file, so a test that counts calls sets it to zero first.
int listener_calls = 0;
void CountCall() { ++listener_calls; }

TEST_F(FileTable, SavedChangesAndErasuresReachTheFile) {
    {
        Table items = Opened();
        EXPECT_TRUE(items.IsFileTable());
        EXPECT_EQ(Table::Lookup("testitem"), &items);
        for (int code : {1, 2, 3}) {
            const TestItem item = Item(code, "bread", code);
            ASSERT_EQ(items.Insert(&item), EditResult::Done);
        }
        EXPECT_EQ(items.Save(), Table::SaveResult::Saved);
        // The save clears the mark, which leaves nothing pending for this record until it is
        // edited again.
        EXPECT_FALSE(items.Records()[0]->IsChanged());

        // Erase finds the record by its key, so the other fields of the argument may differ from
        // those stored.
        const TestItem two = Item(2, "");
        ASSERT_EQ(items.Erase(&two, true), EditResult::Done);
        // The record has left the set, so this list is what tells the next save to erase it on
        // disk.
        EXPECT_EQ(items.ErasedRecords().size(), 1u);
        // Erased and inserted again in the same save: the record stays.
        const TestItem three = Item(3, "");
        ASSERT_EQ(items.Erase(&three, true), EditResult::Done);
        const TestItem again = Item(3, "again", 9);
        ASSERT_EQ(items.Insert(&again), EditResult::Done);
        EXPECT_EQ(items.Save(), Table::SaveResult::Saved);
        EXPECT_TRUE(items.ErasedRecords().empty());

        // Changed twice, and copied on the way because a copy of the table holds it: saved once,
        // as it is at the save.
        const Table copy(items);
        // This is a copy of the record; changing it reaches the table only through Update.
        TestItem one = *items.GetByCode<TestItem>(1);
        one.price = 4;
        ASSERT_EQ(items.Update(&one), EditResult::Done);
        one.price = 5;
        ASSERT_EQ(items.Update(&one), EditResult::Done);
        EXPECT_EQ(items.Save(), Table::SaveResult::Saved);
        EXPECT_FALSE(items.Records()[0]->IsChanged());
        // The first update had to replace the shared record rather than write into it, or the copy
        // would show 4 or 5 here.
        EXPECT_EQ(copy.GetByCode<TestItem>(1)->price, 1);
    }
    // The end of the block destroyed the table and took its name out of the registry.
    EXPECT_EQ(Table::Lookup("testitem"), nullptr);
    const Table reopened = Opened();
    // Of 1, 2 and 3, record 2 was erased and 3 was erased but inserted again, which leaves 1 and
    // 3.
    ASSERT_EQ(reopened.Count(), 2);
    EXPECT_EQ(reopened.GetAt<TestItem>(0)->code, 1);
    EXPECT_EQ(reopened.GetAt<TestItem>(0)->price, 5);
    EXPECT_STREQ(reopened.GetByCode<TestItem>(3)->name, "again");
}

TEST_F(FileTable, ANumberWiderThanItsFieldIsRefused) {
    Table items = Opened();
    // The key field is declared six wide, and this number has seven digits, although an int holds
    // it easily.
    const TestItem wide = Item(1234567, "wide");
    EXPECT_EQ(items.Insert(&wide), EditResult::Refused);
    EXPECT_EQ(items.Put(&wide, true), PutResult::Refused);
    EXPECT_TRUE(items.IsEmpty());
    EXPECT_FALSE(TakeMessageTexts().empty());
    // A memory copy has no file and takes it.
    Table copy(items);
    EXPECT_EQ(copy.Insert(&wide), EditResult::Done);
}

TEST_F(FileTable, ListenersRunWhenAddedAndAfterEverySave) {
    Table items = Opened();
    listener_calls = 0;
    items.AddListener(CountCall);
    items.AddListener(CountCall);
    // Adding runs the listener at once, and adding the same one a second time neither runs it nor
    // registers it twice.
    EXPECT_EQ(listener_calls, 1);
    const TestItem item = Item(5, "x");
    ASSERT_EQ(items.Insert(&item), EditResult::Done);
    // Taken after the insert, so that the rise checked below comes from the save itself.
    const uint32_t before = items.ChangeCount();
    EXPECT_EQ(items.Save(), Table::SaveResult::Saved);
    // One call came from the adding and one from the save, though the listener was added twice.
    EXPECT_EQ(listener_calls, 2);
    EXPECT_GT(items.ChangeCount(), before);
    items.RemoveListener(CountCall);
    // Nothing is pending now, and the save still answers Saved; the removed listener is not
    // called.
    EXPECT_EQ(items.Save(), Table::SaveResult::Saved);
    EXPECT_EQ(listener_calls, 2);

    items.SetTableCode(1, 'd');
    EXPECT_STREQ(items.TableCode(), "1d");
    Table memory;
    EXPECT_EQ(memory.Save(), Table::SaveResult::NotFileTable);
    EXPECT_STREQ(memory.TableCode(), "");
}

TEST_F(FileTable, ATableNamedByAClientStaysInsideTheDataFolders) {
    // The node describes a structure of one key field, in the form in which a table can be opened
    // without a compiled record type.
    XmlNode node;
    XmlNode* field = node.AddElement("code");
    ASSERT_NE(field, nullptr);
    field->AddText("type", "N");
    field->AddInt("size", 6);
    field->AddInt("primary_key", 1);
    Table table;
    // Dots in the name become folder separators and underscores become dots, so each "__" would
    // climb one folder.
    EXPECT_FALSE(table.OpenFromNodes("files.__.__.etc_passwd", node));  // files\..\..\etc.passwd
    EXPECT_FALSE(table.OpenFromNodes(".etc.passwd", node));
    // A refused name leaves the table without a file, and the same object can then be opened under
    // an accepted one.
    EXPECT_FALSE(table.IsFileTable());
    EXPECT_TRUE(table.OpenFromNodes("files.data.fromclient", node));
    EXPECT_TRUE(table.IsFileTable());
    EXPECT_EQ(table.FieldCount(), 1);
    EXPECT_EQ(Table::Lookup("fromclient"), &table);
}

TEST_F(FileTable, RecordsReceivedFromAnotherTerminalReachTheTableEvenAfterAMove) {
    Table opened = Opened();
    // The file applies received records to its table, so after the move it must reach this object
    // and not the one moved from.
    Table items(std::move(opened));
    // Builds a received record: a head of four bytes, with the record's flags in the third,
    // followed by the bytes of the record itself.
    auto image = [](const TestItem& item, uint8_t flags) {
        String bytes;
        bytes.Resize(4 + sizeof item);
        char* out = bytes.Buffer();
        out[0] = 1;
        out[1] = 0;
        out[2] = static_cast<char>(flags);
        out[3] = 0;
        std::memcpy(out + 4, &item, sizeof item);
        return bytes;
    };
    const TestItem item = Item(8, "remote", 2);
    ASSERT_TRUE(items.File()->ApplyReceived(image(item, DbRecord::kChanged).View()));
    ASSERT_EQ(items.Count(), 1);
    EXPECT_STREQ(items.GetByCode<TestItem>(8)->name, "remote");
    EXPECT_FALSE(items.Records()[0]->IsChanged());  // not journalled again here
    // The same record with the erased flag takes it out by its key, and leaves no erasure pending
    // for a save here.
    ASSERT_TRUE(items.File()->ApplyReceived(image(item, DbRecord::kErased).View()));
    EXPECT_TRUE(items.IsEmpty());
    EXPECT_TRUE(items.ErasedRecords().empty());
}

TEST_F(FileTable, AJournalledClearErasesEveryRecordOnDisk) {
    {
        Table items = Opened();
        for (int code : {1, 2}) {
            const TestItem item = Item(code, "x");
            ASSERT_EQ(items.Insert(&item), EditResult::Done);
        }
        EXPECT_EQ(items.Save(), Table::SaveResult::Saved);
        // Clearing with true moves the records to the erased list, so the save can erase both on
        // disk.
        items.Clear(true);
        EXPECT_TRUE(items.IsEmpty());
        EXPECT_EQ(items.ErasedRecords().size(), 2u);
        EXPECT_EQ(items.Save(), Table::SaveResult::Saved);
    }
    EXPECT_TRUE(Opened().IsEmpty());
}

// A transaction refused by the journal leaves the tables as they were: records, erasures and
// changed marks, while a table of its own that nobody else sees is left alone.
TEST_F(FileTable, ARollbackPutsBackWhatChangedSinceItWasMade) {
    Table items = Opened();
    for (int code : {1, 2, 3}) {
        const TestItem item = Item(code, "bread", code);
        ASSERT_EQ(items.Insert(&item), EditResult::Done);
    }
    EXPECT_EQ(items.Save(), Table::SaveResult::Saved);
    // Inserted but not saved when the rollback is made, so both the record and its changed mark
    // belong to the state to be restored.
    const TestItem unsaved = Item(4, "unsaved", 4);
    ASSERT_EQ(items.Insert(&unsaved), EditResult::Done);
    Table scratch = ItemTable();
    const TestItem loose = Item(9, "loose");
    {
        // Made before the edits below, since Restore returns to the state of this moment.
        TableRollback rollback;
        BeginTransaction();
        TestItem one = *items.GetByCode<TestItem>(1);
        one.price = 99;
        ASSERT_EQ(items.Update(&one), EditResult::Done);
        const TestItem two = Item(2, "");
        ASSERT_EQ(items.Erase(&two, true), EditResult::Done);
        const TestItem five = Item(5, "new", 5);
        ASSERT_EQ(items.Insert(&five), EditResult::Done);
        // The save succeeds inside the transaction; the refusal comes only when the transaction
        // ends.
        EXPECT_EQ(items.Save(), Table::SaveResult::Saved);
        ASSERT_EQ(scratch.Insert(&loose), EditResult::Done);
        EXPECT_EQ(rollback.ChangedTables(), 1) << "a table of nobody else's is not kept";
        // With no disk space left the journal refuses the commit. The block closes before the next
        // save, so that save does not meet the full disk.
        FakeFileSystem full;
        full.disk_space = 0;
        ASSERT_EQ(EndRefusableTransaction(), CommitOutcome::Refused);
        rollback.Restore();
    }
    // Records 1, 2 and 3 and the unsaved 4 are back, and 5 is gone.
    ASSERT_EQ(items.Count(), 4);
    EXPECT_DOUBLE_EQ(items.GetByCode<TestItem>(1)->price, 1);
    EXPECT_TRUE(items.GetByCode<TestItem>(2).has_value());
    EXPECT_FALSE(items.GetByCode<TestItem>(5).has_value());
    EXPECT_FALSE(items.Records()[0]->IsChanged());
    EXPECT_TRUE(items.Records()[3]->IsChanged()) << "the change made before keeps its mark";
    EXPECT_EQ(scratch.Count(), 1);

    // The next save writes the change that was pending before, and nothing of the refused one.
    EXPECT_EQ(items.Save(), Table::SaveResult::Saved);
    // Lets go of the open table first, so that the next one is read from disk.
    items = Table();
    const Table reopened = Opened();
    ASSERT_EQ(reopened.Count(), 4);
    EXPECT_DOUBLE_EQ(reopened.GetByCode<TestItem>(1)->price, 1);
    EXPECT_STREQ(reopened.GetByCode<TestItem>(4)->name, "unsaved");
}

// Many changes to single records (the same one changed twice, erased and put again, new ones in
// between) and a table cleared whole: a rollback puts back every record and its place, and a copy of
// a table taken before never sees the changes.
TEST_F(FileTable, ARollbackUndoesInterleavedChangesInPlace) {
    Table items = Opened();
    // The odd codes 1 to 39 give twenty records, so the even codes and those above 40 are new to
    // the steps below.
    for (int code = 1; code <= 40; code += 2) {
        const TestItem item = Item(code, "bread", code);
        ASSERT_EQ(items.Insert(&item), EditResult::Done);
    }
    EXPECT_EQ(items.Save(), Table::SaveResult::Saved);
    const Table before(items);
    // Compares whole records in their order, so a record in the wrong place or a changed field
    // that was not put back shows up too.
    const auto bytes_of = [](const Table& table) {
        std::vector<std::string> all;
        for (const RecordRef& record : table.Records())
            all.emplace_back(reinterpret_cast<const char*>(record.Bytes()), sizeof(TestItem));
        return all;
    };
    const std::vector<std::string> expected = bytes_of(items);
    {
        TableRollback rollback;
        BeginTransaction();
        // A fixed seed makes each run take the same steps. The first gives 3429651764, hence code
        // 1 + 13397077 % 45 = 38 and operation 3270 % 4 = 2, a Put of a new record.
        uint32_t seed = 7;
        for (int step = 0; step < 300; ++step) {
            seed = seed * 1103515245u + 12345u;
            const int code = 1 + static_cast<int>((seed >> 8) % 45);
            TestItem item = Item(code, "step", step);
            // The results are ignored because failed edits, such as inserting a code that exists
            // or updating a missing one, belong to the mix.
            switch ((seed >> 20) % 4) {
                case 0:
                    (void)items.Insert(&item);
                    break;
                case 1:
                    (void)items.Update(&item);
                    break;
                case 2:
                    (void)items.Put(&item, true);
                    break;
                default:
                    (void)items.Erase(&item, true);
                    break;
            }
        }
        // Without a difference here the comparison after the restore would prove nothing.
        ASSERT_NE(bytes_of(items), expected);
        ASSERT_EQ(items.Save(), Table::SaveResult::Saved);
        FakeFileSystem full;
        full.disk_space = 0;
        ASSERT_EQ(EndRefusableTransaction(), CommitOutcome::Refused);
        rollback.Restore();
    }
    EXPECT_EQ(bytes_of(items), expected);
    EXPECT_EQ(bytes_of(before), expected);
    for (const RecordRef& record : items.Records()) EXPECT_FALSE(record->IsChanged());

    // A clear keeps the set whole: the steps before it and the clear itself are undone.
    {
        // No transaction is open this time, so Restore is shown to work without a refused commit.
        TableRollback rollback;
        const TestItem gone = Item(3, "");
        ASSERT_EQ(items.Erase(&gone, true), EditResult::Done);
        items.Clear(true);
        const TestItem fresh = Item(2, "fresh");
        ASSERT_EQ(items.Insert(&fresh), EditResult::Done);
        rollback.Restore();
    }
    EXPECT_EQ(bytes_of(items), expected);
}

}  // namespace
