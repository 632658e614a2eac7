/*
 * Raises report events against a temporary reports folder and compares which printers received a
 * job, and with which shift and cashier. The fixture writes one definition with three
 * configurations, enters that folder and installs recording printers; the test raises three
 * events, decodes the captured jobs back to text and compares them in the order they were routed.
 * The working directory and the printer devices are process-wide, so the fixture resets both.
 */
#include "documents/reports/event_reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "documents/jobs/print_job.h"
#include "support/receipt_printers.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

// The report prints the shift it was given: "{_shift,...}" reads the bound parameter.
constexpr const char* kDefinition = R"(<?xml version="1.0"?>
<report><properties><name>Shift check</name></properties>
<dictionary><e><native>[text 40]</native><trans><en-GB>SHIFT {_shift,type=I,width=3} {_cashier,type=I,width=3}</en-GB></trans></e></dictionary>
<parameters><p><type>textbox_time</type><var>_shift</var></p><p><type>textbox_time</type><var>_cashier</var></p></parameters>
<sub-reports/></report>)";

// Printer 4 asks for shift closes and holds "_shift"; printer 5 for day ends without "_shift";
// printer 6 for nothing.
constexpr const char* kConfigurations = R"(<?xml version="1.0"?>
<config>
<cfg><name>shift</name><data><_shift>0</_shift><close_auto_shift>1</close_auto_shift><REPORT_EVENT_PRINTER>4</REPORT_EVENT_PRINTER></data></cfg>
<cfg><name>day</name><data><_cashier>9</_cashier><close_auto_day>1</close_auto_day><close_auto_shift>0</close_auto_shift><REPORT_EVENT_PRINTER>5</REPORT_EVENT_PRINTER></data></cfg>
<cfg><name>never</name><data><REPORT_EVENT_PRINTER>6</REPORT_EVENT_PRINTER></data></cfg>
</config>)";

class EventReportsTest : public testing::Test {
  protected:
    // The old directory is kept before anything changes it, and the process enters the folder
    // before the writes, whose paths are relative to it.
    EventReportsTest() {
        old_ = std::filesystem::current_path();
        std::filesystem::create_directories(std::filesystem::path(folder_.Path()) / "files" / "reports");
        std::filesystem::current_path(folder_.Path());
        TempFolder::Write("files/reports/shift.rtm", kDefinition);
        TempFolder::Write("files/reports/shift.rtc", kConfigurations);
        BusinessDayRecord day;
        day.data = DateToDay(2026, 6, 12);
        site_.Put(day);
        SetPrinterDevices(&printers_);
    }
    // Both settings are undone before the members go: the devices would otherwise point at a
    // destroyed printers_, and folder_ would be destroyed while the process still stands in it.
    ~EventReportsTest() override {
        SetPrinterDevices(nullptr);
        std::filesystem::current_path(old_);
    }

    // The printers that got a job, and the line of each that names the shift.
    std::vector<std::pair<int, std::string>> Printed() const {
        std::vector<std::pair<int, std::string>> out;
        for (const ReceiptPrinters::Routed& routed : printers_.routed) {
            PrintJob job;
            EXPECT_TRUE(job.Deserialize(routed.data));
            XmlNode lines(String("lines"));
            job.ToTextLines(lines);
            // Stays empty when a job has no such line, so a missing heading shows in the
            // comparison instead of being skipped.
            std::string shift;
            for (const auto& line : lines.Children())
                if (line->Text().StartsWith("SHIFT")) shift = std::string(line->Text().View());
            out.emplace_back(routed.printer, shift);
        }
        return out;
    }

    TempFolder folder_;
    std::filesystem::path old_;
    SiteTables site_;
    ReceiptPrinters printers_;
};

// Values reach only the configurations whose data holds their keys; the files stay as they were.
TEST_F(EventReportsTest, EachEventPrintsTheConfigurationsThatAskForIt) {
    int system_printer_asked = 0;
    const auto system_printer = [&] { return ++system_printer_asked; };
    PrintEventReports(ReportEvent::ShiftClose, 3, 0, 0, system_printer);
    PrintEventReports(ReportEvent::DayEnd, 0, 0, 0, system_printer);
    // No configuration asks for session closes, so this call must add no job.
    PrintEventReports(ReportEvent::SessionClose, 7, 2, 0, system_printer);
    EXPECT_EQ(system_printer_asked, 0) << "every configuration that printed names its printer";
    // The shift configuration takes the 3 and prints 0 for the cashier, which it does not hold;
    // the day configuration keeps its own 9 and prints 0 for the missing shift.
    EXPECT_EQ(Printed(),
              (std::vector<std::pair<int, std::string>>{{4, "SHIFT   3   0"}, {5, "SHIFT   0   9"}}));
    // The 3 that was printed must not replace the 0 stored for _shift.
    EXPECT_EQ(TempFolder::Read("files/reports/shift.rtc"), kConfigurations);
}

}  // namespace
