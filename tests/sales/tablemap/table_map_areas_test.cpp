// The rules of the graphical table map without a window: which table a touch picks, where a table's
// marker lies, which tables an employee is offered, and how the learning editor stores its points.
#include "sales/tablemap/table_map_areas.h"

#include <gtest/gtest.h>

#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/journal/journal.h"
#include "net/messages/net_message.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "support/master_folder.h"
#include "support/site_tables.h"

namespace {

constexpr int kArea = 1;
constexpr int kOtherArea = 2;
constexpr int kWaiter = 3;

class TableMapAreasTest : public MasterFolderTest {
  protected:
    // The two ranges overlap only in part: tables 1 to 10 exist, but the waiter's group ends at 6.
    // So table 8 exists without being his, and 77 does not exist at all. The local is put before
    // CreateTables, which needs it to know the tables.
    void SetUp() override {
        MasterFolderTest::SetUp();
        LocalRecord local{};
        local.code = 1;
        CopyText(local.tables, "1:10");
        local.price_type = 1;
        site_.Put(local);
        EmployeeRecord waiter{};
        waiter.code = kWaiter;
        CopyText(waiter.internal_name, "Rosa");
        CopyText(waiter.table_group, "1:6");
        site_.Put(waiter);
        site_.Of<TableMapRecord>();
        site_.Of<TableMapPointRecord>();
        // The map's queries name the points table by its alias, as the catalogue registers it.
        Table::RegisterAlias(TableMapPointRecord::kTableName, "files.data.orvttpoints");
        CreateTables();
        SetCurrentEmployee(kWaiter, false);
    }
    void TearDown() override {
        // The tables, the message handler, the reloader and the current employee live outside the
        // fixture and would otherwise reach the next test. The base class was set up first, so it
        // goes last.
        FreeTables();
        UnregisterNetHandler(NetCode::MudouMesa);
        Journal::Instance().SetOpenTableReloader(nullptr);
        SetCurrentEmployee(-1, false);
        MasterFolderTest::TearDown();
    }
    void Point(int area, int table, int x, int y) {
        TableMapPointRecord point{};
        point.maparea = area;
        point.tablecodigo = table;
        point.pointx = x;
        point.pointy = y;
        site_.Put(point);
    }

    SiteTables site_;
};

TEST_F(TableMapAreasTest, ATouchPicksTheTableOfTheNearestPointInTheArea) {
    Point(kArea, 2, 1000, 1000);
    Point(kArea, 4, 3000, 1000);
    Point(kArea, 4, 3000, 5000);  // a second point of table 4, far down
    // Lies exactly where the touch at 2000,1000 lands, so a search that ignored the area would
    // answer 6 there.
    Point(kOtherArea, 6, 2000, 1000);
    struct Case {
        int x, y, table;
    };
    // The touch at 2900,4000 is about 1005 from table 4's lower point and about 3000 from its
    // upper one: a table is reached through whichever of its points is nearest. The touch at
    // 9000,9000 is over 7000 from any point and still gets a table.
    for (const Case& c :
         {Case{1100, 900, 2}, Case{2900, 4000, 4}, Case{2000, 1000, 2}, Case{9000, 9000, 4}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(NearestTable(kArea, c.x, c.y), c.table);
    }
    EXPECT_EQ(NearestTable(kArea, 2000, 1000), 2) << "exactly between two tables the first point wins";
    EXPECT_EQ(NearestTable(3, 2000, 1000), 0) << "an area without points has no table";
    EXPECT_EQ(AreaOfTable(6), std::optional<int>(kOtherArea));
    EXPECT_EQ(AreaOfTable(7), std::nullopt);

    const std::vector<MapMarker> markers = AreaMarkers(kArea);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[1].table, 4);
    EXPECT_NEAR(markers[1].x, 3000, 1e-9);
    EXPECT_NEAR(markers[1].y, 3000, 1e-9) << "a table's marker is the average of its points";
}

TEST_F(TableMapAreasTest, OnlyTablesTheEmployeeMayServeHereAreOffered) {
    // A table is given by its number with a null Mesa, or by its Mesa with -1 as the number.
    EXPECT_TRUE(TableVisibleOnMap(nullptr, kWaiter, 2));
    EXPECT_FALSE(TableVisibleOnMap(nullptr, kWaiter, 8)) << "outside the waiter's table group";
    EXPECT_FALSE(TableVisibleOnMap(nullptr, 99, 2)) << "unknown employee";
    EXPECT_FALSE(TableVisibleOnMap(nullptr, kWaiter, 77)) << "no such table";
    // Table 5 is in the local and in the waiter's group, so the range 1:3 of this record is what
    // refuses it.
    ParamRecord limit{};
    limit.codigo = 1;
    CopyText(limit.tipo, "LIMMES");
    CopyText(limit.dscr, "1:3");
    site_.Put(limit);
    EXPECT_TRUE(TableVisibleOnMap(FindMesa(3), kWaiter, -1));
    EXPECT_FALSE(TableVisibleOnMap(FindMesa(5), kWaiter, -1)) << "outside the terminal's tables";
}

TEST_F(TableMapAreasTest, TheEleventhTouchReplacesTheFirstAndApplyStoresTenThousandths) {
    TouchedPoints touched;
    // Touch i is (10i, 5i). The last one, i = 10, finds the ten places taken and goes to place 0,
    // where x becomes 100; place 1 still holds x = 10.
    for (int i = 0; i < TouchedPoints::kCapacity + 1; ++i) touched.Add(10 * i, 5 * i);
    ASSERT_EQ(touched.Count(), TouchedPoints::kCapacity);
    EXPECT_EQ(touched.At(0).x, 100) << "the eleventh point took the first one's place";
    EXPECT_EQ(touched.At(1).x, 10);

    Point(kArea, 2, 1, 1);
    Point(kArea, 3, 7, 7);
    TouchedPoints two;
    two.Add(50, 20);
    two.Add(200, 100);
    // Pixels become ten-thousandths of a map of 400 by 200: 50 / 400 gives 1250 and 20 / 200 gives
    // 1000, so stored points do not depend on the drawn size.
    StoreTablePoints(kArea, 2, two, 400, 200);
    std::vector<std::tuple<int, int, int>> stored;
    for (const TableMapPointRecord& point : site_.All<TableMapPointRecord>())
        stored.emplace_back(point.tablecodigo, point.pointx, point.pointy);
    const std::vector<std::tuple<int, int, int>> expected = {{2, 1250, 1000}, {2, 5000, 5000}, {3, 7, 7}};
    EXPECT_EQ(stored, expected) << "table 2's old point is replaced; table 3 keeps its own";

    DeleteAreaPoints(kArea);
    EXPECT_TRUE(site_.All<TableMapPointRecord>().empty());
}

}  // namespace
