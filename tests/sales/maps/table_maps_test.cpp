#include <gtest/gtest.h>

#include <cstring>

#include "data/access/current_employee.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/journal/journal.h"
#include "foundation/regex/range_set.h"
#include "net/messages/net_message.h"
#include "sales/maps/default_table.h"
#include "sales/maps/table_map.h"
#include "sales/maps/table_selection.h"
#include "sales/tablemap/map_rules.h"
#include "sales/tables/table_list.h"
#include "support/master_folder.h"
#include "support/site_tables.h"
#include "ui/window/toolbar_state.h"

namespace {

// Local 1 holds tables 1 to 10, local 2 tables 20 and 21; 9001-9009 are consumption tables.
class TableMapsTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        AddLocal(1, "1:10", 0);
        AddLocal(2, "20:21", 0);
        AddLocal(3, "9001:9009", 0x1000);
        AddEmployee(3, "Rosa", "1:3");
        PendingToolbarCommand = kToolbarNone;
        CreateTables();
    }
    void TearDown() override {
        FreeTables();
        UnregisterNetHandler(NetCode::MudouMesa);
        Journal::Instance().SetOpenTableReloader(nullptr);
        PendingToolbarCommand = kToolbarNone;
        SetCurrentEmployee(-1, false);
        MasterFolderTest::TearDown();
    }
    void AddLocal(int code, const char* tables, int flags) {
        LocalRecord local{};
        local.code = code;
        CopyText(local.tables, tables);
        local.mloc_autf = flags;
        local.price_type = 1;
        site_.Put(local);
    }
    void AddEmployee(int code, const char* name, const char* group) {
        EmployeeRecord employee{};
        employee.code = code;
        CopyText(employee.internal_name, name);
        CopyText(employee.table_group, group);
        site_.Put(employee);
    }
    void SetParam(int terminal, const char* code, const char* text) {
        ParamRecord param{};
        param.codigo = terminal;
        CopyText(param.tipo, code);
        CopyText(param.dscr, text);
        site_.Put(param);
    }
    void Blacklist(int table) {
        ExclusionRecord exclusion{};
        exclusion.ex_type = 3;
        exclusion.entity = table;
        exclusion.entity_type = 4;
        site_.Put(exclusion);
    }
    static void OpenWith(int number, int employee, int persons, double total) {
        Mesa* table = FindMesa(number);
        table->Open(employee, persons, 100 + number);
        table->header.total = total;
    }
    void AddDocument(int process, int type, int local, int persons, bool canceled) {
        DocHeaderRecord header{};
        header.process = process;
        header.doc_type = type;
        header.local = local;
        header.persons = persons;
        header.canceled = canceled ? 1 : 0;
        site_.Put(header);
    }
    void AddDocumentLine(int process, int seq, int operation, double qnt, double price) {
        DocDetailRecord line{};
        line.process = process;
        line.seq_number = seq;
        line.operation_type = operation;
        line.qnt = qnt;
        line.base_price = price;
        line.tax = 10;
        site_.Put(line);
    }

    SiteTables site_;
};

