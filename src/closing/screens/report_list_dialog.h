#pragma once
// The report dialogs: the "Report List" of the site's report definitions, "Select Config" with the
// saved configurations of one report, the parameters form "Report data", and the reports that have
// a direct button in the cashier operations menu.
#include <functional>
#include <optional>

#include "documents/reports/report_configurations.h"
#include "documents/reports/report_engine.h"
#include "foundation/time/calendar.h"

enum class [[nodiscard]] ParametersAnswer : int{Ok = 0, Cancelled = 1, NoParameters = 255};

// The date range and printer chosen on the print form.
struct ReportPrintChoice {
    DayNumber start = 0;
    DayNumber end = 0;
    int printer = 0;
};

// "Report data" on a configuration's data element, which OK rewrites from the controls. With choice
// it is the print form (dates and printer returned in it, the data used for this run); without it
// the configuration form (event settings and event printer stored in the data).
ParametersAnswer EditReportParameters(const ReportDefinition& definition, XmlNode& data,
                                      ReportPrintChoice* choice);

// The "Report List" dialog, until the user leaves it.
void ShowReportList();
// Where a report printed from a configuration is recorded (subject "Report", action "Read", the
// title) when the general parameter "GDPRLG" is set; the data-protection log connects it.
void SetReportReadRecorder(std::function<void(const String& title)> recorder);

// Asks for the dates and printer of a direct-button report and prints it.
void RunDirectButtonReport(const DirectButtonReport& report);
