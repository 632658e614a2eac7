/*
 * Routes orders to kitchen and bar printers and checks which tickets come out, with which lines
 * and in which order. An article names its print zone, and a zone record leads from that zone and
 * the local to a printer. RouteOrderToPrintZones turns the order into serialized jobs, which
 * CapturedPrinters decodes and keeps instead of printing. Records under special zone numbers
 * choose how lines are grouped into tickets, so a test changes the grouping by putting records
 * before it routes. The printer devices, counters and device configurations are shared state,
 * which the fixture sets up and releases around each test.
 */
#include "sales/kitchen/kitchen_routing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/catalogue/document_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "devices/config/device_config.h"
#include "documents/delivery/print_delivery.h"
#include "documents/jobs/print_job.h"
#include "foundation/trees/xml_node.h"
#include "net/counters/counters.h"
#include "sales/tables/mesa.h"
#include "support/master_folder.h"
#include "support/site_tables.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Takes the place of the printers. A job is kept twice, as readable text to check the contents and
// as bytes to compare two runs exactly.
class CapturedPrinters : public PrinterDevices {
  public:
    std::vector<std::pair<int, std::string>> jobs;  // printer, printed text
    std::vector<std::string> bytes;                 // each job as sent, its spool sequence left out

    // Any printer number gets the same setup, so a test can route to a printer that it has not
    // configured.
    std::optional<PrinterSetup> Setup(int printer) override { return PrinterSetup{0, 0, "P"}; }
    void Route(uint32_t, std::string_view data, int printer, int, bool) override {
        PrintJob job;
        // A job that cannot be decoded is left out of both lists, so a test notices it as a
        // missing ticket.
        if (!job.Deserialize(data)) return;
        XmlNode text("lines");
        job.ToTextLines(text);
        std::string printed;
        for (const auto& line : text.Children()) printed += std::string(line->Text().View()) + "\n";
        jobs.emplace_back(printer, printed);
        std::string sent(data);
        // Overwrites bytes 5 to 8 with zeros. The spool sequence differs between two sendings of
        // the same ticket, and without this the held and the direct run could not be compared byte
        // by byte.
        sent.replace(5, 4, 4, '\0');  // after the version and the printer
        bytes.push_back(sent);
    }
    String EmployeeName(int) override { return ""; }

    // Keeps the order in which the tickets arrived and drops those of other printers. An empty
    // result means that nothing was sent to this one.
    std::vector<std::string> For(int printer) const {
        std::vector<std::string> texts;
        for (const auto& [p, text] : jobs)
            if (p == printer) texts.push_back(text);
        return texts;
    }
};

// A local 1 with a kitchen (zone 3, printer 2) and a bar (zone 4, printer 3); one order-ticket
// layout printing quantity and product.
class KitchenRoutingTest : public MasterFolderTest {
  protected:
    // Puts the records that routing reads: the local, the articles with their zones, the routes
    // and the ticket layout. No ticket mode is set, so tests that add none see the default
    // grouping.
    void SetUp() override {
        MasterFolderTest::SetUp();
        SetPrinterDevices(&printers_);
        ResetCounters();
        RegisterCounterHandlers();
        site_.Of<DocCounterRecord>();
        LocalRecord local;
        local.code = 1;
        CopyText(local.description, "Dining room");
        CopyText(local.tables, "1:20");
        site_.Put(local);
        AddArticle(100, "Paella", 3, 0, 2);
        AddArticle(101, "Croquetas", 3, 0, 1);
        AddArticle(200, "Cola", 4, 0, 0);
        // Zone 120 lies outside the hundred zones on purpose; one test checks that it is not
        // folded onto zone 20.
        AddArticle(300, "Lost zone", 120, 0, 0);
        // The type 1 makes this an add-on, which stays with the line it belongs to. The other
        // articles have type 0.
        AddArticle(400, "Extra cheese", 3, 1, 0);
        Route(3, 1, 2);
        Route(4, 1, 3);
        // The three fields take columns 1 to 4, 6 to 35 and 40, so they do not overlap on the
        // line.
        AddLayout(1, 1, 1, 4);
        AddLayout(1, 3, 6, 30);
        AddLayout(1, 0, 40, 1);
        table_ = std::make_unique<Mesa>(7, 1, true);
        table_->header.process = 4242;
        table_->header.persons = 2;
    }
    void TearDown() override {
        // The devices were given a plain pointer to printers_, a member of this fixture. It is
        // taken back here, before the fixture and that object are destroyed.
        SetPrinterDevices(nullptr);
        ResetCounters();
        FreeDeviceConfigs();
        table_.reset();
        MasterFolderTest::TearDown();
    }