TEST_F(TableMapsTest, BlacklistedCardsLeaveTheSetAsRunsOfTheKeptNumbers) {
    Blacklist(3);
    Blacklist(7);
    RangeSet set;
    ASSERT_TRUE(set.Parse("1:10"));
    RemoveBlacklisted(set);
    EXPECT_EQ(set.Count(), 8);
    for (int n : {1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_TRUE(set.Contains(n)) << n;
    for (int n : {3, 7}) EXPECT_FALSE(set.Contains(n)) << n;

    RangeSet only_blacklisted;
    ASSERT_TRUE(only_blacklisted.Parse("3,7"));
    RemoveBlacklisted(only_blacklisted);
    EXPECT_TRUE(only_blacklisted.IsEmpty());
}

TEST_F(TableMapsTest, CountingLeavesOutConsumptionTables) {
    EXPECT_EQ(CountTables(nullptr), 12);
    RangeSet set;
    ASSERT_TRUE(set.Parse("9:9005"));
    EXPECT_EQ(CountTables(&set), 4);  // 9, 10, 20, 21
}

TEST_F(TableMapsTest, TotalsCountOpenTablesAndTheDaysReceiptsByLocal) {
    OpenWith(2, 3, 2, 30);
    OpenWith(20, 3, 4, 12.5);
    OpenWith(9001, 1, 1, 99);  // a consumption table counts nowhere
    AddDocument(1, 1, 1, 2, false);
    AddDocument(2, 3, 2, 3, false);
    AddDocument(3, 4, 1, 5, false);  // employee consumption: no receipt
    AddDocument(4, 3, 1, 6, true);   // cancelled
    AddDocumentLine(1, 1, 1, 2, 5.5);
    AddDocumentLine(1, 2, 2, 1, 5.5);  // a cancellation entry
    AddDocumentLine(2, 1, 1, 1, 11);

    const TableTotals all = ComputeTableTotals(0);
    EXPECT_EQ(all.open_tables, 2);
    EXPECT_EQ(all.open_persons, 6);
    EXPECT_NEAR(all.open_with_tax, 42.5, 1e-6);
    EXPECT_EQ(all.receipts, 2);
    EXPECT_EQ(all.receipt_persons, 5);
    EXPECT_NEAR(all.receipts_with_tax, 22, 1e-6);
    EXPECT_NEAR(all.receipts_without_tax, 10 + 10, 1e-6);

    const TableTotals first = ComputeTableTotals(1);
    EXPECT_EQ(first.open_tables, 1);
    EXPECT_EQ(first.receipts, 1);
    EXPECT_NEAR(first.receipts_with_tax, 11, 1e-6);
}

TEST_F(TableMapsTest, OneEligibleTableIsChosenWithoutTheDialog) {
    AddEmployee(4, "Teo", "21");
    bool single = false;
    int client = 0;
    EXPECT_EQ(TableSelection(4, false, single, client), 21);
    EXPECT_TRUE(single);
    EXPECT_EQ(client, 999999);

    // His own open table counts although his group does not hold it.
    AddEmployee(5, "Eva", "");
    OpenWith(8, 5, 2, 10);
    single = false;
    EXPECT_EQ(TableSelection(5, false, single, client), 8);
    EXPECT_TRUE(single);
}

TEST_F(TableMapsTest, NoTableOrNoEmployeeSendsTheSalesModeBack) {
    AddEmployee(16, "Ines", "");
    bool single = false;
    int client = 0;
    EXPECT_EQ(TableSelection(16, false, single, client), 0);
    EXPECT_EQ(PendingToolbarCommand, kToolbarEscape);

    PendingToolbarCommand = kToolbarNone;
    EXPECT_EQ(TableSelection(77, false, single, client), 0);
    EXPECT_EQ(PendingToolbarCommand, kToolbarEscape);
}

TEST_F(TableMapsTest, TheTerminalsLimitNarrowsTheTablesOffered) {
    SetParam(1, "LIMMES", "3:5");
    bool single = false;
    int client = 0;
    EXPECT_EQ(TableSelection(3, false, single, client), 3);  // his group 1:3 within 3:5
    EXPECT_TRUE(single);
}

TEST_F(TableMapsTest, TheDefaultTableComesFromTheTerminalOrTheEmployeesGroup) {
    EXPECT_EQ(DefaultTable(), 0);
    SetParam(1, "MDEF", "7");
    EXPECT_EQ(DefaultTable(), 7);
    SetParam(1, "MDEF", "-1");
    EXPECT_EQ(DefaultTable(), -1);  // nobody identified
    SetCurrentEmployee(3, false);
    EXPECT_EQ(DefaultTable(), 1);
    AddEmployee(16, "Ines", "");
    SetCurrentEmployee(16, false);
    EXPECT_EQ(DefaultTable(), 0);
}

}  // namespace
