// The printed list of open tables: every table with its holder, or one employee's tables.
#include "closing/sessions/open_tables_list.h"

#include <gtest/gtest.h>

#include <string>

#include "closing/support/closing_master.h"
#include "foundation/format/money.h"
#include "foundation/time/clocks.h"

namespace {

std::string Printed(const PrintJob& job) {
    XmlNode node(String("text"));
    job.ToTextLines(node);
    std::string out;
    for (const auto& child : node.Children()) out += std::string(child->Text().View()) + "\n";
    return out;
}

// Tables 10 to 13; Eva (7) holds 10 and her consumption table, Rui (8) holds 11, and 12 is held by
// an employee who no longer exists.
class OpenTablesListTest : public ClosingMasterTest {
  protected:
    void SetUp() override {
        SetUpMaster("10:13");
        Open(10, 7, 40, 3725);
        Open(11, 8, 25.5, 59);
        Open(12, 42, 7, 7200);
        Open(Mesa::consumption_base + 7, 7, 5, 60);
    }
    void Open(int number, int holder, double price, int seconds_ago) {
        Mesa& table = *FindMesa(number);
        table.Open(holder, 2, 100 + number);
        table.lines.Append(Item(20, price, holder));
        table.RecalcTotal();
        table.state.open_time = static_cast<int>(ProgramLocalSeconds()) - seconds_ago;
    }
    static std::string Row(const char* name, const char* holder, const char* time, double total) {
        return String::Format("%-10.10s%-13s %s%11.11s", name, holder, time, FormatMoney(total).CStr())
            .CStr();
    }
};

TEST_F(OpenTablesListTest, AllTablesWithTheirHoldersAndOneEmployeesOwn) {
    const std::string all = Printed(BuildOpenTablesList(kAllTablesEmployee));
    EXPECT_NE(all.find("Open Tables"), std::string::npos);
    EXPECT_NE(all.find("Tbl  Employee      Time            Value\n"), std::string::npos);
    EXPECT_NE(all.find(Row(FindMesa(10)->DisplayName().CStr(), "Eva", "01:02", 40)), std::string::npos)
        << all;
    EXPECT_NE(all.find(Row(FindMesa(11)->DisplayName().CStr(), "Rui", "00:00", 25.5)), std::string::npos);
    EXPECT_NE(all.find(Row(FindMesa(12)->DisplayName().CStr(), "Invalid", "02:00", 7)), std::string::npos);
    EXPECT_NE(all.find(String::Format("TOTAL %34s", FormatMoney(72.5).CStr()).CStr()), std::string::npos);
    // An unknown employee is every table too.
    EXPECT_EQ(Printed(BuildOpenTablesList(55)), all);

    const std::string eva = Printed(BuildOpenTablesList(7));
    EXPECT_NE(eva.find("Tables of Eva"), std::string::npos);
    EXPECT_NE(eva.find(Row(FindMesa(10)->DisplayName().CStr(), "", "01:02", 40)), std::string::npos) << eva;
    EXPECT_EQ(eva.find(FindMesa(11)->DisplayName().CStr()), std::string::npos);
    EXPECT_NE(eva.find(String::Format("TOTAL %34s", FormatMoney(40).CStr()).CStr()), std::string::npos);
}

TEST_F(OpenTablesListTest, AnEmployeeWithoutTablesGetsTheHeadAndTheTotal) {
    rig_->Employee(9, "Ana");
    const std::string ana = Printed(BuildOpenTablesList(9));
    const size_t head = ana.find("Tbl  Employee");
    ASSERT_NE(head, std::string::npos);
    const std::string after = ana.substr(ana.find('\n', ana.find('\n', head) + 1) + 1);
    EXPECT_EQ(after.rfind("TOTAL", 0), 0u) << ana;
}

}  // namespace