    void AddArticle(int code, const char* name, int zone, int type, int sort) {
        ProductRecord article;
        article.code = code;
        CopyText(article.name, name);
        CopyText(article.short_name, name);
        article.print_zone = zone;
        article.product_type = type;
        article.print_sort_order = sort;
        site_.Put(article);
    }
    // Also used for settings: with kZoneTicketMode as the zone, the second argument is the zone
    // concerned and the third is the ticket mode instead of a printer.
    void Route(int zone, int local_key, int printer) {
        PrintZoneRecord record;
        record.zimp_czon = zone;
        record.zimp_cloc = local_key;
        record.zimp_cimp = printer;
        site_.Put(record);
    }
    void AddLayout(int doc, int field, int col, int size) {
        DocLayoutRecord record;
        record.cd_tipo = 0;
        record.cd_doc = doc;
        record.cd_campo = field;
        record.cd_col = col;
        record.cd_size = size;
        site_.Put(record);
    }
    void ConfigurePrinter(int printer, uint32_t type) {
        // The configuration is named after the printer: number 2 gives "01010002", eight
        // hexadecimal digits. The type goes into DEV_ID as a separate value.
        auto config = std::make_unique<DeviceConfig>(String::Format("%08X", 0x01010000u | printer).View());
        config->SetString("DEV_ID", String::Format("0x%08X", type).View());
        // The shared list takes ownership, and FreeDeviceConfigs in TearDown empties it for the
        // next test.
        DeviceConfigs().push_back(std::move(config));
    }
    static LineItem Item(int product, double qnt, double price) {
        LineItem item;
        item.operation_type = 1;
        item.product_code = product;
        item.qnt = qnt;
        item.base_price = price;
        // The description is a mere "x", so a name such as "Paella" found on a ticket must come
        // from the article record.
        CopyText(item.description, "x");
        return item;
    }
    OrderLineList Order(std::initializer_list<LineItem> items) {
        OrderLineList order;
        for (const LineItem& item : items) order.Append(item);
        return order;
    }
    void RouteOrder(const OrderLineList& order, OrderKind kind = OrderKind::Request,
                    bool monitor_only = false) {
        RouteOrderToPrintZones(*table_, order, 5, 0, kind, 1.0, monitor_only);
    }

    SiteTables site_;
    CapturedPrinters printers_;
    std::unique_ptr<Mesa> table_;
};

// The croquetas are ordered last, after a line for the bar, yet print first in the kitchen. That
// shows both the split by zone and the sort by print order.
TEST_F(KitchenRoutingTest, EachPrinterGetsOnlyTheLinesOfItsZone) {
    RouteOrder(Order({Item(100, 2, 12.5), Item(200, 1, 2.5), Item(101, 1, 6)}));

    const auto kitchen = printers_.For(2);
    const auto bar = printers_.For(3);
    ASSERT_EQ(kitchen.size(), 1u);  // mode 3 by default: one ticket per zone
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_THAT(kitchen[0], HasSubstr("Paella"));
    EXPECT_THAT(kitchen[0], HasSubstr("Croquetas"));
    EXPECT_THAT(kitchen[0], Not(HasSubstr("Cola")));
    EXPECT_THAT(bar[0], HasSubstr("Cola"));
    EXPECT_THAT(bar[0], Not(HasSubstr("Paella")));
    // Sorted by print order: croquetas (1) before paella (2).
    EXPECT_LT(kitchen[0].find("Croquetas"), kitchen[0].find("Paella"));
    EXPECT_EQ(table_->lines.Count(), 0);  // the table's lines are not touched
}

