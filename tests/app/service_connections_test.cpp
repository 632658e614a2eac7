#include "app/service_connections.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "data/access/current_employee.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/open_catalogue.h"
#include "data/query/query_language.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"
#include "ui/input/card_data.h"

namespace {

// A card read at the screen names its employee by the card's number, or by the code after a minus.
TEST(ServiceConnections, AnEmployeeIsFoundByTheCardJustRead) {
    SiteTables tables;
    EmployeeRecord employee{};
    employee.code = 30;
    employee.card_number = 4455;
    tables.Put(employee);
    ConnectServiceLinks();
    struct Case {
        const char* read;
        int employee;  // 0 for none
    } cases[] = {{"4455", 30}, {"ID-30", 30}, {"9999", 0}};
    for (const Case& c : cases) {
        InjectCardData(c.read, kCardMagnetic, 0);
        const auto found = FindEmployeeByCard();
        EXPECT_EQ(found ? found->code : 0, c.employee) << c.read;
        ClearCardData();
    }
}

// GETDAY of the business day reads the day's live table (a missing business day is 1/1/1970).
TEST(ServiceConnections, AQueryReadsTheTableOfTheBusinessDay) {
    TempFolder folder;
    char* cwd = getcwd(nullptr, 0);
    const std::string before = cwd;
    free(cwd);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    OpenTableCatalogue();
    ConnectServiceLinks();
    Table* headers = Table::Lookup("files.data.fdocheader");
    ASSERT_NE(headers, nullptr);
    DocHeaderRecord header{};
    header.process = 7;
    ASSERT_EQ(headers->Insert(&header), EditResult::Done);
    QueryResult result = ExecuteQuery("GetDay(fdocheader,1/1/1970)", {});
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.table.Count(), 1);
    ASSERT_EQ(chdir(before.c_str()), 0);
}

}  // namespace
