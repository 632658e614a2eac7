/*
 * Translates between the setup structures and the rows of the parameter and cashier tables. Each
 * Read function has a Store counterpart that must use the same codes and the same half of the row:
 * switches and choices are read from the integer, amounts and the euro factor from the text.
 * Missing rows aren't errors; they give zero, false or the structure's own default. The caller
 * supplies the table, and nothing is kept between calls.
 */
#include "closing/screens/cashier_setup_values.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/text/fixed_text.h"

namespace {

// All settings handled here lie under number 0 and differ by code alone. The result is empty when
// there is no such row.
std::optional<ParamRecord> General(const Table& params, std::string_view code) {
    return params.Get<ParamRecord>({0, code});
}

// The length is bounded by the field size because a text that fills the field has no terminating
// zero.
String TextOf(const ParamRecord& record) {
    return String(std::string_view(record.dscr, strnlen(record.dscr, sizeof record.dscr)));
}

// The integer, as GetParamInt gives it.
int IntegerOf(const Table& params, std::string_view code) {
    const auto record = General(params, code);
    // A missing row reads as 0, so a switch that was never stored counts as off.
    return record ? record->valor : 0;
}

// Builds the row from zeros rather than from the stored one, so each call must supply both text
// and integer. Code and text are cut to their field lengths first.
void Store(Table& params, std::string_view code, std::string_view text, int integer) {
    ParamRecord record{};
    record.codigo = 0;
    SetFixedText(record.tipo, code.substr(0, kParamCodeLength));
    SetFixedText(record.dscr, text.substr(0, kParamTextLength));
    record.valor = integer;
    (void)params.Put(&record, true);
}

// An integer setting goes into the integer, which its readers take, and the same number into the
// text, so that a reader of the text agrees.
void StoreInteger(Table& params, std::string_view code, int value) {
    // A switch that is on is stored as text "1" and integer 1.
    Store(params, code, String::FromInt(value).View(), value);
}

// Amounts are taken from the text alone, as their integer is stored as 0. A missing row and an
// empty text both give 0.
double AmountOf(const Table& params, std::string_view code) {
    const auto record = General(params, code);
    if (!record) return 0;
    const String text = TextOf(*record);
    return text.IsEmpty() ? 0.0 : text.ToDouble();
}

// Prefix "TROCO" with n = 3 gives "TROCO3"; reading and storing both build their codes here.
String QuickChangeCode(const char* prefix, int n) { return String::Format("%s%d", prefix, n); }

}  // namespace

CashierSetupValues ReadCashierSetup(const Table& params) {
    CashierSetupValues values;
    values.keep_requesting_employee = IntegerOf(params, "TVAPRM") != 0;
    values.no_deletions_after_session_end = IntegerOf(params, "ESTSES") != 0;
    // Without a row the factor keeps the structure's default; a row with an empty text replaces
    // it.
    if (const auto factor = General(params, "FCEURO")) values.euro_factor = TextOf(*factor);
    // The codes count from 1 and the arrays from 0, hence n - 1: "TROCO1" belongs to
    // quick_change[0].
    for (int n = 1; n <= kQuickChangeValues; ++n) {
        values.quick_change[n - 1] = AmountOf(params, QuickChangeCode("TROCO", n).View());
        values.euro_quick_change[n - 1] = AmountOf(params, QuickChangeCode("TRECO", n).View());
    }
    return values;
}

void StoreCashierSetup(Table& params, const CashierSetupValues& values) {
    StoreInteger(params, "ESTSES", values.no_deletions_after_session_end ? 1 : 0);
    StoreInteger(params, "TVAPRM", values.keep_requesting_employee ? 1 : 0);
    // The factor's readers take the text as a floating number.
    Store(params, "FCEURO", values.euro_factor.View(), 0);
    for (int n = 1; n <= kQuickChangeValues; ++n) {
        // Three decimals are kept, so 2.5 is stored as "2.500" and anything finer is rounded.
        Store(params, QuickChangeCode("TROCO", n).View(),
              String::Format("%.3f", values.quick_change[n - 1]).View(), 0);
        Store(params, QuickChangeCode("TRECO", n).View(),
              String::Format("%.3f", values.euro_quick_change[n - 1]).View(), 0);
    }
}

ReportSetupValues ReadReportSetup(const Table& params) {
    ReportSetupValues values;
    values.commissions_to_closing_employee = IntegerOf(params, "CMFEXO") != 0;
    values.commissions_without_vat = IntegerOf(params, "CMSIVA") != 0;
    values.include_open_tables = IntegerOf(params, "APURMA") != 0;
    values.cancellation_to_requesting_employee = IntegerOf(params, "ANULPD") != 0;
    // Out-of-range integers still give a valid choice: 0 or less is the closing employee, 1 the
    // opening one, and 2 or more the requesting one.
    const int by = IntegerOf(params, "ABREFX");
    values.session_total_by = by >= 2   ? SessionTotalBy::RequestingEmployee
                              : by == 1 ? SessionTotalBy::OpeningEmployee
                                        : SessionTotalBy::ClosingEmployee;
    return values;
}

void StoreReportSetup(Table& params, const ReportSetupValues& values) {
    StoreInteger(params, "CMFEXO", values.commissions_to_closing_employee ? 1 : 0);
    StoreInteger(params, "CMSIVA", values.commissions_without_vat ? 1 : 0);
    StoreInteger(params, "APURMA", values.include_open_tables ? 1 : 0);
    StoreInteger(params, "ANULPD", values.cancellation_to_requesting_employee ? 1 : 0);
    // The enumerator's own value is written, so closing, opening and requesting must stay 0, 1 and
    // 2 for ReadReportSetup to return the same choice.
    StoreInteger(params, "ABREFX", static_cast<int>(values.session_total_by));
}

CashierFields ReadCashierFields(const Table& cashiers, int cashier) {
    CashierFields fields;
    const auto record = cashiers.GetByCode<CashierDefRecord>(cashier);
    // An unknown cashier yields the default fields, and the caller isn't told the difference.
    if (!record) return fields;
    fields.name = String(std::string_view(record->dscr, strnlen(record->dscr, sizeof record->dscr)));
    fields.printer = record->impr;
    fields.drawer = record->gaveta;
    fields.automatic_drawer = record->auto_ != 0;
    fields.single_user = record->single_user != 0;
    return fields;
}

void StoreCashierFields(Table& cashiers, int cashier, const CashierFields& fields) {
    CashierDefRecord record{};
    // Starting from the stored row preserves the columns that CashierFields doesn't carry; a new
    // cashier starts from zeros.
    if (const auto stored = cashiers.GetByCode<CashierDefRecord>(cashier)) record = *stored;
    // Set after the copy, because a new row still has code 0 at this point.
    record.codigo = cashier;
    SetFixedText(record.dscr, fields.name.View());
    record.impr = fields.printer;
    record.gaveta = fields.drawer;
    record.auto_ = fields.automatic_drawer ? 1 : 0;
    record.single_user = fields.single_user ? 1 : 0;
    (void)cashiers.Put(&record, true);
}
