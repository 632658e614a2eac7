#include "sales/printing/table_register.h"

#include <cstring>

#include "cashday/day/working_days.h"
#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/payment_records.h"
#include "data/params/parameters.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "sales/documents/document_types.h"
#include "sales/lines/request_stamps.h"
#include "sales/ordering/table_groups.h"
#include "sales/payment/payment_set.h"
#include "sales/printing/document_printing.h"
#include "sales/tables/merge_all_lines.h"
#include "sales/tables/mesa.h"

namespace {

constexpr int kManualDocumentsArea = 46;
constexpr int kRecoveredDocumentsArea = 55;
constexpr int kConsumptionOperation = 319;  // an employee's own consumption is booked as such
constexpr int kSubtotalChangeRule = 309;    // changing a table whose subtotal is printed
constexpr int kRequestStampExtra = 301;
constexpr int kOperationSale = 1;
constexpr int kOperationConsumption = 4;
constexpr int kAbsoluteCounter = 2;
constexpr int kFiscalDataOnQuickPayment = 45;  // area parameter

LocalRecord LocalOf(int code) {
    if (const Table* locals = Table::Lookup(LocalRecord::kTableName))
        if (locals->RecordSize() == static_cast<int>(sizeof(LocalRecord)))
            if (std::optional<LocalRecord> local = locals->GetByCode<LocalRecord>(code)) return *local;
    LocalRecord none;
    std::memset(static_cast<void*>(&none), 0, sizeof none);
    return none;
}

// 1 / rate of the local's payment method when it has a rate, else 1.
double PriceFactor(const LocalRecord& local) {
    if (const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName))
        if (methods->RecordSize() == static_cast<int>(sizeof(PaymentMethodRecord)))
            if (std::optional<PaymentMethodRecord> method =
                    methods->GetByCode<PaymentMethodRecord>(local.payment_type))
                if (method->rate > 1e-6) return 1 / method->rate;
    return 1;
}

// Whether the access table forbids changes once the subtotal is printed.
bool SubtotalBlocksChanges() {
    const Table* rights = Table::Lookup(AccessRightRecord::kTableName);
    if (!rights || rights->RecordSize() != static_cast<int>(sizeof(AccessRightRecord))) return false;
    return rights->ExistsWhere({{"access_id", int32_t{kSubtotalChangeRule}}, {"allow", int32_t{0}}});
}

}  // namespace

