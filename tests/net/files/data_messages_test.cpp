/*
 * Checks that journal packets, remembered values and usage rankings sent by one terminal take
 * effect only when a receiving terminal runs its deferred pass. All terminals live in this
 * process, so a test acts as the sender through As, looks at what the router recorded in sent, and
 * then calls ProcessDeferredAs for the receiver.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/journal/journal.h"
#include "data/journal/journal_entry.h"
#include "data/memory/remembered_values.h"
#include "terminals_fixture.h"

namespace {

class DataMessagesTest : public TerminalsTest {
  protected:
    void SetUp() override {
        TerminalsTest::SetUp();
        mkdir("temp", 0755);
        Journal::Instance().Reset();
        // Runs as terminal 1, whose deferred pass writes the clients' packets, once temp exists
        // and the journal has been reset.
        As(1, [] { RecoverLostTransactions(); });
    }
    void TearDown() override {
        // Must come before the base TearDown, which takes away the router and the file-sharing
        // handlers.
        ProcessDeferredMessages(-1);
        Journal::Instance().Reset();
        TerminalsTest::TearDown();
    }
};

}  // namespace

TEST_F(DataMessagesTest, AClientsTransactionReachesTheMastersFile) {
    As(2, [] {
        BeginTransaction();
        AddJournalEntry(MakeFileEntry(0, FileMode::ReadWrite, "temp\\archive.000", "document").View());
        EndTransaction();
    });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->code(), NetCode::NetworkTransaction);
    EXPECT_EQ(sent[0]->destination, kToMaster);
    // The packet waits for the master's main loop.
    EXPECT_FALSE(TempFolder::Exists(folder_ / "temp/archive.000"));
    ProcessDeferredAs(1);
    EXPECT_EQ(TempFolder::Read(folder_ / "temp/archive.000"), "document");
}

TEST_F(DataMessagesTest, RememberedValuesAndRankingsReachTheOtherTerminals) {
    As(2, [] { RememberInt(true, 7, "LASTTABLE%d", 4); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->code(), NetCode::ScNewKnowledge);
    EXPECT_EQ(sent[0]->destination, kToOthers);
    // All terminals of this process share one store: empty it to see the message arrive.
    RememberedValues().Clear();
    ProcessDeferredAs(3);
    EXPECT_EQ(RecallInt("LASTTABLE%d", 4), 7);

    RankingRecord record;
    record.context = 31;
    record.count = 1;
    record.entries[0] = {5, 1000};
    String message = UsageRanking::RecordMessage(record);
    SendAs(1, kToOthers, std::string(message.View()));
    SendAs(1, kToOthers, std::string(message.View().substr(0, 10)));  // short: dropped
    ProcessDeferredAs(3);
    // The ten-byte copy sent second has not disturbed the record: entry 0 still holds item 5.
    ASSERT_NE(UsageRankings().Find(31), nullptr);
    EXPECT_EQ(UsageRankings().Find(31)->entries[0].item, 5);
    UsageRankings().Clear();
    RememberedValues().Clear();
}
