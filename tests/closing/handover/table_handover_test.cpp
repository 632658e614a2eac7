/*
 * Checks how an employee's open tables pass to a colleague: which tables are listed, who holds a
 * table and its lines afterwards, what value is returned, and how the printed record of the
 * transfer looks. The TVAPRM parameter selects the mode: at 0 the lines an employee ordered count
 * as hers and move along with the holder, while at 1 the holder alone counts and changes. The
 * table tests set it before they list or hand over. The record test needs no master, as it builds
 * its print job from plain names and amounts.
 */
#include "closing/handover/table_handover.h"
#include "closing/handover/transfer_record.h"

#include <gtest/gtest.h>

#include "cashday/cashiers/cashiers.h"
#include "cashday/sessions/clock_in.h"
#include "closing/support/closing_master.h"
#include "foundation/format/money.h"
#include "sales/tables/table_list.h"
#include "sales/tables/table_ownership.h"
#include "ui/components/list_box.h"

namespace {

// A master with tables 10 to 13 and the consumption tables 9001-9050; Eva (7) leaves, Rui (8)
// takes over, and both are clocked in on cashier 2.
class TableHandOverTest : public ClosingMasterTest {
  protected:
    void SetUp() override {
        SetUpMaster("10:13");
        ASSERT_EQ(ClockIn(7, 2, false, 0.0, 0, false, true), ClockInResult::ClockedIn);
        ASSERT_EQ(ClockIn(8, 2, false, 0.0, 0, false, true), ClockInResult::ClockedIn);
    }
    // Opens the table for the holder with one line per (price, employee).
    Mesa& Open(int number, int holder, std::initializer_list<std::pair<double, int>> lines) {
        // The result of FindMesa is used unchecked, so the number must be a table that the master
        // set up.
        Mesa& table = *FindMesa(number);
        table.Open(holder, 2, 100 + number);
        for (const auto& [price, employee] : lines) table.lines.Append(Item(20, price, employee));
        // The total has to follow the appended lines, because the list shows it as the price and
        // takes the percentage from it.
        table.RecalcTotal();
        return table;
    }
    // Finds the first clock-in of the employee and returns its operation number, or 0 when there
    // is none.
    int SessionOf(int employee) {
        for (const SessionRecord& record : rig_->Sessions())
            if (record.employee_code == employee && record.operation_type == kClockIn)
                return record.abs_number;
        return 0;
    }
    static std::vector<std::string> Texts(const ListBox& list) {
        std::vector<std::string> texts;
        for (const ListBoxItem& item : list.Items()) texts.emplace_back(item.text);
        return texts;
    }
};

TEST_F(TableHandOverTest, ListsTheTablesOfTheEmployeeInEachMode) {
    Open(10, 8, {{40, 7}, {60, 8}});  // Rui's table with 40 of Eva's
    Open(11, 7, {{25, 7}});           // wholly Eva's
    Open(12, 8, {{30, 8}});           // nothing of hers
    Open(Mesa::consumption_base + 7, 7, {{5, 7}});

    rig_->Param("TVAPRM", 0);
    ListBox list;
    ListEmployeeTables(list, 7);
    // Eva ordered 40 of the 100 on table 10, hence 40%; table 11 is all hers and shows no share.
    // Table 12 has no line of hers, and the consumption table is left out although she holds it.
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"10 (40%)", "11"}));
    // The code is the table number times 16 plus 15, here 175.
    EXPECT_EQ(list.Items()[0].code, 10 * 16 + 15);
    EXPECT_DOUBLE_EQ(list.Items()[0].price, 100);

    rig_->Param("TVAPRM", 1);
    ListBox held;
    ListEmployeeTables(held, 7);
    // Rui holds table 10, so Eva's lines on it no longer bring it into the list.
    EXPECT_EQ(Texts(held), (std::vector<std::string>{"11"}));
}

