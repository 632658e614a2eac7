// The order monitor: orders become boxes that age through their states, are bumped and brought
// back, survive a restart in a file of the monitor's own, and follow quantity updates.
#include "drivers/monitors/request_screen.h"
#include "drivers/monitors/request_screen_window.h"

#include <gtest/gtest.h>

#include <string>

#include "data/catalogue/parameter_records.h"
#include "devices/config/device_config.h"
#include "foundation/files/directory.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/clocks.h"
#include "foundation/trees/xml_node.h"
#include "sales/kitchen/order_ticket.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "support/device_rig.h"
#include "support/master_folder.h"
#include "support/master_services.h"
#include "support/pricing_site.h"

using namespace pricing_site;

namespace {

DeviceConfig MonitorConfig(int code) {
    DeviceConfig config;
    config.SetName(String::Format("%08X", 0x01010000 | code).View());
    config.SetString("DEV_ID", "01010004");
    config.SetInt("POSTO", ThisTerminal.number);
    kRequestScreenType.WriteDefaults(config);
    config.SetInt("MARKPROD", 0);
    return config;
}

class RequestScreenTest : public MasterFolderTest, protected PricingSite {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        Fill();
        for (int code : {3, 5})
            DeviceConfigs().push_back(std::make_unique<DeviceConfig>(MonitorConfig(code)));
    }
    void TearDown() override {
        monitors_.clear();
        DeviceConfigs().clear();
        Restore();
        MasterFolderTest::TearDown();
    }
    RequestScreen& Mount(int code, void (*adjust)(DeviceConfig&) = nullptr) {
        DeviceConfig config = MonitorConfig(code);
        if (adjust) adjust(config);
        auto monitor = std::make_unique<RequestScreen>();
        monitor->Establish(config.InstanceId(), &kRequestScreenType, RequestScreen::kTypeId, 0, 0);
        monitor->SetInfo(config);
        monitor->Init();
        monitors_.push_back(std::move(monitor));
        return *monitors_.back();
    }
    void Send(RequestScreen& monitor, int table, int process,
              std::initializer_list<std::pair<int, double>> articles, OrderKind kind = OrderKind::Request) {
        OrderLineList lines;
        for (auto [article, quantity] : articles) lines.Append(Item(article, quantity));
        const String message = BuildMonitorOrder(table, process, kind, lines);
        monitor.Control(std::span(reinterpret_cast<const uint8_t*>(message.CStr()), message.Length()));
    }
    // Moves the clock on by whole seconds, polling once a second.
    void Wait(RequestScreen& monitor, int seconds) {
        for (int i = 0; i < seconds; ++i) {
            rig.clock.AdvanceMs(1000);
            CurrentTicks += 19;
            monitor.Poll();
        }
    }
    static double Quantity(const MonitorRequest& request, int line) {
        double quantity = 0;
        int index = 0;
        request.lines.ForEachLine([&](const OrderLine& l) {
            if (index++ == line) quantity = l.main.qnt;
        });
        return quantity;
    }

    DeviceRig rig;  // for its clock
    std::vector<std::unique_ptr<RequestScreen>> monitors_;
};

TEST_F(RequestScreenTest, RequestAgesThroughItsStatesAndSurvivesARestart) {
    RequestScreen& monitor = Mount(3);
    Send(monitor, 4, 1001, {{kCoffee, 2}, {kBeer, 1}});
    ASSERT_EQ(monitor.Active().size(), 1u);
    const auto& request = *monitor.Active()[0];
    EXPECT_EQ(request.table_number, 4);
    EXPECT_EQ(request.lines.Count(), 2);
    for (auto [seconds, state] : {std::pair{149, 0}, {1, 1}, {89, 1}, {1, 2}, {59, 2}, {1, 3}, {500, 3}}) {
        Wait(monitor, seconds);
        EXPECT_EQ(monitor.Active()[0]->state, state);
    }
    ASSERT_TRUE(monitor.Close(true));
    // The file is plain XML, and a new monitor object reads the request back.
    ASSERT_TRUE(XmlNode::LoadFile(monitor.FilePath().CStr()));
    RequestScreen& again = Mount(3);
    ASSERT_EQ(again.Active().size(), 1u);
    EXPECT_EQ(again.Active()[0]->process, 1001);
    EXPECT_EQ(again.Active()[0]->state, 3);
    EXPECT_EQ(again.Active()[0]->lines.Count(), 2);
}

TEST_F(RequestScreenTest, TwoMonitorsOfOneTerminalKeepTheirOwnRequests) {
    RequestScreen& kitchen = Mount(3);
    RequestScreen& bar = Mount(5);
    EXPECT_NE(kitchen.FilePath(), bar.FilePath());
    EXPECT_EQ(kitchen.FilePath(), String::Format("temp\\reqmonitor%d.000", ThisTerminal.number));
    Send(kitchen, 1, 10, {{kCoffee, 1}});
    Send(bar, 2, 20, {{kBeer, 1}});
    Send(bar, 2, 21, {{kBeer, 1}});
    ASSERT_TRUE(kitchen.Close(true));
    ASSERT_TRUE(bar.Close(true));
    EXPECT_EQ(Mount(3).Active().size(), 1u);
    EXPECT_EQ(Mount(5).Active().size(), 2u);
}

