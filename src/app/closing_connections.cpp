#include "app/closing_connections.h"

#include "closing/cashiers/cashier_close.h"
#include "closing/reports/cashier_reports.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"

namespace {

bool ParamSet(const char* code) { return GetParamInt(code, 0) != 0; }

}  // namespace

void ConnectClosingReports() {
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
    reports.shift_report = [](int shift) {
        ShiftReportOptions options;
        options.distinguish_movements = ParamSet("GAP31");
        options.convert = ParamSet("GAP32");
        options.closing = true;
        PrintShiftReport(CurrentBusinessDay(), shift, options);
    };
    SetCashierCloseReports(std::move(reports));
}
