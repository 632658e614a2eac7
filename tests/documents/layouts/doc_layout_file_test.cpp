#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/catalogue/parameter_records.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "documents/layouts/doc_layout.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "support/master_folder.h"

namespace {

// The layouts' file edited as the configuration window edits it, on the master terminal after the
// start-up replay, in a fresh folder.
class LayoutFile : public MasterFolderTest {
  protected:
    static Table Opened() {
        Table table;
        table.Open(TableDef(DocLayoutRecord::kTableName, FieldsOf<DocLayoutRecord>()));
        return table;
    }
    static DocLayoutRecord Layout(int field, int col, int size, int flags) {
        DocLayoutRecord record;
        record.cd_tipo = kLayoutBill;
        record.cd_doc = 1;
        record.cd_campo = field;
        record.cd_col = col;
        record.cd_size = size;
        record.cd_flags = flags;
        return record;
    }
};

TEST_F(LayoutFile, CommittedEditsReachTheFileWithEveryFlag) {
    // Every layout bit and template index 9: 1017, wider than three digits.
    const int all_flags = 9 | kLayoutWithoutPrice | kLayoutWithPrice | kLayoutNoPrice | kLayoutNoDetails |
                          kLayoutNoFieldNames | kLayoutCopiesSet;
    {
        Table table = Opened();
        table.BeginEdit();
        DocLayoutRecord layout = Layout(0, 32, 2, all_flags);
        DocLayoutRecord product = Layout(3, 7, 19, kFieldAlignLeft | kFieldEmphasis);
        EXPECT_EQ(table.Working().Put(&layout, true), PutResult::Stored);
        EXPECT_EQ(table.Working().Put(&product, true), PutResult::Stored);
        table.Commit();
    }
    EXPECT_EQ(BufferedMessageCount(), 0u);
    {
        Table table = Opened();
        ASSERT_EQ(table.Count(), 2);
        std::optional<DocLayoutRecord> layout = table.Get<DocLayoutRecord>({kLayoutBill, 1, 0});
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->cd_col, 32);
        EXPECT_EQ(layout->cd_size, 2);
        EXPECT_EQ(layout->cd_flags, all_flags);
        EXPECT_EQ(table.Get<DocLayoutRecord>({kLayoutBill, 1, 3})->cd_flags,
                  kFieldAlignLeft | kFieldEmphasis);

        // Unmarking a field erases its record, and the erasure is saved too.
        table.BeginEdit();
        DocLayoutRecord product = Layout(3, 0, 0, 0);
        EXPECT_EQ(table.Working().Erase(&product, true), EditResult::Done);
        table.Commit();
    }
    Table table = Opened();
    EXPECT_EQ(table.Count(), 1);
    EXPECT_FALSE(table.Exists({kLayoutBill, 1, 3}));
}

}  // namespace
