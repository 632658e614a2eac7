#pragma once
// A test on one table of a master without country rules: the named counters run, local 1 holds
// tables 1 to 20 and table 5 of it is the test's table; employee 3 is "Ana Lima".
#include <cstdint>

#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "foundation/settings/program_settings.h"
#include "net/counters/counters.h"
#include "sales/tables/mesa.h"
#include "support/master_folder.h"
#include "support/site_tables.h"

class LocalTableTest : public MasterFolderTest {
  public:
    void SetUp() override {
        MasterFolderTest::SetUp();
        saved_flags_ = CountryFlags;
        CountryFlags = 0;
        ResetCounters();
        RegisterCounterHandlers();
        site_.Of<DocCounterRecord>();
        PutEmployee(0);
        SetLocal(0);
    }
    void TearDown() override {
        ResetCounters();
        CountryFlags = saved_flags_;
        MasterFolderTest::TearDown();
    }
    void PutEmployee(int category) {
        EmployeeRecord employee;
        employee.code = 3;
        employee.category = category;
        CopyText(employee.name, "Ana Lima");
        site_.Put(employee);
    }
    // Local 1 with the options of its mloc_autf; with bill_on_request it bills hand-held requests.
    void SetLocal(int options, bool bill_on_request = false) {
        LocalRecord local;
        local.mloc_fcom = bill_on_request ? 1 : 0;
        local.code = 1;
        CopyText(local.tables, "1:20");
        local.price_type = 1;
        local.payment_type = 1;
        local.mloc_autf = options;
        site_.Put(local);
    }

    SiteTables site_;
    Mesa table_{5, 1, true};

  private:
    uint32_t saved_flags_ = 0;
};
