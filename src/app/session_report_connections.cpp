#include "app/session_report_connections.h"

#include "closing/reports/session_reports.h"
#include "closing/sessions/clock_out.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "drivers/printers/system_printer.h"

void ConnectSessionReports() {
    SetSessionReportSystemPrinter([] { return GetSystemPrinter(); });
    ClockOutReports reports;
    // The closing report of the session: it charges the offers and the consumption to the employee.
    reports.session_report = [](const SessionReportRequest& request) -> std::optional<double> {
        SessionReportOptions options;
        options.print = GetParamInt("GAPUR1", 0) != 0;
        options.cancel_details = GetParamInt("GAP11", 0) != 0;
        options.offer_details = GetParamInt("GAP12", 0) != 0;
        options.consumption_details = GetParamInt("GAP13", 0) != 0;
        options.convert = GetParamInt("GAP14", 0) != 0;
        options.quiet = request.quiet;
        options.closing = true;
        return PrintSessionReport(CurrentBusinessDay(), request.employee, request.clock_in_number, options);
    };
    SetClockOutReports(std::move(reports));
}