TEST_F(RequestScreenTest, AFileOlderThanADayIsDroppedAtStart) {
    RequestScreen& monitor = Mount(3);
    Send(monitor, 1, 10, {{kCoffee, 1}});
    ASSERT_TRUE(monitor.Close(true));
    rig.clock.AdvanceNs(86401 * int64_t{1000000000});
    EXPECT_TRUE(Mount(3).Active().empty());
    EXPECT_FALSE(XmlNode::LoadFile(monitor.FilePath().CStr()));
}

TEST_F(RequestScreenTest, AnOrderBeingTypedIsKeptOncePerTable) {
    RequestScreen& monitor = Mount(3);
    Send(monitor, 7, -3, {{kCoffee, 1}});
    const int arrived = monitor.Active()[0]->timestamp;
    Wait(monitor, 5);
    // The next pass with another (negative) process replaces the lines, keeping the time.
    Send(monitor, 7, -4, {{kCoffee, 1}, {kBeer, 2}});
    ASSERT_EQ(monitor.Active().size(), 1u);
    EXPECT_EQ(monitor.Active()[0]->timestamp, arrived);
    EXPECT_EQ(monitor.Active()[0]->lines.Count(), 2);
    // Another table gets its own box; an empty pass removes the typed one.
    Send(monitor, 8, -5, {{kBeer, 1}});
    EXPECT_EQ(monitor.Active().size(), 2u);
    Send(monitor, 7, -6, {});
    ASSERT_EQ(monitor.Active().size(), 1u);
    EXPECT_EQ(monitor.Active()[0]->table_number, 8);
}

TEST_F(RequestScreenTest, BumpAndUndo) {
    RequestScreen& monitor = Mount(3);
    Send(monitor, 1, 0, {{kCoffee, 1}});  // process 0 is never bumped
    monitor.Bump(true);
    ASSERT_EQ(monitor.Active().size(), 1u);
    for (int i = 1; i <= 17; ++i) {
        Send(monitor, i, 100 + i, {{kCoffee, 1}});
        Wait(monitor, 1);
    }
    monitor.selected = 1;
    for (int i = 0; i < 17; ++i) monitor.Bump(i % 2 == 0);
    EXPECT_EQ(monitor.Active().size(), 1u);
    ASSERT_EQ(monitor.Done().size(), 16u);
    EXPECT_EQ(monitor.Done().front()->process, 102);  // the first bumped fell off
    // Undo puts the request back in its place by arrival.
    Send(monitor, 50, 500, {{kBeer, 1}});
    monitor.Undo();
    ASSERT_EQ(monitor.Active().size(), 3u);
    EXPECT_EQ(monitor.Active()[1]->process, 117);
    EXPECT_EQ(monitor.selected, 1);
    for (int i = 0; i < 20; ++i) monitor.Undo();
    EXPECT_EQ(monitor.Active().size(), 18u);
    EXPECT_TRUE(monitor.Done().empty());
}

