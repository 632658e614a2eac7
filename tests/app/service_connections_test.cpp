#include "app/service_connections.h"

#include <gtest/gtest.h>

#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "support/site_tables.h"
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

}  // namespace
