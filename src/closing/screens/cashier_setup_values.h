#pragma once
// The settings that the cashier setup and its report page edit, read from and written to a
// parameter or cashier table (in the setup, the working copies of a table edit) in the form their
// readers take: a check box or a choice is the record's integer, which GetParamInt reads, with the
// same number as its text; the Euro factor is the text as typed; a quick-change amount the text
// "%.3f". Every record written is a general one (terminal 0), marked changed.
#include <array>

#include "foundation/text/string.h"

class Table;

inline constexpr int kQuickChangeValues = 8;
inline constexpr const char* kDefaultEuroFactor = "200.482";

struct CashierSetupValues {
    bool keep_requesting_employee = false;        // "TVAPRM": a table transfer keeps the lines' employee
    bool no_deletions_after_session_end = false;  // "ESTSES"
    String euro_factor = kDefaultEuroFactor;      // "FCEURO"
    std::array<double, kQuickChangeValues> quick_change{};       // "TROCO1".."TROCO8", first currency
    std::array<double, kQuickChangeValues> euro_quick_change{};  // "TRECO1".."TRECO8"
};
CashierSetupValues ReadCashierSetup(const Table& params);
void StoreCashierSetup(Table& params, const CashierSetupValues& values);

// Whom the session totals count a document for ("ABREFX"); the lines' own employee from 2 up.
enum class SessionTotalBy : int { ClosingEmployee = 0, OpeningEmployee = 1, RequestingEmployee = 2 };

struct ReportSetupValues {
    bool commissions_to_closing_employee = false;                       // "CMFEXO"
    bool commissions_without_vat = false;                               // "CMSIVA"
    bool include_open_tables = false;                                   // "APURMA"
    bool cancellation_to_requesting_employee = false;                   // "ANULPD"
    SessionTotalBy session_total_by = SessionTotalBy::ClosingEmployee;  // "ABREFX"
};
ReportSetupValues ReadReportSetup(const Table& params);
void StoreReportSetup(Table& params, const ReportSetupValues& values);

inline constexpr int kNoCashierPrinter = -1;
inline constexpr int kNoCashierDrawer = 0;

// What the setup shows of one cashier (table orvtcaix).
struct CashierFields {
    String name;  // cut to the record's 19 characters
    int printer = kNoCashierPrinter;
    int drawer = kNoCashierDrawer;
    bool automatic_drawer = false;
    bool single_user = false;
};
// The cashier's fields, or the empty fields of a new one when the table has no such cashier.
CashierFields ReadCashierFields(const Table& cashiers, int cashier);
// Inserts the cashier, or replaces the fields the setup shows and leaves its state (open, shift,
// counts) as it stands.
void StoreCashierFields(Table& cashiers, int cashier, const CashierFields& fields);
