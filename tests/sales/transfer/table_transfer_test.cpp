// Transferring lines between two tables on the master: the copies change the tables only when
// confirmed, both tables are committed together, a receiving table is opened and an emptied one
// closed, the persons follow the value, and in reason mode the transfer is recorded and printed.
#include "sales/transfer/table_transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "documents/jobs/print_job.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/trees/xml_node.h"
#include "net/counters/counters.h"
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "sales/auxdocs/aux_documents.h"
#include "sales/moves/line_moves.h"
#include "sales/registration/registration.h"
#include "sales/tables/merge_all_lines.h"
#include "sales/tables/table_list.h"
#include "support/fake_clock.h"
#include "support/master_folder.h"
#include "support/master_services.h"
#include "support/receipt_printers.h"
#include "support/sale_day.h"
#include "support/site_tables.h"

namespace {

using sale_day::kWaiter;
// Both numbers lie inside the local's range 1:9, and each also appears zero-padded in the image
// names that the packet checks look for.
constexpr int kSource = 3;
constexpr int kTarget = 4;
// The waiter's category and the group_code of each access right put here; the two must be equal
// for Deny and the granted right to apply to the waiter.
constexpr int kLevel = 2;
enum Article : int { kSoup = 10, kBurger = 11, kCheese = 12 };

// Stands in as the journal's transport for as long as the object lives and keeps a copy of what is
// sent. The constructor registers it and the destructor sets the transport back to null, so a test
// declares it before the transfer and keeps it alive across RunMaster. A second instance would
// replace the first one.
class RecordingTransport : public JournalTransport {
  public:
    RecordingTransport() { Journal::Instance().SetTransport(this); }
    ~RecordingTransport() override { Journal::Instance().SetTransport(nullptr); }
    // Copied into an owned string, so that the checks can search the packets long after this call
    // has returned.
    void Send(int, const String& packet) override { packets.emplace_back(packet.View()); }
    // How many packets carry the image of the table.
    int Carrying(int table) const {
        // Counts packets and not occurrences: a packet that names the image twice still adds one.
        // Table 3 is looked for as orvt0003.000, so a number below 1000 needs its leading zeros.
        int count = 0;
        for (const std::string& packet : packets)
            count += packet.find(String::Format("orvt%04d.000", table).CStr()) != std::string::npos ? 1 : 0;
        return count;
    }
    bool AnyCarrying(std::string_view text) const {
        for (const std::string& packet : packets)
            if (packet.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> packets;
};

// Local 1 with tables 1 to 9; the kitchen (zone 3) prints on printer 2. Table 3 is open with three
// soups and a burger with cheese, for four persons; table 4 is free.
class TableTransferTest : public MasterFolderTest {
  protected:
    // The order matters. The day's tables and the local's record must be in place before
    // CreateTables, and FindMesa can return the source only after that. The waiter's record is
    // read back without a null check, so it must already be stored when this runs.
    void SetUp() override {
        MasterFolderTest::SetUp();
        clock_.realtime_ns = sale_day::AfternoonNanos();
        ProgramSettings.Clear();
        StartMasterServices();
        SetPrinterDevices(&printers_);
        sale_day::PutOpenTill(site_);
        sale_day::OpenDayTables(site_);
        // No record is put in these tables here. Each test adds the parameters, exclusions and
        // rights it needs, so that one rule at a time can be switched on.
        site_.Of<ParamRecord>();
        site_.Of<TypedParamRecord>();
        site_.Of<ClientRecord>();
        site_.Of<ExclusionRecord>();
        site_.Of<AccessRightRecord>();
        // The transfer's document is kept in files, so that its commit can be seen.
        aux_headers_.Open(TableDef(AuxDocHeaderRecord::kTableName, FieldsOf<AuxDocHeaderRecord>()));
        aux_moves_.Open(TableDef(AuxDocMoveRecord::kTableName, FieldsOf<AuxDocMoveRecord>()));
        // The checks go through these pointers, which stay null until the two tables above are
        // open.
        headers_ = &aux_headers_;
        moves_ = &aux_moves_;
        LocalRecord local;
        local.code = 1;
        CopyText(local.tables, "1:9");
        local.price_type = 1;
        local.payment_type = 1;
        site_.Put(local);
        AddArticle(kSoup, "Soup", 4.5);
        AddArticle(kBurger, "Burger", 8);
        AddArticle(kCheese, "Cheese", 1);
        PrintZoneRecord route;
        route.zimp_czon = 3;
        route.zimp_cloc = 1;
        route.zimp_cimp = 2;
        site_.Put(route);
        // Layout 1 for the kitchen: field 1 from column 1 with size 4, field 3 from column 6 with
        // size 30, and field 0 at column 40. Field 3 ends at column 35, so the fields do not
        // overlap. The ticket checks rely on field 3 printing the article's name.
        for (auto [field, column, size] : {std::tuple{1, 1, 4}, {3, 6, 30}, {0, 40, 1}}) {
            DocLayoutRecord layout;
            layout.cd_doc = 1;
            layout.cd_campo = field;
            layout.cd_col = column;
            layout.cd_size = size;
            site_.Put(layout);
        }
        // The stored waiter is changed and put back, and employee_ keeps the same content. Checks
        // that take the employee and checks that take only the code kWaiter therefore see the same
        // category.
        EmployeeRecord waiter = *site_.Of<EmployeeRecord>().GetByCode<EmployeeRecord>(kWaiter);
        waiter.category = kLevel;
        site_.Put(waiter);
        employee_ = waiter;
        RegisterCounterHandlers();
        RegisterRegistrationHandler();
        CreateTables();

        Mesa& source = *FindMesa(kSource);
        // Opened for four persons under process 900, the number that Item gives its lines. The
        // total becomes 3 * 4.5 + 8 + 1 = 22.5, which the tests use to share out the persons.
        source.Open(kWaiter, 4, 900);
        Hold(source, OrderLine(Item(kSoup, 3, 4.5)));
        OrderLine burger(Item(kBurger, 1, 8));
        (void)burger.AddComponent(Item(kCheese, 1, 1));
        // The cheese has to be added before this call, because Hold stores a copy and later
        // changes to the local burger would not reach the table.
        Hold(source, burger);
    }
    // The tables go first, then the registration handler, and only then is the queue drained, so
    // that a leftover registration message no longer reaches a handler whose tables are gone. The
    // printers are detached before the services stop, since the journal and the devices are
    // reached through pointers to objects of the test.
    void TearDown() override {
        FreeTables();
        UnregisterNetHandler(NetCode::RegistaMesa);
        RunMaster();
        SetPrinterDevices(nullptr);
        StopMasterServices();
        ProgramSettings.Clear();
        MasterFolderTest::TearDown();
    }
    void AddArticle(int code, const char* name, double price) {
        ProductRecord article;
        article.code = code;
        CopyText(article.name, name);
        CopyText(article.short_name, name);
        article.price1 = price;
        // Every article made here prints in zone 3, the kitchen. A test that needs another printer
        // must build its article itself, as the last one does with the beer.
        article.print_zone = 3;
        // Only the cheese gets type 1; it is the one article that the tests add as a component of
        // another line.
        article.product_type = code == kCheese ? 1 : 0;
        article.forsale = 1;
        site_.Put(article);
    }
    void SetParam(const char* code, int value) {
        ParamRecord record;
        CopyText(record.tipo, code);
        record.valor = value;
        site_.Put(record);
    }
    // Stores an explicit refusal for the waiter's level. That differs from having no record: with
    // none put, the waiter may start a transfer although 302 was never granted, while 326 counts
    // only once it is granted.
    void Deny(int operation) {
        AccessRightRecord right;
        right.group_code = kLevel;
        right.access_id = operation;
        right.allow = 0;
        site_.Put(right);
    }
    // The place is a local's code, or 0 as in the exclusion that bars table 4 as a destination.
    // The pair of entity and entity type names what is barred.
    void Exclude(int place, int type, int entity, int entity_type) {
        ExclusionRecord record;
        record.local_code = place;
        record.ex_type = type;
        record.entity = entity;
        record.entity_type = entity_type;
        site_.Put(record);
    }
    // Builds an item as it would look after an order by the waiter. The description is a bare x,
    // so an article name found on a ticket must come from the product record and not from the
    // line.
    static LineItem Item(int product, double qnt, double price) {
        LineItem item;
        item.operation_type = 1;
        item.process = 900;
        item.product_code = product;
        item.qnt = qnt;
        item.base_price = price;
        item.employee_code = kWaiter;
        // Six bytes take the five characters and the closing zero.
        std::memcpy(item.operation_time, "12:30", 6);
        std::memcpy(item.relation_time, "00:00", 6);
        CopyText(item.description, "x");
        return item;
    }
    // Puts a line on a table as if it had been ordered earlier. The caller's line stays as it was:
    // a copy is marked registered and the table takes ownership of a second copy. The total is
    // recalculated each time, because sharing persons by value needs a header total that matches
    // the lines.
    static void Hold(Mesa& table, const OrderLine& line) {
        OrderLine registered(line);
        registered.state = LineState::Registered;
        (void)table.lines.Append(std::make_unique<OrderLine>(registered));
        table.RecalcTotal();
    }
    // Drains the deferred messages: the loop ends at the first call that reports nothing
    // processed. The work happens in the condition, hence the empty body. Tests that confirm a
    // transfer call it before they look at the tables, the documents or the tickets.
    static void RunMaster() {
        while (ProcessDeferredMessages(-1)) {
        }
    }
    // Adds up the quantity over main items and components alike, so the cheese on a burger is
    // found too. A product that is not on the table gives 0.
    static double Quantity(const Mesa& table, int product) {
        double sum = 0;
        table.lines.ForEachItem([&](const LineItem& item) {
            if (item.product_code == product) sum += item.qnt;
        });
        return sum;
    }
    std::vector<std::string> Tickets(int printer) const { return printers_.TicketsOn(printer); }
    Mesa& Source() { return *FindMesa(kSource); }
    Mesa& Target() { return *FindMesa(kTarget); }

    FakeClock clock_;
    SiteTables site_;
    ReceiptPrinters printers_;
    EmployeeRecord employee_{};
    Table aux_headers_;
    Table aux_moves_;
    Table* headers_ = nullptr;
    Table* moves_ = nullptr;
};

// Covers the partial transfer from the first move to the released locks. The transfer lives in its
// own block, so that it has ended before the master runs and the locks are checked.
TEST_F(TableTransferTest, SomeLinesOpenTheDestinationAndBothTablesCommitTogether) {
    RecordingTransport transport;
    {
        TableTransfer transfer(Source(), Target(), false);
        ASSERT_TRUE(transfer.Lock());
        // Two of the three soups, then the burger with its cheese.
        ASSERT_NEAR(MoveLineQuantity(transfer.Right().lines, transfer.Left().lines, 0, 2, false, false), 2,
                    1e-9);
        // One soup stays behind, so its line keeps index 0 and the burger is still at index 1. Had
        // all three soups gone, the index would have to change.
        ASSERT_NEAR(MoveLineQuantity(transfer.Right().lines, transfer.Left().lines, 1, 1, false, false), 1,
                    1e-9);
        // The moves receive only the two line lists, not the tables, so the totals of the copies
        // have to be brought up to date here. The persons are divided by these values.
        transfer.Left().RecalcTotal();
        transfer.Right().RecalcTotal();
        EXPECT_TRUE(Target().lines.IsEmpty()) << "the real tables wait for the confirmation";
        ASSERT_TRUE(transfer.Changed());
        transfer.Confirm(employee_, "", 0);
    }
    RunMaster();
    EXPECT_NEAR(Quantity(Source(), kSoup), 1, 1e-9);
    EXPECT_NEAR(Quantity(Target(), kSoup), 2, 1e-9);
    EXPECT_NEAR(Quantity(Target(), kCheese), 1, 1e-9);
    // The source keeps 1 * 4.5 = 4.5 and the destination gets 2 * 4.5 + 8 + 1 = 18, so no value is
    // lost or counted twice.
    EXPECT_NEAR(Source().header.total + Target().header.total, 22.5, 1e-9);
    EXPECT_TRUE(Target().state.is_open);
    // Opening the destination must give it a process number of its own: neither none at all nor
    // the 900 of the source.
    EXPECT_NE(Target().header.process, 0);
    EXPECT_NE(Target().header.process, 900);
    // Four persons by value: 4.5 of 22.5 stays.
    EXPECT_EQ(Source().header.persons, 1);
    EXPECT_EQ(Target().header.persons, 3);
    // Exactly one committed packet carries the tables, and it carries both.
    EXPECT_EQ(transport.Carrying(kSource), 1);
    EXPECT_EQ(transport.Carrying(kTarget), 1);
    // The two counts alone would also hold if each table travelled in a packet of its own. This
    // loop rules that out by requiring table 4 in the packet that has table 3.
    for (const std::string& packet : transport.packets) {
        if (packet.find("orvt0003.000") != std::string::npos) {
            EXPECT_NE(packet.find("orvt0004.000"), std::string::npos);
        }
    }
    EXPECT_FALSE(Source().LockHeld());
    EXPECT_FALSE(Target().LockHeld());
    EXPECT_EQ(headers_->Count(), 0) << "without a reason nothing is recorded";
}

TEST_F(TableTransferTest, AWholeTableClosesTheSourceAndTheDestinationTakesEveryPerson) {
    {
        TableTransfer transfer(Source(), Target(), false);
        ASSERT_TRUE(transfer.Lock());
        // Takes every line out of the left copy, cheese included, so the left total falls to 0 and
        // confirming must close the source.
        MergeAllLines(transfer.Right(), transfer.Left().lines);
        transfer.Left().RecalcTotal();
        transfer.Right().RecalcTotal();
        transfer.Confirm(employee_, "", 0);
    }
    RunMaster();
    EXPECT_FALSE(Source().state.is_open);
    EXPECT_TRUE(Source().lines.IsEmpty());
    EXPECT_NEAR(Target().header.total, 22.5, 1e-9);
    EXPECT_EQ(Target().header.persons, 4);
    EXPECT_FALSE(Source().LockHeld());
    // The emptied table's close registers no sale: nothing is booked to the till.
    for (const DocHeaderRecord& header : site_.All<DocHeaderRecord>()) EXPECT_NEAR(header.total, 0, 1e-9);
    // A header with a zero total is accepted above, but a single detail line would mean that the
    // moved articles had been sold.
    EXPECT_TRUE(site_.All<DocDetailRecord>().empty());
}

// Two ways to end with nothing done: lines moved but never confirmed, and a transfer in which no
// line was moved. Each has its own block, so the first transfer is destroyed before the second
// locks the same tables.
TEST_F(TableTransferTest, NothingChangesWithoutAConfirmationOrWhenNothingReachesAnEmptySide) {
    RecordingTransport transport;
    {
        TableTransfer transfer(Source(), Target(), false);
        ASSERT_TRUE(transfer.Lock());
        (void)MoveLineQuantity(transfer.Right().lines, transfer.Left().lines, 0, 1, false, false);
        // Not confirmed: the dialog was cancelled.
    }
    {
        TableTransfer transfer(Source(), Target(), false);
        ASSERT_TRUE(transfer.Lock());
        EXPECT_FALSE(transfer.Changed()) << "the empty destination still has nothing";
    }
    RunMaster();
    EXPECT_NEAR(Quantity(Source(), kSoup), 3, 1e-9);
    EXPECT_TRUE(Target().lines.IsEmpty());
    // An abandoned transfer must not send the source's image either, as that would commit a table
    // nobody changed.
    EXPECT_EQ(transport.Carrying(kSource), 0);
    EXPECT_FALSE(Source().LockHeld());
    EXPECT_FALSE(Target().LockHeld());
}

TEST_F(TableTransferTest, AReasonedTransferIsRecordedWithTheTablesAndPrintedForTheKitchen) {
    SetParam("PRTRAN", 1);
    TypedParamRecord reason;
    CopyText(reason.param_type, "TRTP");
    // The code is stored as text padded to three characters, while Confirm and the recorded
    // document use the plain number 4.
    CopyText(reason.code, "  4");
    CopyText(reason.description, "Window seat");
    site_.Put(reason);
    ASSERT_TRUE(TransferNeedsReason(Source()));
    RecordingTransport transport;
    {
        // The last argument switches on reason mode, in which the right side starts empty and
        // collects just the lines to be moved. The document and the ticket are made from these, so
        // what the destination already had must stay out.
        TableTransfer transfer(Source(), Target(), true);
        ASSERT_TRUE(transfer.Lock());
        EXPECT_TRUE(transfer.Right().lines.IsEmpty()) << "the right side shows only what moves";
        (void)MoveLineQuantity(transfer.Right().lines, transfer.Left().lines, 1, 1, false, false);
        // The reason is given by its number alone and the free text stays empty.
        transfer.Confirm(employee_, "", 4);
    }
    RunMaster();
    ASSERT_EQ(headers_->Count(), 1);
    const auto header = headers_->GetAt<AuxDocHeaderRecord>(0);
    EXPECT_EQ(header->doc_type, 1);
    EXPECT_EQ(header->table_src_id, kSource);
    EXPECT_EQ(header->table_dest_id, kTarget);
    EXPECT_EQ(header->reason_type, 4);
    EXPECT_EQ(moves_->Count(), 2) << "the burger and its cheese";
    // The document travels in the one packet that moves the lines.
    int together = 0, with_document = 0;
    // Counts the packets that have the document, and among them those that also have both tables.
    // With both counts at 1, the document is in the packet that moves the lines and in no other.
    for (const std::string& packet : transport.packets) {
        const bool document = packet.find("auxdocheader") != std::string::npos;
        with_document += document ? 1 : 0;
        together += document && packet.find("orvt0003.000") != std::string::npos &&
                            packet.find("orvt0004.000") != std::string::npos
                        ? 1
                        : 0;
    }
    EXPECT_EQ(with_document, 1);
    EXPECT_EQ(together, 1);
    EXPECT_NEAR(Quantity(Target(), kBurger), 1, 1e-9);
    EXPECT_NEAR(Quantity(Source(), kBurger), 0, 1e-9);

    const std::vector<std::string> tickets = Tickets(2);
    // The burger and its cheese share zone 3, so they come out on one ticket and not on two.
    ASSERT_EQ(tickets.size(), 1u);
    // The heading is printed with a space between its letters, so a search for the plain word
    // would miss it.
    EXPECT_NE(tickets[0].find("T r a n s f e r"), std::string::npos) << tickets[0];
    EXPECT_NE(tickets[0].find("Burger"), std::string::npos) << tickets[0];
    EXPECT_EQ(tickets[0].find("Soup"), std::string::npos) << "only the lines that moved";
}

// The records put here add up, and each expectation builds on the ones before it. Moving a step
// changes what the later ones prove.
TEST_F(TableTransferTest, PermissionsAndDestinationsAreChecked) {
    EXPECT_TRUE(MayStartTransfer(Source(), employee_));
    EXPECT_TRUE(MayTransferFromTable(Source(), kWaiter));
    // Transfers from local 1 barred: only operation 326 lets the waiter through, and it must be
    // granted.
    Exclude(1, 1, 6, 3);
    EXPECT_FALSE(MayTransferFromTable(Source(), kWaiter));
    EXPECT_FALSE(MayStartTransfer(Source(), employee_));
    AccessRightRecord granted;
    granted.group_code = kLevel;
    granted.access_id = 326;
    granted.allow = 1;
    site_.Put(granted);
    EXPECT_TRUE(MayTransferFromTable(Source(), kWaiter));
    // The grant of 326 lets the waiter through but does not lift the exclusion, which still makes
    // the transfer ask for a reason.
    EXPECT_TRUE(TransferNeedsReason(Source())) << "an exclusion of transfers from asks the reason";
    // With 326 still granted, refusing 302 is enough to stop the start, so both conditions must
    // hold. The destination checks below are not affected by it and still answer Ready.
    Deny(302);
    EXPECT_FALSE(MayStartTransfer(Source(), employee_));

    EXPECT_EQ(CheckTransferDestination(Source(), nullptr, employee_), DestinationCheck::InvalidTable);
    EXPECT_EQ(CheckTransferDestination(Source(), &Target(), employee_), DestinationCheck::Ready);
    EXPECT_EQ(CheckTransferDestination(Source(), &Source(), employee_), DestinationCheck::SameTable);
    Exclude(0, 3, kTarget, 4);
    EXPECT_EQ(CheckTransferDestination(Source(), &Target(), employee_), DestinationCheck::Blacklisted);
    // Table 5 is not on the blacklist, so the answers for it depend on its printed subtotal and on
    // the local.
    Mesa& other = *FindMesa(5);
    other.Open(kWaiter, 1, 901);
    other.state.subtotal_printed = 1;
    EXPECT_EQ(CheckTransferDestination(Source(), &other, employee_), DestinationCheck::Ready);
    // A printed subtotal is no obstacle by itself; it blocks the destination only for a waiter who
    // is refused 322.
    Deny(322);
    EXPECT_EQ(CheckTransferDestination(Source(), &other, employee_), DestinationCheck::Blocked);
    // Operation 322 is still refused, yet the answer changes from Blocked to InvalidTable: a
    // barred local is reported ahead of a printed subtotal.
    Exclude(1, 1, 2, 3);
    EXPECT_EQ(CheckTransferDestination(Source(), &other, employee_), DestinationCheck::InvalidTable);
}

// The lock of a table is named MESA and its number, so this one belongs to the destination. The
// master is not run before the last check, so the source's lock must already be free when the
// block ends.
TEST_F(TableTransferTest, ALockHeldElsewhereEndsTheTransferWithNothingTaken) {
    HoldLockOnMaster("MESA4", 100);  // another screen has the destination
    {
        TableTransfer transfer(Source(), Target(), false);
        EXPECT_FALSE(transfer.Lock());
    }
    EXPECT_FALSE(Source().LockHeld()) << "the table's lock taken first is released again";
}

}  // namespace

namespace {

// Calls the ticket printing directly, without a transfer or its locks, to check how lines are
// split among printers and that the document is written by the same call.
TEST_F(TableTransferTest, TransferTicketsGoToEachZonesPrintersAndTheDocumentFollows) {
    // Drinks (zone 4) print at the bar, printer 3, with the layout that the -8 record gives it.
    ProductRecord beer;
    beer.code = 20;
    CopyText(beer.name, "Beer");
    CopyText(beer.short_name, "Beer");
    beer.price1 = 2;
    beer.print_zone = 4;
    beer.forsale = 1;
    site_.Put(beer);
    PrintZoneRecord route;
    route.zimp_czon = 4;
    route.zimp_cloc = 1;
    route.zimp_cimp = 3;
    site_.Put(route);
    PrintZoneRecord layout_of_bar;
    layout_of_bar.zimp_czon = -8;
    // Three numbers are packed into one key: 3 * 10000 + 1 * 100 + 4 = 30104. In this record
    // zimp_cimp is the number of a layout and not of a printer, so the 2 refers to the layout
    // stored just below.
    layout_of_bar.zimp_cloc = 3 * 10000 + 1 * 100 + 4;
    layout_of_bar.zimp_cimp = 2;
    site_.Put(layout_of_bar);
    // Same columns and sizes as the kitchen's layout, but with field 2 in place of field 3. That
    // single difference decides whether the description or the name is printed.
    for (auto [field, column, size] : {std::tuple{1, 1, 4}, {2, 6, 30}, {0, 40, 1}}) {
        DocLayoutRecord layout;
        layout.cd_doc = 2;
        layout.cd_campo = field;
        layout.cd_col = column;
        layout.cd_size = size;
        site_.Put(layout);
    }
    // A separate table object that carries the destination's number and holds only the moved
    // lines. The real table 4 stays untouched.
    Mesa moved(kTarget, 1, true);
    OrderLine burger(Item(kBurger, 1, 8));
    (void)burger.AddComponent(Item(kCheese, 1, 1));
    Hold(moved, burger);
    LineItem drink = Item(20, 2, 2);
    // The line says Pint while the article is called Beer, so the ticket shows which of the two
    // its layout used.
    CopyText(drink.description, "Pint");
    Hold(moved, OrderLine(drink));

    // The tickets and the document are checked right after this call, with no run of the master in
    // between.
    PrintTransferTickets(Source(), moved, kWaiter, 0, "", 0);

    const std::vector<std::string> kitchen = Tickets(2), bar = Tickets(3);
    ASSERT_EQ(kitchen.size(), 1u);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_NE(kitchen[0].find("Burger"), std::string::npos) << kitchen[0];
    EXPECT_EQ(kitchen[0].find("Beer"), std::string::npos) << kitchen[0];
    // The bar's own layout prints the line's description instead of the article's name.
    EXPECT_NE(bar[0].find("Pint"), std::string::npos) << bar[0];
    EXPECT_EQ(bar[0].find("Burger"), std::string::npos) << bar[0];
    ASSERT_EQ(headers_->Count(), 1);
    const auto header = headers_->GetAt<AuxDocHeaderRecord>(0);
    EXPECT_EQ(header->doc_type, 1);
    EXPECT_EQ(header->table_dest_id, kTarget);
    // The burger, its cheese and the beer, numbered in list order.
    ASSERT_EQ(moves_->Count(), 3);
    // Numbering starts at 1 and runs on through components: burger 1, cheese 2, beer 3. A
    // component directly follows its main item, which the check on index 1 confirms.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(moves_->GetAt<AuxDocMoveRecord>(i)->seq_number, i + 1);
    EXPECT_EQ(moves_->GetAt<AuxDocMoveRecord>(1)->product_code, kCheese);
}

}  // namespace
