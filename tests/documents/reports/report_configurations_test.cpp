/*
 * Lists report definitions and edits their configurations in a temporary folder entered as the
 * working directory. The fixture writes three usable definitions and two that must give no entry,
 * and makes current an employee whose level is denied one of the usable ones. The current employee
 * and the working directory are process-wide, so both are reset afterwards.
 */
#include "documents/reports/report_configurations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

std::string Definition(const char* title, const char* group) {
    // The title serves as the native text and its translation adds " (en)", so a listed title
    // shows whether the report's own dictionary was used.
    return std::string("<?xml version=\"1.0\"?><report><properties><name>") + title + "</name><application>" +
           group + "</application></properties><dictionary><e><native>" + title + "</native><trans><en-GB>" +
           title + " (en)</en-GB></trans></e></dictionary></report>";
}

class ReportConfigurationsTest : public testing::Test {
  protected:
    ReportConfigurationsTest() {
        old_ = std::filesystem::current_path();
        std::filesystem::create_directories(std::filesystem::path(folder_.Path()) / "files" / "reports");
        std::filesystem::current_path(folder_.Path());
        // File names run against the title order, so entries left in file order would fail the
        // comparison.
        TempFolder::Write("files/reports/b.rtm", Definition("Waiters", "sales"));
        TempFolder::Write("files/reports/a.rtm", Definition("Zones", "Sales"));
        TempFolder::Write("files/reports/c.rtm", Definition("Stock", "Products"));
        TempFolder::Write("files/reports/broken.rtm", "<report><properties>");
        TempFolder::Write("files/reports/d.rtm", "<?xml version=\"1.0\"?><report><sub-reports/></report>");
        EmployeeRecord employee{};
        employee.code = 4;
        // Category 2 meets group_code 2 of the denial below, which names the file with backslashes
        // as the listing does.
        employee.category = 2;
        site_.Put(employee);
        ReportAccessRecord denied{};
        denied.group_code = 2;
        std::snprintf(denied.report_file, sizeof denied.report_file, "%s", "files\\reports\\b.rtm");
        denied.allow = 0;
        site_.Put(denied);
        SetCurrentEmployee(4, false);
    }
    ~ReportConfigurationsTest() override {
        SetCurrentEmployee(-1, false);
        std::filesystem::current_path(old_);
    }

    TempFolder folder_;
    std::filesystem::path old_;
    SiteTables site_;
};

std::vector<std::string> Titles(const std::vector<ReportListEntry>& entries) {
    std::vector<std::string> titles;
    for (const ReportListEntry& entry : entries)
        titles.push_back(std::string(entry.group.View()) + "/" + std::string(entry.title.View()) + "@" +
                         std::string(entry.path.View()));
    return titles;
}

// Sorted by group and title without regard to case, titles in the report's own language; the
// access filter drops what the employee's level may not see; unreadable files and files without
// "properties" give no entry.
TEST_F(ReportConfigurationsTest, ListsDefinitionsByGroupAndTitle) {
    // Waiters precedes Zones because "sales" and "Sales" count as one group; a plain byte
    // comparison would put the capital S first.
    EXPECT_EQ(Titles(ListReportDefinitions(false)),
              (std::vector<std::string>{"Products/Stock (en)@files\\reports\\c.rtm",
                                        "sales/Waiters (en)@files\\reports\\b.rtm",
                                        "Sales/Zones (en)@files\\reports\\a.rtm"}));
    EXPECT_EQ(Titles(ListReportDefinitions(true)),
              (std::vector<std::string>{"Products/Stock (en)@files\\reports\\c.rtm",
                                        "Sales/Zones (en)@files\\reports\\a.rtm"}));
}

// The report service's own configurations stay in the file but out of the users' list, so that a
// choice among those shown names the right one.
TEST_F(ReportConfigurationsTest, ServiceConfigurationsAreHiddenFromUsers) {
    TempFolder::Write(
        "files/reports/a.rtc",
        "<?xml version=\"1.0\"?><config><cfg><name>first</name><data/></cfg>"
        "<cfg><name>_xmlrpc_ana</name><data/></cfg><cfg><name>second</name><data/></cfg></config>");
    XmlNode configurations = LoadConfigurations("files\\reports\\a.rtm");
    // The pointers lead into configurations, so removing through them edits the tree that is
    // saved. Index 1 is "second" here but the third entry in the file, after the service's own.
    std::vector<XmlNode*> shown = UserConfigurations(configurations);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1]->GetText("name", ""), String("second"));
    (void)configurations.RemoveChild(shown[1]);
    ASSERT_TRUE(SaveConfigurations("files\\reports\\a.rtm", configurations));
    const XmlNode again = LoadConfigurations("files\\reports\\a.rtm");
    // Two remain: "first" and the service's entry, which a removal by the shown index would have
    // taken instead.
    ASSERT_EQ(again.ChildCount(), 2);
    EXPECT_EQ(again.Child(1)->GetText("name", ""), String("_xmlrpc_ana"));
    // No file: an empty list.
    EXPECT_EQ(LoadConfigurations("files\\reports\\c.rtm").ChildCount(), 0);
}

}  // namespace
