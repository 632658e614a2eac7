#pragma once
// A master on which employees leave: local 1 holds the given tables and local 3 the consumption
// tables 9001-9050, Eva (7) and Rui (8) work there, and cashier 2 is open in shift 1 printing on
// printer 4. The tables are created and the network locks run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "cashday/support/cash_day_rig.h"
#include "data/catalogue/local_records.h"
#include "net/locks/network_locks.h"
#include "sales/lines/line_item.h"
#include "sales/tables/table_list.h"
#include "support/master_folder.h"

class ClosingMasterTest : public MasterFolderTest {
  protected:
    void SetUpMaster(const char* tables) {
        MasterFolderTest::SetUp();
        rig_ = std::make_unique<CashDayRig>();
        AddLocal(1, tables, 0);
        AddLocal(3, "9001:9050", 0x1000);
        rig_->Employee(7, "Eva");
        rig_->Employee(8, "Rui");
        rig_->Cashier(2, true, 1, 0, 4);
        ResetNetworkLocks();
        RegisterLockHandlers();
        CreateTables();
    }
    void TearDown() override {
        FreeTables();
        ResetNetworkLocks();
        rig_.reset();
        MasterFolderTest::TearDown();
    }
    void AddLocal(int code, const char* tables, int flags) {
        LocalRecord local;
        local.code = code;
        CopyText(local.tables, tables);
        local.mloc_autf = flags;
        local.price_type = 1;
        rig_->tables.Put(local);
    }
    // One unit of the product at the price, ordered by the employee.
    static LineItem Item(int product, double price, int employee) {
        LineItem item;
        item.operation_type = 1;
        item.product_code = product;
        item.qnt = 1;
        item.base_price = price;
        item.employee_code = employee;
        std::memcpy(item.relation_time, "00:00", 6);
        return item;
    }

    std::unique_ptr<CashDayRig> rig_;
};