RequestResult Mesa::Register(OrderLineList& new_lines, int employee, int print_kind, int origin, int persons,
                             int flag) {
    // Products held for taking from other tables belong to this registration alone: a refusal
    // before the lines are added must not leave them for the next one.
    struct DropHeldOnExit {
        int table_number;
        ~DropHeldOnExit() { DropHeldTransfers(table_number); }
    } drop_held{state.table_number};
    if (persons > 0) header.persons = persons;
    const LocalRecord local = LocalOf(state.local_code);

    // An employee's consumption table belongs to its owner, who must be clocked in.
    int owner_level = 0;
    if (employee_consumption) {
        employee = state.table_number - consumption_base;
        if (!EmployeeClockedIn(employee)) return kRegisterOwnerClockedOut;
        new_lines.SetEmployee(employee);
        owner_level = GetEmployeeAccessLevel(employee);
    }
    if (!state.is_open && !MayReuse(local)) return kRegisterNotReusable;

    if (MergeLinesForLocal(state.local_code)) new_lines.MergeEqualLines(0);
    new_lines.Flatten();

    RequestResult automatic =
        new_lines.AddAutomaticProducts(state.is_open ? 0 : 1, employee, *this, state.local_code);
    if (automatic != RequestResult::Ok) return automatic;

    if (!state.is_open) {
        bool certified = (CountryFlags & kCertifiedDocuments) != 0;
        if (certified && !GetAreaParam(state.local_code, kManualDocumentsArea, 0) &&
            !GetAreaParam(state.local_code, kRecoveredDocumentsArea, 0)) {
            if (!ConfirmCashierDate(1, 5) && !ConfirmClockAfterLastDocument()) return kRegisterDatesRefused;
        }
        Open(employee, persons, 0);
    }

    int abs_number = GetCounterNumber(kAbsoluteCounter, 0);
    double factor = PriceFactor(local);
    double total_before = state.is_open ? header.total : 0;

    new_lines.Number(lines.NextSeqNumber(header.process), header.process);
    if (GetParamInt("RGPT", 0)) {
        String stamp = RequestStampText();
        new_lines.ForEachLine(
            [&](OrderLine& line) { (void)line.AddExtra(kRequestStampExtra, 0, stamp.View(), false); });
    }

    int operation = employee_consumption && AccessLevelAllows(owner_level, kConsumptionOperation)
                        ? kOperationConsumption
                        : kOperationSale;
    RequestResult added =
        lines.RegisterPending(new_lines, abs_number, operation, origin, *this, factor, flag != 0);
    RecalcTotal();
    if (lines.IsEmpty()) {
        state.is_open = 0;
        header.client_code = kNoClient;
    }
    if (added != RequestResult::Ok) return added;

    if (SubtotalBlocksChanges()) state.subtotal_printed = 0;

    if (HasLocalOption(local, kLocalBillAfterRequest) &&
        (HasLocalOption(local, kLocalExternalSoftware) || !HasLocalOption2(local, kLocal2Refund)) &&
        LoyaltyStepWithRetry(false)) {
        BillRequest bill;
        bill.employee = employee;
        bill.origin = origin;
        bill.client = header.client_code;
        bill.payment_method = DefaultPaymentMethod();
        bill.change = header.total - total_before;
        bill.terminal = ThisTerminal.number;
        (void)IssueBill(*this, bill);
        state.subtotal_printed = 1;
    }

    lines.PriceTimeProduct();
    RecalcTotal();

    // A local that closes on request takes the sale at once, as a cash sale or a sale ticket.
    if (HasLocalOption(local, kLocalRequestClosesTable) && !no_file) {
        PaymentSet payments;
        payments.employee = employee;
        payments.origin = origin;
        payments.document_type =
            HasLocalOption(local, kLocalEveryPaymentPrintsDocument) ? kDocCashSale : kDocSaleTicket;
        payments.print_kind = print_kind;
        bool refund_local = HasLocalOption2(local, kLocal2Refund);
        bool ask_fiscal = !refund_local && ((GetAreaParam(state.local_code, kFiscalDataOnQuickPayment, 0) &&
                                             payments.document_type == kDocCashSale) ||
                                            (CountryFlags & kCertifiedDocuments));
        (void)CloseDocument(payments, kCashMethod, ask_fiscal);
    }
    return RequestResult::Ok;
}

RequestResult Mesa::RegisterIfClockedIn(OrderLineList& new_lines, int employee, int print_kind, int origin,
                                        int persons, int flag) {
    if (!EmployeeClockedIn(employee)) {
        DropHeldTransfers(state.table_number);
        return RequestResult::EmployeeClockedOut;
    }
    return Register(new_lines, employee, print_kind, origin, persons, flag);
}

const char* RegisterRadioAnswer(RequestResult result) {
    switch (static_cast<int>(result)) {
        case 1:
            return Translate(" This table is     being used\aCOM");
        case 2:
            return Translate(" This table has been used today.\aCOM");
        case 3:
            return Translate("     Unknown         product\aCOM");
        case 4:
            return Translate("  Source table   is being used.\aCOM");
        case 5:
            return Translate("No more productsin source table.\aCOM");
        case 6:
            return Translate("Invalid request (zero quantity)\aCOM");
        case 7:
            return Translate("     Unknown         product\aCOM");
        case 9:
            return Translate("Quantity exceedsthe setup limit.\aCOM");
        case 10:
            return Translate("Request containsexcluded product\aCOM");
        case 11:
            return Translate("Can be used onlyinside promotion\aCOM");
        case 12:
            return Translate(" Maximum table   value exceed.\aCOM");
        case 13:
            return Translate("   Emplyoee is     clocked-out\aCOM");
        default:
            return nullptr;
    }
}
