/*
 * Follows a restaurant table through its life: created from the site's records, filled with lines,
 * turned into a byte image, received from another terminal, saved, recovered after a crash and
 * cleared. The image is the common thread: BuildImage writes it, ApplyImage takes it over whole or
 * refuses it, and a received message carries it behind a short head. FillTable prepares the same
 * document for many of these tests. CreateTables builds the list from records, so locals and table
 * names have to be put before it runs. The later tests cover client cards, payment blocks, locks
 * and the controls bound to a table.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "data/catalogue/client_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/journal/journal.h"
#include "data/journal/journal_entry.h"
#include "foundation/containers/chunk_list.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/regex/range_set.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/table_list.h"
#include "support/master_folder.h"
#include "support/site_tables.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"

namespace {

// A site folder with two locals: tables 5 and 6, and consumption tables 9001-9050 and 9501-9600.
class OpenTablesTest : public MasterFolderTest {
  protected:
    // Puts the locals but creates no tables: a test that needs the list calls CreateTables itself,
    // after adding its own records. The tests on a single Mesa build one directly and never fill
    // the list.
    void SetUp() override {
        MasterFolderTest::SetUp();
        AddLocal(1, "5:6", 0);
        AddLocal(2, "9501:9600", 0x1000);
        AddLocal(3, "9001:9050", 0x1000);
    }
    void TearDown() override {
        // Also runs after tests that never called CreateTables, so these calls have to bear an
        // empty list and a handler that was not registered.
        FreeTables();
        UnregisterNetHandler(NetCode::MudouMesa);
        Journal::Instance().SetOpenTableReloader(nullptr);
        MasterFolderTest::TearDown();
    }
    void AddLocal(int code, const char* tables, int flags) {
        LocalRecord local;
        local.code = code;
        CopyText(local.tables, tables);
        local.mloc_autf = flags;
        local.price_type = 1;
        site_.Put(local);
    }
    static LineItem Item(int product, double qnt, double price) {
        LineItem item;
        item.operation_type = 1;
        item.product_code = product;
        item.qnt = qnt;
        item.base_price = price;
        item.tax = 10;
        item.warehouse_code = 1;
        // Six bytes are the five characters and the closing zero.
        std::memcpy(item.relation_time, "00:00", 6);
        CopyText(item.description, "Soup");
        return item;
    }
    // An open table 5 with a menu line, a pending line, a client and a header text.
    static void FillTable(Mesa& mesa) {
        mesa.Open(3, 2, 4711);
        OrderLine* menu = mesa.lines.Append(Item(20, 2, 12));
        (void)menu->AddComponent(Item(21, 2, 0));
        (void)menu->AddComponent(Item(22, 2, 2.5));
        mesa.pending_lines.Append(Item(30, 1, 1.2));
        mesa.SetClient("B12345678", "Ana", "Rua 1");
        mesa.SetGivenName("Window");
        DocHeaderExtraRecord extra;
        extra.process = 4711;
        extra.docextra_code = 304;
        CopyText(extra.value, "birthday");
        (void)mesa.header_extra.Put(&extra, true);
        // Runs after the lines are appended, since the total is derived from them: 2 x 12 plus 2 x
        // 2.5 is 29. The component at price 0 adds nothing, and the pending line of 1.2 stays out
        // of the total.
        mesa.RecalcTotal();
    }

    SiteTables site_;
};

}  // namespace

TEST_F(OpenTablesTest, TheListHoldsEveryConfiguredTableAndTheConsumptionBase) {
    CreateTables();
    EXPECT_EQ(TableCount(), 2 + 100 + 50);
    // The numbers sit at the edges: 4 and 7 enclose the range 5:6, and 9051 follows the last
    // consumption table. A number without a table gives null, also when it is zero, negative or
    // far too large.
    for (int number : {0, -5, 4, 7, 100000, 9051}) EXPECT_EQ(FindMesa(number), nullptr) << number;
    ASSERT_NE(FindMesa(6), nullptr);
    EXPECT_EQ(FindMesa(6)->state.local_code, 1);
    // The base is one below the first consumption table, 9001, so base + 7 is table 9007.
    EXPECT_EQ(Mesa::consumption_base, 9000);
    EXPECT_EQ(FindMesa(Mesa::consumption_base + 7)->employee_consumption, 1);
    CreateTables();  // again, after an edit: nothing doubles
    EXPECT_EQ(TableCount(), 152);
}

TEST_F(OpenTablesTest, ImageHasItsFixedLayoutAndRoundTripsByteForByte) {
    Mesa mesa(5, 1, false);
    FillTable(mesa);
    const String image = mesa.BuildImage();
    // The reads are sequential and fix the head: eight bytes that are zero in a new image, the
    // magic at 8, and at 12 a word whose top bit announces header texts. A message later uses the
    // first bytes for its code and table number.
    ByteReader reader(image.View());
    EXPECT_EQ(reader.U64(), 0u);
    EXPECT_EQ(reader.U32(), Mesa::kImageMagic);
    EXPECT_NE(reader.U32() & 0x80000000u, 0u);  // header texts follow
    // Builds a new reader for each offset, so the offsets count from the start of the image and
    // not from where the reader above stopped.
    auto word_at = [&](size_t at) {
        ByteReader r(image.View().substr(at));
        return r.I32();
    };
    EXPECT_EQ(word_at(16), 1);      // open
    EXPECT_EQ(word_at(28), 5);      // table
    EXPECT_EQ(word_at(477), 4711);  // process
    EXPECT_EQ(word_at(513), 3);     // opening employee
    EXPECT_EQ(std::string(image.View().substr(68, 9)), "B12345678");
    EXPECT_EQ(std::string(image.View().substr(573, 6)), "Window");

    Mesa copy(5, 1, false);
    ASSERT_EQ(copy.ApplyImage(image.View()), Mesa::ApplyResult::Applied);
    EXPECT_EQ(copy.state.save_count, mesa.state.save_count + 1);
    // Applying leaves the copy's save count one ahead of the source. It is set back here because
    // the count is part of the image, and the byte comparison below would fail on it alone.
    copy.state.save_count = mesa.state.save_count;
    EXPECT_EQ(copy.BuildImage().View(), image.View());
    EXPECT_NEAR(copy.header.total, 2 * 12 + 2 * 2.5, 1e-9);
    EXPECT_EQ(copy.header_extra.Count(), 1);
}

TEST_F(OpenTablesTest, ApplyingKeepsTheLocalTakesTheSecondTotalAndRestartsAnotherDaysCounters) {
    Mesa mesa(5, 1, false);
    FillTable(mesa);
    mesa.state.openings_today = 4;
    mesa.state.day_takings = 80;
    String image = mesa.BuildImage();
    const double second_total = 99.5;
    // The second total is the eight bytes from 565 up to the given name at 573. FillTable left a
    // total of 29, so reading 99.5 afterwards shows which of the two totals wins.
    std::memcpy(image.Buffer() + 565, &second_total, 8);

    // Local 7 differs from the sender's local 1 on purpose: the image must not move a table into
    // another local.
    Mesa here(5, 7, false);
    ASSERT_EQ(here.ApplyImage(image.View()), Mesa::ApplyResult::Applied);
    EXPECT_EQ(here.state.local_code, 7);
    const double total = here.header.total;  // records keep doubles 4-aligned
    EXPECT_EQ(total, 99.5);
    EXPECT_EQ(here.state.openings_today, 4);

    // The word at 12 also holds the day. Taking 1 from it gives the day before and leaves the
    // header text bit in place, so the image is still accepted, but the 4 openings and the takings
    // of 80 belong to another day and become 0.
    uint32_t yesterday;
    std::memcpy(&yesterday, image.CStr() + 12, 4);
    yesterday -= 1;
    std::memcpy(image.Buffer() + 12, &yesterday, 4);
    ASSERT_EQ(here.ApplyImage(image.View()), Mesa::ApplyResult::Applied);
    EXPECT_EQ(here.state.openings_today, 0);
    EXPECT_EQ(here.state.day_takings, 0);
    EXPECT_EQ(here.State(), TableState::Open);  // the document itself is kept
    EXPECT_EQ(here.lines.Count(), 1);
}

TEST_F(OpenTablesTest, ADamagedImageChangesNothing) {
    Mesa mesa(5, 1, false);
    FillTable(mesa);
    const String image = mesa.BuildImage();
    Mesa other(5, 1, false);
    other.Open(9, 1, 100);
    other.lines.Append(Item(40, 1, 3));
    const String before = other.BuildImage();
    // Tries the lengths 0, 7, 14 and so on, all short of the full image. Nothing is compared
    // inside the loop; the last check of the test shows that none of the refusals left a partly
    // applied document behind.
    for (int length = 0; length < image.Length(); length += 7) {
        const Mesa::ApplyResult result = other.ApplyImage(image.View().substr(0, length));
        ASSERT_NE(result, Mesa::ApplyResult::Applied) << length;
    }
    String wrong = image;
    // Byte 8 is the first byte of the magic, behind the eight bytes of the head. One changed bit
    // is enough for a refusal although the length is right.
    wrong.Buffer()[8] ^= 1;
    EXPECT_EQ(other.ApplyImage(wrong.View()), Mesa::ApplyResult::WrongMagic);
    EXPECT_EQ(other.BuildImage().View(), before.View());
}

TEST_F(OpenTablesTest, AReceivedImageReplacesAnUnlockedTable) {
    CreateTables();
    ConnectOpenTables();
    Mesa sender(5, 1, true);
    FillTable(sender);
    String payload = sender.BuildImage();
    // The message head goes into the zero bytes at the start of the image: the code in byte 0 and
    // the table number in bytes 1 to 4. The image therefore travels without being shifted, and the
    // magic stays at 8.
    payload.Buffer()[0] = static_cast<char>(NetCode::MudouMesa);
    const int32_t number = 5;
    std::memcpy(payload.Buffer() + 1, &number, 4);

    auto message = std::make_shared<NetMessage>();
    message->source = 2;
    message->destination = 1;
    message->payload.assign(payload.CStr(), payload.CStr() + payload.Length());
    DeliverNetMessage(message);
    // The table is looked at after the deferred messages have run, so the test holds even if the
    // handler does its work from the queue.
    ProcessDeferredMessages(-1);
    Mesa* table = FindMesa(5);
    EXPECT_EQ(table->State(), TableState::Open);
    EXPECT_EQ(table->header.process, 4711);
    EXPECT_EQ(table->lines.Count(), 1);
    EXPECT_EQ(table->pending_lines.Count(), 1);

    // Neither its own message nor one for a table it holds the lock of is applied.
    table->ClearDocument();
    message->source = 1;
    DeliverNetMessage(message);
    ProcessDeferredMessages(-1);
    EXPECT_EQ(table->lines.Count(), 0);
    message->source = 2;
    // Set by hand, without taking a lock. The same message was applied above while the table was
    // not locked, so the lock alone makes the difference.
    table->lock_held = 1;
    DeliverNetMessage(message);
    ProcessDeferredMessages(-1);
    EXPECT_EQ(table->lines.Count(), 0);
    table->lock_held = 0;
}

TEST_F(OpenTablesTest, AReturningTerminalGetsTheOpenTablesChangedLately) {
    CreateTables();
    Mesa* changed = FindMesa(5);
    FillTable(*changed);
    changed->Save(true);
    Mesa* stale = FindMesa(6);
    FillTable(*stale);
    stale->Save(true);
    // Moves the save 120 back, twice the window of 60 asked for below. Table 6 is open as well, so
    // its age is what keeps it out.
    stale->last_save_time -= 120;

    const String packet = BuildClientRefresh(60);
    ASSERT_GT(packet.Length(), 1);
    EXPECT_EQ(packet.View()[0], kNetworkTransactionCode);
    ChunkList list;
    // The first byte is the transaction code and the list starts behind it. Two chunks are
    // expected: the entry of table 5 and the end marker that closes the transaction.
    ASSERT_TRUE(list.Deserialize(packet.View().substr(1)));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(JournalEntryView(list.Chunk(0)->View()).GroupName(), changed->FilePath().View());
    EXPECT_TRUE(JournalEntryView(list.Chunk(1)->View()).IsEndMarker());
}

TEST_F(OpenTablesTest, TheTableFileSurvivesACrashBetweenTheLogAndTheFile) {
    CreateTables();
    Mesa* table = FindMesa(5);
    FillTable(*table);
    table->Save(true);
    ASSERT_TRUE(TempFolder::Exists("temp/orvt0005.000"));

    // A later save reached the log, but the program died before the file was written.
    table->pending_lines.Append(Item(31, 3, 2.45));
    // The log is written by hand in the form a finished transaction has, the entry followed by the
    // end marker. The table file still holds one pending line while the entry holds two, so the
    // count after recovery tells which of them was loaded.
    ChunkList log;
    log.Add(table->BuildJournalEntry().View());
    log.Add(MakeEndMarker().View());
    ASSERT_TRUE(log.Save(kTransactionLogPath, true));
    FreeTables();

    // The order imitates a new start: a fresh journal, then the recovery, then CreateTables, which
    // reads the table files. If the tables were created before the recovery, they would be loaded
    // from the old file.
    Journal::Instance().Reset();
    RecoverLostTransactions();
    EXPECT_FALSE(TempFolder::Exists("temp/transact.log"));
    CreateTables();
    table = FindMesa(5);
    EXPECT_EQ(table->State(), TableState::Open);
    EXPECT_EQ(table->pending_lines.Count(), 2);
    EXPECT_EQ(table->lines.At(0).components.size(), 2u);
    EXPECT_STREQ(table->given_name, "Window");
    EXPECT_EQ(table->last_save_time, 0);

    // A file that is not a table image is removed at start.
    TempFolder::Write("temp/orvt0006.000", std::string(700, 'x'));
    // The files are read while the list is being built, so the tables must be freed and created
    // again for the bad file to be noticed. Table 6 then starts as if it had no file.
    FreeTables();
    CreateTables();
    EXPECT_FALSE(TempFolder::Exists("temp/orvt0006.000"));
    EXPECT_EQ(FindMesa(6)->State(), TableState::NeverOpened);
}

TEST_F(OpenTablesTest, StatesOpeningAndClearing) {
    Mesa mesa(5, 1, true);
    EXPECT_EQ(mesa.State(), TableState::NeverOpened);
    mesa.header.client_code = 42;  // chosen before opening
    // Opening with 0 persons is allowed and the 0 is kept. The client chosen beforehand survives
    // because Open does not reset it.
    mesa.Open(3, 0, 500);
    EXPECT_EQ(mesa.header.client_code, 42);
    EXPECT_EQ(mesa.header.persons, 0);
    EXPECT_EQ(mesa.header.table_id, 5);
    EXPECT_EQ(mesa.State(), TableState::Open);
    mesa.state.subtotal_printed = 1;
    EXPECT_EQ(mesa.State(), TableState::SubtotalPrinted);
    // Clearing removes the client but not the memory of the day: the state becomes UsedToday and
    // does not fall back to NeverOpened.
    mesa.ClearDocument();
    EXPECT_EQ(mesa.header.client_code, kNoClient);
    EXPECT_EQ(mesa.State(), TableState::UsedToday);
    // A working copy locks without the network and unlocks without saving.
    EXPECT_EQ(mesa.RetryLockWhileShort(), TableLockResult::Held);
    const int saves = mesa.state.save_count;
    mesa.Unlock(true);
    EXPECT_EQ(mesa.state.save_count, saves);
}

TEST_F(OpenTablesTest, PendingLinesAreNumberedAfterTheDocumentsLinesInPairs) {
    Mesa mesa(5, 1, true);
    mesa.Open(3, 1, 800);
    OrderLine* moved = mesa.lines.Append(Item(20, 1, 12));  // came with another table's numbers
    moved->main.seq_number = 40;
    (void)moved->AddComponent(Item(21, 1, 0));
    mesa.lines.Append(Item(22, 1, 1));
    for (int product : {30, 31, 32}) mesa.pending_lines.Append(Item(product, 1, 1));
    // The document's own lines are renumbered first, so the 40 is dropped: 1 and 2 for the first
    // line and its component, 3 for the second line. The pending lines go on with 4, 5 and 6.
    mesa.NumberPendingLines();
    EXPECT_EQ(mesa.lines.At(0).main.seq_number, 1);
    EXPECT_EQ(mesa.lines.At(0).components[0].seq_number, 2);
    EXPECT_EQ(mesa.lines.At(1).main.seq_number, 3);
    const int expected_numbers[] = {4, 5, 6};
    const int expected_relations[] = {0, 4, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mesa.pending_lines.At(i).main.seq_number, expected_numbers[i]);
        EXPECT_EQ(mesa.pending_lines.At(i).main.relation_seq_number, expected_relations[i]);
        EXPECT_EQ(mesa.pending_lines.At(i).main.process, 800);
    }
}

TEST_F(OpenTablesTest, NamesFromAliasesAndPatternsAreNeverFormats) {
    TableNameRecord own;
    own.local = 5;
    CopyText(own.nome, "Terrace");
    site_.Put(own);
    TableNameRecord pattern;
    // A negative local makes the name a pattern for all tables of that local, here local 2. The
    // offset is taken from the table number and the result replaces the \nm mark: 9512 - 9500
    // gives 12. For 9500 the result is 0 and nothing is written, which leaves two spaces. The %s
    // and %n come out as plain text.
    pattern.local = -2;
    CopyText(pattern.nome, "Card \\nm %s%n");
    pattern.offset = 9500;
    site_.Put(pattern);
    CreateTables();
    EXPECT_EQ(FindMesa(5)->DefaultName().View(), "Terrace");
    EXPECT_EQ(FindMesa(6)->DefaultName().View(), "6");
    Mesa card(9512, 2, true);
    EXPECT_EQ(card.DefaultName().View(), "Card 12 %s%n");
    Mesa first(9500, 2, true);
    EXPECT_EQ(first.DefaultName().View(), "Card  %s%n");

    FindMesa(5)->Open(1, 1, 1);
    // The given name is cut at 31 characters. DisplayName prefers it, and passing true asks for
    // the default name instead.
    FindMesa(5)->SetGivenName("A name longer than thirty-one characters");
    EXPECT_EQ(FindMesa(5)->DisplayName().View(), "A name longer than thirty-one c");
    EXPECT_EQ(FindMesa(5)->DisplayName(true).View(), "Terrace");
}

TEST_F(OpenTablesTest, ClientCardsFindTheirTableAndACycleOfAssociatesEnds) {
    AddLocal(4, "300:302", 0);
    LocalSettingRecord cards;
    cards.local_code = 4;
    cards.conf_id = 39;
    cards.value = 1;
    site_.Put(cards);
    // Client 10 names 11 as associate and 11 names 10, both in a discount group that leads to no
    // usable local. A search that did not notice the circle would never return.
    ClientRecord a, b;
    a.code = 10;
    a.card_number = 777;
    a.associate = 11;
    a.discount_group = 1;  // local 1 does not give tables to cards
    b.code = 11;
    b.associate = 10;
    b.discount_group = 1;
    site_.Put(a);
    site_.Put(b);
    CreateTables();

    // For an unknown card the last four digits become the table: 123456 gives 3456. No local holds
    // that number, so a caller cannot assume that FindMesa will find it.
    CardTable found = TableForCard(123456, nullptr, nullptr);  // not a client card
    EXPECT_EQ(found.table, 3456);
    EXPECT_EQ(found.client, kNoClient);
    ProgramSettings.Set("LocalFromClientCard", "1");
    found = TableForCard(777, nullptr, nullptr);  // the cycle of associates ends with no local
    EXPECT_EQ(found.table, 300);
    EXPECT_EQ(found.client, 10);
    // The optional set narrows the choice among free tables. Without it 300 came first; with it
    // 301 is the one table left.
    RangeSet odd;
    ASSERT_TRUE(odd.Parse("301"));
    EXPECT_EQ(TableForCard(777, &odd, nullptr).table, 301);
    // Table 302 is outside the set passed below and is returned all the same: a table already open
    // for the client comes before the search for a free one.
    FindMesa(302)->Open(1, 1, 1);
    FindMesa(302)->header.client_code = 10;
    EXPECT_EQ(TableForCard(777, &odd, nullptr).table, 302);  // the client's open table
    // Now 300, 301 and 302 are all open, and 302 belongs to another client, so nothing is left for
    // client 10. The answer is -1 and one message is queued for the user.
    for (int n : {300, 301}) FindMesa(n)->Open(1, 1, 1);
    FindMesa(302)->header.client_code = 11;
    EXPECT_EQ(TableForCard(777, nullptr, nullptr).table, -1);
    EXPECT_EQ(BufferedMessageCount(), 1u);
    ProgramSettings.Set("LocalFromClientCard", "0");
}

TEST_F(OpenTablesTest, ACardOwesTheLargerOfItsTotalAndItsMinimum) {
    CardSeriesRecord series;
    series.id = 1;
    series.start = 9501;
    series.end = 9510;
    series.minvalue = 10;
    series.active = 1;
    site_.Put(series);
    // The number 9505 lies in the series 9501 to 9510, whose minimum is 10. The card owes that
    // minimum even before it is opened; a total of 14.5 is larger and replaces it.
    Mesa card(9505, 2, true);
    CardStatusResult status = card.CardStatus();
    EXPECT_EQ(status.state, CardState::InUse);
    EXPECT_EQ(status.amount, 10);
    card.Open(1, 1, 1);
    card.header.total = 14.5;
    EXPECT_EQ(card.CardStatus().amount, 14.5);
    card.ClearDocument();
    status = card.CardStatus();  // used today and closed
    EXPECT_EQ(status.state, CardState::Free);
    EXPECT_EQ(status.amount, 0);
    EXPECT_EQ(Mesa(9600, 2, true).CardStatus().state, CardState::Free);  // no series, no minimum
    // The same card was Free a moment ago, so the blacklist comes before the state of the table.
    ExclusionRecord black;
    black.ex_type = 3;
    black.entity = 9505;
    black.entity_type = 4;
    site_.Put(black);
    EXPECT_EQ(card.CardStatus().state, CardState::Blacklisted);
}

TEST(PaymentSet, TextsAreCutToFitAndASetTravelsAsHeadAndLines) {
    PaymentLine line;
    line.value = 20;
    line.method = kCashMethod;
    line.SetText("Payment table 123456789");
    line.SetReference(std::string(40, 'R'));
    // The text has 23 characters and is cut to "Payment table 1234"; the reference loses 8 of its
    // 40.
    EXPECT_EQ(std::strlen(line.text), 18u);
    EXPECT_EQ(std::strlen(line.reference), 32u);

    PaymentSet set;
    set.employee = 3;
    set.change = 2.89;
    set.SetLines({line, line});
    String bytes;
    set.WriteBlock(bytes);
    EXPECT_EQ(static_cast<size_t>(bytes.Length()), set.ByteSize());
    EXPECT_EQ(set.ByteSize(), 40u + 2 * 68);
    // A block is followed by the table image in a message: the reader stops right after its lines.
    String followed = bytes;
    followed.Append("IMAGE");
    ByteReader reader(followed.View());
    const auto back = PaymentSet::ReadBlock(reader);
    ASSERT_TRUE(back);
    EXPECT_EQ(reader.Position(), set.ByteSize());
    EXPECT_EQ(back->employee, 3);
    EXPECT_EQ(back->LineCount(), 2);
    EXPECT_EQ(double{back->change}, 2.89);
    EXPECT_EQ(double{back->Lines()[1].value}, 20);
    EXPECT_STREQ(back->Lines()[1].text, line.text);
    EXPECT_STREQ(back->Lines()[1].reference, line.reference);

    // Cut in the head, cut in the lines, and a count larger than the lines sent: all refused.
    std::string overcounted(bytes.View());
    // Byte 20 is where the count of lines starts in the head. Three lines would need 40 + 3 x 68 =
    // 244 bytes and 176 are there, so the reader must compare the count with what is left before
    // it reads the lines.
    overcounted[20] = 3;
    for (std::string_view cut : {bytes.View().substr(0, 39), bytes.View().substr(0, bytes.Length() - 1),
                                 std::string_view(overcounted)}) {
        ByteReader short_reader(cut);
        EXPECT_FALSE(PaymentSet::ReadBlock(short_reader)) << cut.size();
    }
}

TEST_F(OpenTablesTest, AConsumptionTableHeldElsewhereIsLeftAloneAtTheClockOut) {
    ResetNetworkLocks();
    RegisterLockHandlers();
    CreateTables();
    Mesa& own = *FindMesa(Mesa::consumption_base + 7);
    own.Open(7, 1, 5150);
    own.lines.Append(Item(20, 1, 4.5));
    own.RecalcTotal();
    // The lock's name is MESA followed by the table number, here 9007. It is taken directly on the
    // master, so the table object itself does not hold it.
    HoldLockOnMaster("MESA9007", kLongHold);  // another screen has the table

    EXPECT_EQ(own.CloseEmployeeConsumption(7, false), Mesa::ConsumptionClose::TableInUse);
    EXPECT_EQ(own.state.is_open, 1);
    EXPECT_EQ(own.lines.Count(), 1);
    EXPECT_FALSE(own.LockHeld());
    // A failed attempt must not release the lock of the other screen, so its hold is still found
    // unchanged.
    EXPECT_EQ(own.LockStatus(), std::optional<int32_t>(kLongHold));  // still the other holder's
    ResetNetworkLocks();
}

TEST_F(OpenTablesTest, AMapButtonShowsTheTableAndFollowsItsImages) {
    CreateTables();
    EmployeeRecord waiter;
    waiter.code = 3;
    CopyText(waiter.table_group, "5");
    site_.Put(waiter);
    Mesa* table = FindMesa(5);
    Button button;
    // The caption is the name, a backslash and the value. The table is not open, so nothing
    // follows the backslash.
    table->BindMapButton(&button, 3);
    EXPECT_EQ(button.GetColor(), 2);
    EXPECT_STREQ(button.caption, "5\\");
    EXPECT_TRUE(button.IsEnabled());

    Mesa sender(5, 1, true);
    FillTable(sender);
    sender.state.subtotal_printed = 1;
    // Applying an image refreshes the bound button by itself, with no call to RefreshViews in
    // between.
    ASSERT_EQ(table->ApplyImage(sender.BuildImage().View()), Mesa::ApplyResult::Applied);
    EXPECT_EQ(button.GetColor(), 3);
    EXPECT_EQ(std::string(button.caption).rfind("Window\\", 0), 0u) << button.caption;
    // The value is written in the current currency, whichever it is.
    const int saved_currency = CurrentMoneySettings().current_currency;
    // Changing the currency does not redraw the button, hence the explicit refresh. The setting is
    // shared by the whole program and is put back afterwards.
    CurrentMoneySettings().current_currency = 1;
    table->RefreshViews();
    EXPECT_EQ(std::string(button.caption), "Window\\" + std::string(FormatMoney(table->header.total).CStr()));
    CurrentMoneySettings().current_currency = saved_currency;
    // The button is a local of the test and is gone before TearDown frees the tables, so the table
    // must let go of it first. The same holds for the second button below.
    table->UnbindMapButton();
    table->ClearDocument();
    table->Save(false);
    EXPECT_EQ(button.GetColor(), 3);  // no longer bound

    Button other;
    FindMesa(6)->BindMapButton(&other, 3);  // not in the waiter's group
    EXPECT_FALSE(other.IsEnabled());
    FindMesa(6)->UnbindMapButton();
}

TEST_F(OpenTablesTest, TheTotalFieldShowsWhatAnOpenTableConsumesAndNothingOnceItIsClosed) {
    CreateTables();
    Mesa* table = FindMesa(5);
    Edit total(nullptr, 0, 0, 10, "0.00", static_cast<int>(EditType::Money), false, 0, "", 0, 0, false, 0);
    table->BindTotalField(&total);
    EXPECT_DOUBLE_EQ(total.GetDouble(), 0);

    Mesa sender(5, 1, true);
    FillTable(sender);
    ASSERT_EQ(table->ApplyImage(sender.BuildImage().View()), Mesa::ApplyResult::Applied);
    EXPECT_DOUBLE_EQ(total.GetDouble(), table->header.total);
    EXPECT_GT(total.GetDouble(), 0);

    // The paid table's header keeps the total of its last document.
    sender.ClearDocument();
    // The field follows the state of the table and not the header's total alone: the header still
    // has a value above 0 here while the field shows 0.
    ASSERT_EQ(table->ApplyImage(sender.BuildImage().View()), Mesa::ApplyResult::Applied);
    EXPECT_GT(double{table->header.total}, 0);
    EXPECT_DOUBLE_EQ(total.GetDouble(), 0);
    table->UnbindTotalField();
}
