// Where a sale is booked: the clock-in record, the terminal's fixed cashier and the purse.
#include "cashday/cashiers/cashiers.h"
#include "data/catalogue/cash_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/translation/translate.h"
#include "sales/registration/registration.h"

namespace {

// A session table that cannot be found and an employee without a record both give nullopt, which
// FindSaleTarget treats as not clocked in.
std::optional<CurSessionRecord> FindSession(int employee) {
    const Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
    return sessions ? sessions->GetByCode<CurSessionRecord>(employee) : std::nullopt;
}

// A cashier without a record counts as closed, as does any aberta value other than 1.
bool CashierIsOpen(int cashier) {
    const auto record = FindCashier(cashier);
    return record && record->aberta == 1;
}

}  // namespace

SaleTarget FindSaleTarget(int employee, bool own_cashier, int terminal, bool check_user) {
    SaleTarget target;
    const auto session = FindSession(employee);
    if (!session || session->numero == 0) return target;
    const int fixed = own_cashier ? 0 : GetTerminalParamInt("CXFIXA", 0, terminal);
    // A closed fixed cashier does not refuse the sale: with CXFIXA 5 closed and caixa 2 in the
    // clock-in record, the sale goes to cashier 2. The purse is read just in that fallback, so a
    // sale on the fixed cashier has purse false.
    if (fixed != 0 && CashierIsOpen(fixed)) {
        target.cashier = fixed;
        target.fixed_cashier = true;
    } else {
        target.cashier = session->caixa;
        target.purse = session->bolsa != 0;
    }
    if (!CashierIsOpen(target.cashier)) {
        target.booking = SaleBooking::CashierClosed;
        return target;
    }
    // Comes last because CheckCashierUser may open a box of its own, which a sale already refused
    // for a closed cashier must not do.
    if (check_user && !target.purse &&
        CheckCashierUser(employee, target.cashier, true) == CashierUse::Refused) {
        target.booking = SaleBooking::CashierRefused;
        return target;
    }
    target.booking = SaleBooking::Allowed;
    return target;
}

String SaleBookingText(SaleBooking booking) {
    switch (booking) {
        case SaleBooking::NotClockedIn:
            return Translate("Employee has not clocked-in.");
        case SaleBooking::CashierClosed:
            return Translate("Employee has clocked-in on a closed cashier.");
        case SaleBooking::CashierRefused:  // CheckCashierUser names the opener in its own box
        case SaleBooking::Allowed:
            break;
    }
    return {};
}
