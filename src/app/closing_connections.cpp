#include "app/closing_connections.h"

#include "drivers/dispensers/beverage_dispenser.h"
#include "integrations/epay/epay_senders.h"

#include "cashday/screens/business_day_dialogs.h"
#include "closing/cashiers/cashier_close.h"
#include "closing/day/day_close.h"
#include "closing/reports/cashier_reports.h"
#include "closing/reports/daily_report.h"
#include "closing/reports/report_money.h"
#include "closing/reports/session_reports.h"
#include "closing/screens/cash_report_dialogs.h"
#include "closing/screens/report_list_dialog.h"
#include "closing/sessions/clock_out.h"
#include "data/access/current_employee.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "devices/config/device_config.h"
#include "documents/day/daily_grand_total.h"
#include "documents/delivery/print_delivery.h"
#include "documents/reports/event_reports.h"
#include "documents/reports/report_column.h"
#include "documents/reports/report_run.h"
#include "drivers/api/api_device.h"
#include "drivers/printers/system_printer.h"
#include "foundation/log/gdpr_log.h"
#include "foundation/settings/terminal_identity.h"

namespace {

bool ParamSet(const char* code) { return GetParamInt(code, 0) != 0; }

// The closing report of an employee's session: it charges the offers and the consumption to him.
void ConnectClockOutReports() {
    ClockOutReports reports;
    reports.session_report = [](const SessionReportRequest& request) -> std::optional<double> {
        SessionReportOptions options;
        options.print = ParamSet("GAPUR1");
        options.cancel_details = ParamSet("GAP11");
        options.offer_details = ParamSet("GAP12");
        options.consumption_details = ParamSet("GAP13");
        options.convert = ParamSet("GAP14");
        options.quiet = request.quiet;
        options.closing = true;
        return PrintSessionReport(CurrentBusinessDay(), request.employee, request.clock_in_number, options);
    };
    reports.session_close_reports = [](int employee, int clock_in_number) {
        PrintEventReports(ReportEvent::SessionClose, employee, clock_in_number, 0,
                          [] { return GetSystemPrinter(); });
    };
    reports.beverage_credits = [] { return PrintBeverageCredits(); };
    SetClockOutReports(std::move(reports));
}

void ConnectCashierCloseReports() {
    CashierCloseReports reports;
    reports.cashier_count = [](int cashier, int employee, double transport) {
        PrintCashierCount(cashier, ParamSet("GAPUR2"), employee, transport);
    };
    reports.cashier_report = [](int shift, int cashier) {
        CashierReportOptions options;
        options.partial_totals = ParamSet("GAP21");
        options.documents = ParamSet("GAP22");
        options.convert = ParamSet("GAP24");
        options.closing = true;
        options.hide_details = ParamSet("GAP26");
        PrintCashierReport(CurrentBusinessDay(), shift, cashier, options);
    };
    // The sessions of the closed cashier (since its last opening unless "GAP2T" asks for all of
    // them), or with cashier 0 every session of the shift that ended.
    reports.sessions_report = [](int cashier) {
        DaySessionsOptions options;
        options.cancel_details = ParamSet("GAP11");
        options.offer_details = ParamSet("GAP12");
        options.consumption_details = ParamSet("GAP13");
        options.convert = ParamSet("GAP14");
        options.all_sessions = cashier == 0 || ParamSet("GAP2T");
        options.cashier = cashier;
        PrintDaySessionsReport(CurrentBusinessDay(), options);
    };
    reports.shift_report = [](int shift) {
        ShiftReportOptions options;
        options.distinguish_movements = ParamSet("GAP31");
        options.convert = ParamSet("GAP32");
        options.closing = true;
        PrintShiftReport(CurrentBusinessDay(), shift, options);
    };
    reports.event_reports = [](int event, int shift, int cashier) {
        PrintEventReports(static_cast<ReportEvent>(event), shift, cashier, 0,
                          [] { return GetSystemPrinter(); });
    };
    SetCashierCloseReports(std::move(reports));
}

// The day close prints the daily report with the breakdowns of the close parameters and the
// sessions of every employee of the closed day.
void ConnectDayCloseReports() {
    DayCloseReports reports;
    reports.event_reports = [](DayNumber day) {
        PrintEventReports(ReportEvent::DayEnd, 0, 0, day, [] { return GetSystemPrinter(); });
    };
    reports.daily_report = [](DayNumber day) {
        DailyReportOptions options;
        options.family_level = GetParamInt("GAP41", 0);
        options.area_level = GetParamInt("GAP43", 0);
        options.discounts_detailed = ParamSet("GAP45");
        options.sales_per_hour = ParamSet("PRTHOR");
        options.closing = true;
        PrintDailyReport(day, options);
    };
    reports.sessions_report = [](DayNumber day) {
        DaySessionsOptions options;
        options.cancel_details = ParamSet("GAP11");
        options.offer_details = ParamSet("GAP12");
        options.consumption_details = ParamSet("GAP13");
        options.convert = ParamSet("GAP14");
        options.all_sessions = true;
        PrintDaySessionsReport(day, options);
    };
    reports.beverage_credits = [] { return PrintBeverageCredits(); };
    SetDayCloseReports(std::move(reports));
    // The day's sales total joins the grand total of the numbered days where the country keeps it.
    DayCloseServices services;
    services.daily_total = [](DayNumber day, double total) { SetDailyGrandTotal(day, total); };
    services.card_terminals_close = [] { SendCloseTPADevices(); };
    services.api_event = [](const char* event) { BroadcastApiEvent(event, nullptr); };
    SetDayCloseServices(std::move(services));
    SetNextBusinessDayChooser([] { return ChooseNextBusinessDay(); });
}

// Report definitions print for the printer's width, their money in the money mode of the day.
void ConnectReportRuns() {
    ReportRunLinks links;
    links.printer_columns = [](int printer) {
        const DeviceConfig* config = FindDeviceConfig(PrinterDeviceId(printer));
        return config ? config->GetInt("COLUMNS") : 0;
    };
    links.set_money_mode = [](std::optional<DayNumber> day) {
        if (day)
            SetReportMoneyMode(*day);
        else
            SetReportMoneyMode(ReportMoneyMode::Current);
    };
    SetReportRunLinks(std::move(links));
    SetReportMoneyFormatter([](double amount) { return FormatReportMoney(amount); });
    // A report printed from a configuration is a read of personal data for the audit log.
    SetReportReadRecorder([](const String& title) {
        GdprLog::Instance().Write(GdprSubject::Report, title.View(), GdprAction::Read, CurrentEmployee(),
                                  ThisTerminal.number);
    });
}

}  // namespace

void ConnectClosingReports() {
    ConnectReportRuns();
    SetSessionReportSystemPrinter([] { return GetSystemPrinter(); });
    SetCashReportSystemPrinter([] { return GetSystemPrinter(); });
    ConnectClockOutReports();
    ConnectCashierCloseReports();
    ConnectDayCloseReports();
}