TEST_F(RequestScreenTest, QuantityUpdatesCarryToTheNextMatchingLine) {
    RequestScreen& monitor = Mount(3);
    Send(monitor, 1, 10, {{kCoffee, 1}, {kCoffee, 2}});
    // Both coffees share article and line number only when they are the same line of the
    // document, so give the second one the first one's number.
    MonitorRequest sent;
    sent.table_number = 1;
    sent.process = 10;
    auto update = [&](int sign, double quantity) {
        OrderLineList lines;
        lines.Append(Item(kCoffee, quantity));
        sent.lines = std::move(lines);
        XmlNode msg(String("msg"));
        msg.AddInt("sign", sign);
        sent.Write(*msg.AddElement("doc"));
        std::string bytes(4, '\0');
        bytes[0] = 11;
        bytes += std::string(msg.ToString(XmlForm::Bml).View());
        monitor.Control(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    };
    const int seq = [&] {
        int s = 0;
        monitor.Active()[0]->lines.ForEachLine([&](const OrderLine& l) { s = s ? s : l.main.seq_number; });
        return s;
    }();
    const_cast<MonitorRequest&>(*monitor.Active()[0]).lines.ForEachLine([&](OrderLine& l) {
        l.main.seq_number = seq;
    });
    update(1, 2.5);
    EXPECT_DOUBLE_EQ(Quantity(*monitor.Active()[0], 0), 0);
    EXPECT_DOUBLE_EQ(Quantity(*monitor.Active()[0], 1), 0.5);
    update(-1, 1);
    EXPECT_DOUBLE_EQ(Quantity(*monitor.Active()[0], 0), 1);
}

// With RGPT, a done bump stamps the done and delivered events on the open table's lines that the
// request holds (by stamp, article and quantity), and leaves the table unlocked.
TEST_F(RequestScreenTest, ADoneBumpStampsItsEventsOnTheTablesLines) {
    StartMasterServices();
    AddLocal(1, "1:9", 0);
    AddParam(0, "RGPT", "", 1);
    CreateTables();
    Mesa& table = *FindMesa(4);
    table.state.is_open = true;
    table.header.process = 700;
    OrderLineList sent;
    for (const char* stamp : {"1000000000000001", "1000000000000002"}) {
        OrderLine& line = *table.lines.Append(Item(kCoffee, 1));
        ASSERT_TRUE(line.AddExtra(301, 0, stamp, false));
        ASSERT_TRUE(sent.Append(line.main)->AddExtra(301, 0, stamp, false));
    }
    RequestScreen& monitor = Mount(3, [](DeviceConfig& c) {
        c.SetInt("DONE_EVENT", 1);
        c.SetInt("DELIVERED_EVENT", 1);
    });
    const String message = BuildMonitorOrder(4, 700, OrderKind::Request, sent);
    monitor.Control(std::span(reinterpret_cast<const uint8_t*>(message.CStr()), message.Length()));
    Send(monitor, 5, 701, {{kBeer, 1}});
    monitor.selected = 1;
    monitor.Bump(false);  // the beer, bumped without events
    monitor.selected = 0;
    monitor.Bump(true);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(table.lines.At(i).FindExtra(304, 0)) << i;
        EXPECT_TRUE(table.lines.At(i).FindExtra(305, 0)) << i;
    }
    EXPECT_FALSE(table.LockHeld());
    FreeTables();
    StopMasterServices();
}

TEST_F(RequestScreenTest, LocalColoursAreKeptByLocalNumber) {
    site_.Of<ParamRecord>();
    for (auto [local, colour] : {std::pair{3, "120"}, {7, "45"}}) {
        ParamRecord record{};
        record.codigo = local;
        CopyText(record.tipo, "LCLCLR");
        CopyText(record.dscr, colour);
        site_.Put(record);
    }
    RequestScreen& monitor = Mount(3, [](DeviceConfig& c) { c.SetInt("LOCALCOLORS", 1); });
    EXPECT_EQ(monitor.LocalColor(3), 120);
    EXPECT_EQ(monitor.LocalColor(7), 45);
    EXPECT_EQ(monitor.LocalColor(1), 0);
    EXPECT_EQ(monitor.LocalColor(100), 0);
}

TEST(RequestTitleTest, ProcessDigits) {
    struct Case {
        int process, digits;
        bool delivered;
        const char* title;
    } cases[] = {
        {12345, -2, true, "12"}, {12345, 3, false, "345 Table 4"}, {12345, 0, true, "345"},
        {7, 3, true, "007"},     {12345, 0, false, "Table 4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestTitle(c.process, "Table 4", c.digits, c.delivered), String(c.title)) << c.title;
}

TEST(MonitorLayoutTest, SettingsAreClampedAndBoxesFlowIntoColumnsAndPages) {
    for (auto [stored, used] : {std::pair{5, 4}, {1, 2}, {3, 3}}) EXPECT_EQ(MonitorColumns(stored), used);
    EXPECT_EQ(MonitorFontSize(-1), 0);
    EXPECT_EQ(MonitorFontSize(7), 2);

    // A few small boxes: one page, all of them on it.
    MonitorLayout one = LayOutRequests({2, 1, 3}, 3, 1, 16, 0);
    EXPECT_EQ(one.page_count, 1);
    EXPECT_EQ(one.first, 0);
    EXPECT_EQ(one.last, 2);
    EXPECT_EQ(one.parts.front().top, 5);

    // Forty boxes of five lines (180 units each) fill 2 columns a page with room for three a column.
    const std::vector<int> many(40, 5);
    MonitorLayout first = LayOutRequests(many, 2, 1, 16, 0);
    ASSERT_GT(first.page_count, 1);
    for (const MonitorBoxPart& part : first.parts) {
        EXPECT_LT(part.column, 2);
        EXPECT_LE(part.bottom, 600);
    }
    MonitorLayout second = LayOutRequests(many, 2, 1, 16, 1);
    EXPECT_EQ(second.first, first.last + 1);
    // A page beyond the last shows the last.
    MonitorLayout beyond = LayOutRequests(many, 2, 1, 16, 99);
    EXPECT_EQ(beyond.last, 39);

    // A box taller than what is left of a column goes on in the next one.
    MonitorLayout tall = LayOutRequests({10, 20}, 3, 1, 16, 0);
    EXPECT_GT(tall.parts.size(), 2u);
    EXPECT_FALSE(tall.parts.back().header);
    EXPECT_EQ(tall.parts.back().column, 1);
}

}  // namespace