TEST_F(KitchenRoutingTest, AZoneOutsideTheHundredZonesHasNoRoute) {
    // 120 % 100 is 20, so a lookup that wrapped the zone number would find this route and send a
    // ticket to printer 9.
    Route(120 % 100, 1, 9);  // zone 20 must not catch zone 120's lines
    RouteOrder(Order({Item(300, 1, 1)}));
    EXPECT_TRUE(printers_.jobs.empty());
}

// The order has two lines and three units: two paellas and one croquetas. Mode 1 gives 3 tickets,
// mode 4 adds one for the zone and gives 4, mode 2 gives 2, and mode 5 adds the zone ticket to
// those and gives 3.
TEST_F(KitchenRoutingTest, TicketModesGroupTheLinesAsConfigured) {
    struct Case {
        int mode;
        size_t kitchen_tickets;
    } cases[] = {
        {1, 3},  // one per unit
        {4, 4},  // per unit, then the zone
        {2, 2},  // one per line
        {3, 1},  // one per zone
        {5, 3},  // per line, then the zone
        {0, 0},  // an unknown mode prints nothing
    };
    for (const Case& c : cases) {
        // Clears the mode record of the previous case along with the routes, so the kitchen route
        // has to be put back before the new mode.
        site_.Of<PrintZoneRecord>().Clear();
        Route(3, 1, 2);
        Route(kZoneTicketMode, 3, c.mode);
        printers_.jobs.clear();
        RouteOrder(Order({Item(100, 2, 12.5), Item(101, 1, 6)}));
        EXPECT_EQ(printers_.For(2).size(), c.kitchen_tickets) << "mode " << c.mode;
    }
}

TEST_F(KitchenRoutingTest, APrinterModeOfZeroFallsBackToTheZoneMode) {
    Route(kZoneTicketMode, 3, 2);
    // The key packs printer, local and zone: 2 × 10000 + 1 × 100 + 3 = 20103. Its mode 0 counts as
    // not set, so mode 2 of the zone applies and two lines give two tickets. If the 0 were taken
    // as a mode, nothing would print.
    Route(kZonePrinterMode, 2 * 10000 + 1 * 100 + 3, 0);
    RouteOrder(Order({Item(100, 1, 12.5), Item(101, 1, 6)}));
    EXPECT_EQ(printers_.For(2).size(), 2u);
}

// Mode 6 puts both zones on one ticket because both lead to printer 2. The cola is ordered first,
// so the paella printing above it shows that the zone number decides and not the order of entry.
TEST_F(KitchenRoutingTest, PerPrinterTicketsGatherEveryZone) {
    ConfigurePrinter(2, 0x01010001);
    site_.Of<PrintZoneRecord>().Clear();
    Route(3, 1, 2);
    Route(4, 1, 2);
    Route(kZoneTicketMode, 3, 6);
    Route(kZoneTicketMode, 4, 6);
    RouteOrder(Order({Item(200, 1, 2.5), Item(100, 1, 12.5)}));
    const auto tickets = printers_.For(2);
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_THAT(tickets[0], HasSubstr("Paella"));
    EXPECT_THAT(tickets[0], HasSubstr("Cola"));
    // Zones in zone order: the kitchen (3) before the bar (4).
    EXPECT_LT(tickets[0].find("Paella"), tickets[0].find("Cola"));
}

// Tickets held for an order that a client terminal answered reach the printers, once the hold
// sends them, as they would have gone at once: in every ticket mode, one ticket or several a zone.
TEST_F(KitchenRoutingTest, HeldTicketsGoOutAsTheyWouldHaveGoneAtOnce) {
    ConfigurePrinter(2, 0x01010001);
    for (const int mode : {1, 2, 3, 4, 5, 6}) {
        site_.Of<PrintZoneRecord>().Clear();
        Route(3, 1, 2);
        // The bar goes to a printer of its own here, so the held tickets must also keep their
        // order across printers.
        Route(4, 1, 3);
        Route(kZoneTicketMode, 3, mode);
        Route(kZoneTicketMode, 4, mode);
        const OrderLineList order = Order({Item(100, 2, 12.5), Item(200, 1, 2.5), Item(101, 1, 6)});
        printers_.jobs.clear();
        printers_.bytes.clear();
        RouteOrder(order);
        // A copy, since the lists are cleared before the second run.
        const auto at_once = printers_.bytes;
        const auto texts = printers_.jobs;
        // Without this check, two empty runs would compare as equal and the test would prove
        // nothing.
        ASSERT_FALSE(at_once.empty()) << "mode " << mode;

        printers_.jobs.clear();
        printers_.bytes.clear();
        // From here until Send the tickets are kept back. A new hold is made in each pass and ends
        // with it, so the direct run of the next mode is not held.
        HeldOrderTickets hold;
        RouteOrder(order);
        EXPECT_TRUE(printers_.jobs.empty()) << "mode " << mode;
        hold.Send();
        EXPECT_EQ(printers_.jobs, texts) << "mode " << mode;
        EXPECT_EQ(printers_.bytes, at_once) << "mode " << mode;
    }
}