TEST_F(TableHandOverTest, LinesBelongToWhoOrderedThemAndTheHolderPassesToo) {
    rig_->Param("TVAPRM", 0);
    Mesa& shared = Open(10, 7, {{40, 7}, {60, 8}});
    shared.pending_lines.Append(Item(20, 3, 7));

    // The pending line of 3 moves too, as the loop below shows, but the returned value covers the
    // 40 of ordered lines and not 43.
    EXPECT_DOUBLE_EQ(HandOverTable(7, 8, 10), 40);
    EXPECT_EQ(shared.header.opening_emp, 8);
    EXPECT_FALSE(shared.LockHeld());
    for (const OrderLineList* lines : {&shared.lines, &shared.pending_lines})
        for (int i = 0; i < lines->Count(); ++i) EXPECT_EQ(lines->At(i).main.employee_code, 8);
    // Moved lines also take the operation number of Rui's clock-in, so they belong to his session
    // and not just to his code.
    EXPECT_EQ(shared.lines.At(0).main.abs_number, SessionOf(8));
    EXPECT_EQ(shared.pending_lines.At(0).main.abs_number, SessionOf(8));
    // With nothing left of hers she may clock out.
    EXPECT_FALSE(EmployeeOwnsOpenTables(7));
    EXPECT_DOUBLE_EQ(HandOverTable(7, 8, 10), 0);
}

TEST_F(TableHandOverTest, WithHeldTablesOnlyTheHolderChanges) {
    rig_->Param("TVAPRM", 1);
    Mesa& own = Open(10, 7, {{40, 7}, {60, 8}});
    Mesa& colleague = Open(11, 8, {{25, 7}});

    EXPECT_DOUBLE_EQ(HandOverTable(7, 8, 10), 40);
    EXPECT_EQ(own.header.opening_emp, 8);
    EXPECT_EQ(own.lines.At(0).main.employee_code, 7);

    // Not hers to give: nothing changes, and the value of her lines is still told.
    EXPECT_DOUBLE_EQ(HandOverTable(7, 12, 11), 25);
    // Rui holds table 11, so it stays with him, while the call still returns the 25 of Eva's line.
    EXPECT_EQ(colleague.header.opening_emp, 8);
    EXPECT_FALSE(colleague.LockHeld());
}

TEST_F(TableHandOverTest, ATableInUseElsewhereStaysWhileTheOthersPass) {
    rig_->Param("TVAPRM", 0);
    Mesa& busy = Open(12, 7, {{40, 7}});
    Mesa& free = Open(13, 7, {{25, 7}});
    // The lock name is MESA plus the table number, so this blocks table 12 and leaves 13 free to
    // pass.
    HoldLockOnMaster("MESA12", kLongHold);

    HandOverAllTables(7, 8);
    EXPECT_EQ(busy.header.opening_emp, 7);
    EXPECT_EQ(busy.lines.At(0).main.employee_code, 7);
    EXPECT_EQ(free.header.opening_emp, 8);
    EXPECT_EQ(free.lines.At(0).main.employee_code, 8);

    // Table 99 does not exist, and 10 and the consumption table were not opened in this test; none
    // of them has a value to hand over.
    for (int missing : {99, 10, Mesa::consumption_base + 7})
        EXPECT_DOUBLE_EQ(HandOverTable(7, 8, missing), 0);
}

}  // namespace

namespace {

TEST(TransferRecordTest, ListsEveryTableAndTheirTotal) {
    const PrintJob job = BuildTransferRecord("Eva", "Rui", {{10, 40}, {11, 25.5}}, CashDayRig::kToday, 9, 5);
    const std::string text = CashDayRig::Text(job);
    EXPECT_NE(text.find("               Eva -> Rui               |"), std::string::npos) << text;
    auto line = [](const char* label, const char* amount) {
        // A label of 34 columns and an amount of 6 fill the 40 columns before the closing bar.
        // FormatMoney writes the amount, so the expectation follows the money settings in force.
        return std::string(String::Format("%-34s%6s|", label, FormatMoney(std::atof(amount)).CStr()).CStr());
    };
    EXPECT_NE(text.find(line("Table 10", "40")), std::string::npos) << text;
    EXPECT_NE(text.find(line("Table 11", "25.5")), std::string::npos) << text;
    EXPECT_NE(text.find(line("Total", "65.5")), std::string::npos) << text;
    EXPECT_NE(text.find("  09:05"), std::string::npos) << text;
}

}  // namespace