// The order itself holds +2. The sign and the heading come from the order kind, so a caller passes
// a cancellation with positive quantities.
TEST_F(KitchenRoutingTest, CancellationsPrintNegativeQuantitiesUnderTheirHeading) {
    RouteOrder(Order({Item(100, 2, 12.5)}), OrderKind::Cancellation);
    const auto kitchen = printers_.For(2);
    ASSERT_EQ(kitchen.size(), 1u);
    EXPECT_THAT(kitchen[0], HasSubstr("C A N C E L A T I O N"));  // double width
    EXPECT_THAT(kitchen[0], HasSubstr("-2"));
}

TEST_F(KitchenRoutingTest, AddOnsStayWithTheirLineAndMenuPartsStandAlone) {
    LineItem paella = Item(100, 1, 12.5);
    OrderLine line(paella);
    // Both are components of one paella line. The cheese is an add-on and stays; the cola is an
    // article in its own right and has to become a line to reach the bar.
    ASSERT_TRUE(line.AddComponent(Item(400, 1, 1)));
    ASSERT_TRUE(line.AddComponent(Item(200, 1, 0)));  // a drink inside a menu goes to the bar
    OrderLineList order;
    order.Append(std::make_unique<OrderLine>(line));

    OrderLineList copy;
    CopyOrderForRouting(order, copy, true);
    // One order line becomes two: the paella with its cheese, then the cola taken out of it.
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.At(0).components.size(), 1u);
    EXPECT_EQ(copy.At(0).components[0].product_code, 400);
    EXPECT_EQ(copy.At(1).main.product_code, 200);

    RouteOrder(order);
    ASSERT_EQ(printers_.For(3).size(), 1u);
    EXPECT_THAT(printers_.For(3)[0], HasSubstr("Cola"));
    EXPECT_THAT(printers_.For(2)[0], HasSubstr("Extra cheese"));
}

// The order reaches both zones, and neither printer may get a ticket: number 3, configured as a
// printer, and number 2, which has no configuration.
TEST_F(KitchenRoutingTest, MonitorOnlyUpdatesNeverPrint) {
    ConfigurePrinter(3, 0x01010001);  // a printer, not an order monitor
    RouteOrder(Order({Item(100, 1, 12.5), Item(200, 1, 2.5)}), OrderKind::Request, true);
    EXPECT_TRUE(printers_.jobs.empty());
}

// Reads the message back in the order in which it is laid out: four 32-bit values for the command,
// table, process and order kind, then 48 bytes that are skipped, then the image of the lines. That
// image starts at byte 4 × 4 + 48 = 64, so a change to the fields in front of it breaks the reader
// on the other side.
TEST_F(KitchenRoutingTest, OrderMonitorMessageCarriesTheTicketLines) {
    OrderLineList lines = Order({Item(100, 2, 12.5)});
    const String message = BuildMonitorOrder(7, 4242, OrderKind::Request, lines);
    ByteReader reader(message.View());
    EXPECT_EQ(reader.I32(), kMonitorOrderCommand);
    EXPECT_EQ(reader.I32(), 7);
    EXPECT_EQ(reader.I32(), 4242);
    EXPECT_EQ(reader.I32(), 1);
    (void)reader.Skip(48);
    OrderLineList back;
    ASSERT_TRUE(back.ReadImage(reader));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.At(0).main.product_code, 100);
}

}  // namespace
