// Paying a table: the checks before the payment dialog, the hand-over to the split and partial
// payments, and the close that sends the document to the master.
#include <cmath>

#include "cashday/cashiers/cashiers.h"
#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "sales/paying/payment_dialogs.h"
#include "sales/payment/payment_rules.h"
#include "sales/tables/mesa.h"
#include "ui/dialogs/message_boxes.h"

namespace {

// Keeps rounding noise from counting as an overpayment: 20.0000001 paid on a total of 20 adds no
// line for change.
constexpr double kEpsilon = 1e-6;

enum PayOperation : int {
    kPartialPayment = 328,
};

enum AreaOption : int {
    kAreaQuickPayFiscalData = 45,
};

enum DocumentTypeCode : int {
    kPrintedDocument = 1,
    kDocumentWithoutPrint = 3,
    kEmployeeConsumption = 4,
};

enum PrintKind : int { kNoPrint = 0, kPrinted = 1 };

constexpr int kAutomaticOnPayment = 2;
constexpr int kConsumptionWaitRounds = 500;

// A missing table and an unknown local both give nullopt, which QuickPay treats as a local with
// neither option set.
std::optional<LocalRecord> FindLocal(int local) {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    return locals ? locals->GetByCode<LocalRecord>(local) : std::nullopt;
}

int ThisOrigin() { return FindOrigin(OriginKind::Terminal, ThisTerminal.number); }

// Sales take money with the customer present; other documents show no change.
bool IsSale(const PaymentSet& set) {
    return set.document_type == kPrintedDocument || set.document_type == kDocumentWithoutPrint;
}

// Shared between the listener, a plain function that carries no context, and the wait in
// CloseEmployeeConsumption, which clears it before sending the document.
bool consumption_registered = false;
void NoteConsumptionRegistered() { consumption_registered = true; }

}  // namespace

// The lock argument decides who frees the table. Take locks it here and frees it at the end,
// Release frees a lock the caller already held, and Keep leaves the caller's lock in place on
// every path. The checks before the lock is taken go through refuse, which unlocks for Release
// alone, because under Take there is nothing to free yet.
PayOutcome Mesa::Pay(const EmployeeRecord& employee, PayLock lock) {
    PayOutcome outcome;
    // A caller that handed the lock over gets it released whatever the answer.
    auto refuse = [&](PayResult result, bool write) {
        if (lock == PayLock::Release) Unlock(write);
        outcome.result = result;
        return outcome;
    };
    if (!state.is_open) {
        (void)ErrorBox(ErrorType::Access, Translate("Table is closed."));
        return refuse(PayResult::Refused, false);
    }
    if (!EmployeeClockedIn(employee.code)) {
        (void)ErrorBox(ErrorType::Internal, Translate("Employee has not clocked-in."));
        return refuse(PayResult::Refused, true);
    }
    if (CheckCashierUser(employee.code, CashierForSale(employee.code, ThisTerminal.number), true) !=
        CashierUse::Allowed)
        return refuse(PayResult::CashierRefused, true);
    if (lock == PayLock::Take && RetryLockWhileShort(1) != TableLockResult::Held) {
        (void)ErrorBox(ErrorType::Share, Translate("Table being used by another terminal."));
        return outcome;
    }
    // From here on Take and Release end alike, since the table is locked in both cases, so the
    // paths below test this instead of calling refuse.
    const bool release = lock != PayLock::Keep;
    // Taking the lock applies what other terminals did meanwhile: the table may have been paid
    // there, so it is tested again under the lock.
    if (!state.is_open) {
        if (release) Unlock(false);
        (void)ErrorBox(ErrorType::Access, Translate("Table is closed."));
        return outcome;
    }

    // These products are registered before the payment dialog opens, so that they are on the table
    // when the customer pays.
    OrderLineList automatic;
    if (automatic.AddAutomaticProducts(kAutomaticOnPayment, employee.code, *this, state.local_code) ==
            RequestResult::Ok &&
        !automatic.IsEmpty()) {
        (void)Register(automatic, employee.code, kNoPrint, ThisOrigin(), 0, 1);
        RefreshViews();
    }

    // Read once and handed to both the payment dialog and the split dialog, so the two work from
    // the same pending payments.
    const std::vector<CelupayTransaction> wallet = PendingWalletPayments(header.process);
    PaymentSet set;
    const bool partial_barred = !AccessLevelAllows(GetEmployeeAccessLevel(employee.code), kPartialPayment);
    PayResult result = PayResult::NotPaid;
    switch (PaymentDialog(*this, employee, set, wallet, partial_barred)) {
        case PaymentDialogResult::Paid:
            result = PayResult::Paid;
            break;
        case PaymentDialogResult::Cancelled:
            result = PayResult::NotPaid;
            break;
        case PaymentDialogResult::PartialAsked:
            (void)RunPartialPayment(*this, employee);
            result = PayResult::PartlyPaid;
            break;
        case PaymentDialogResult::SplitAsked:
            switch (SplitPaymentDialog(*this, employee, set, &wallet, false)) {
                case SplitPaymentResult::Paid:
                    result = PayResult::Paid;
                    break;
                case SplitPaymentResult::Cancelled:
                    result = PayResult::NotPaid;
                    break;
                case SplitPaymentResult::PartialAsked:
                    result = RunPartialPayment(*this, employee) ? PayResult::PartlyPaid : PayResult::NotPaid;
                    break;
            }
            break;
    }

    if (result == PayResult::Paid) {
        // Read before the close, so the change window shows the amount that was due whatever the
        // close does to the header.
        const double due = header.total;
        if (CloseDocument(set, 0, false) == CloseResult::Sent) {
            // The master's registration writes the table's new image.
            if (release) Unlock(false);
            outcome.change = set.change;
            // The summary waits for Escape, so it comes once the sale is on its way to the master.
            if (IsSale(set)) ShowChangeWindow(due, set);
        } else {
            // Nothing was sent, so no registration will write the table's image. Unlock is told to
            // write, and the answer falls back to NotPaid although the dialog said Paid.
            if (release) Unlock(true);
            result = PayResult::NotPaid;
        }
    } else if (release) {
        // Also reached after a cancelled dialog, when the table may have gained the automatic
        // products registered above.
        Unlock(true);
    }
    outcome.result = result;
    return outcome;
}

// Closes the table with one payment method and no payment dialog. It answers false when the table
// is closed, when the fiscal data are not given, or when the document is not sent; the first two
// leave before any close is tried.
bool Mesa::QuickPay(int employee, int origin, double amount_paid, int method) {
    if (!state.is_open) return false;
    const std::optional<LocalRecord> local = FindLocal(state.local_code);
    const double total = header.total;
    PaymentSet set;
    set.document_type = kDocumentWithoutPrint;
    set.print_kind = kNoPrint;
    // Either condition is enough to turn the default, a document without print, into a printed
    // one. The choice has to come before the fiscal data step, which applies to printed documents
    // alone.
    if ((local && HasLocalOption(*local, kLocalEveryPaymentPrintsDocument)) ||
        ExceedsMinimumInvoice(total, state.local_code)) {
        set.document_type = kPrintedDocument;
        set.print_kind = kPrinted;
    }
    String reference;
    if (GetAreaParam(state.local_code, kAreaQuickPayFiscalData, 0) != 0 && set.print_kind == kPrinted &&
        !(local && HasLocalOption2(*local, kLocal2Refund))) {
        int client = 0;
        if (header.client_code != kNoClient) {
            // The header's client code is passed on only if the client is found in the table;
            // otherwise the request starts with 0.
            const Table* clients = Table::Lookup(ClientRecord::kTableName);
            if (clients && clients->FindByCode(header.client_code)) client = header.client_code;
        }
        if (!AskFiscalData(reference, client, "", "", "", true, false)) return false;
    }
    double change = RoundMoney(amount_paid - total);
    // An amount below the total gives no negative change: 15 on a total of 20 is -5 here and
    // becomes 0.
    if (change < 0) change = 0;
    set.employee = employee;
    set.origin = origin;
    set.own_cashier = 0;
    set.change = change;
    PaymentLine line;
    line.value = total;
    line.method = method;
    line.account = header.client_code;
    line.SetText(String::Format(Translate("Payment table %d\aLEN 18"), state.table_number).View());
    line.SetReference(reference.View());
    std::vector<PaymentLine> lines{line};
    // With CGWD set, the money received and the change are recorded apart. For 20.00 on a total of
    // 17.30 the lines are 20.00 in the chosen method and -2.70 in cash, which still add up to
    // 17.30. Otherwise a single line of 17.30 is kept.
    if (GetParamInt("CGWD", 0) != 0 && amount_paid > total + kEpsilon) {
        lines[0].value = RoundMoney(amount_paid);
        PaymentLine back = line;
        back.value = -change;
        back.method = kCashMethod;
        lines.push_back(back);
    }
    set.SetLines(std::move(lines));
    if (CloseDocument(set, 0, false) != CloseResult::Sent) return false;
    ShowChangeWindow(total, set);
    return true;
}

// Applies only to the employee's own consumption table, whose number is the base plus the employee
// code: with a base of 9000, employee 12 has table 9012. After sending, it waits a limited time
// for the registration to show up.
Mesa::ConsumptionClose Mesa::CloseEmployeeConsumption(int employee, bool own_cashier) {
    if (!employee_consumption || state.table_number != consumption_base + employee || lines.IsEmpty())
        return ConsumptionClose::NothingToClose;
    if (RetryLockWhileShort(0) != TableLockResult::Held) return ConsumptionClose::TableInUse;

    Table* details = Table::Lookup(DocDetailRecord::kTableName);
    // Listening starts and the flag is cleared before the close, so a registration that arrives
    // while the document is being sent is not missed.
    if (details) details->AddListener(&NoteConsumptionRegistered);
    consumption_registered = false;

    PaymentSet set;
    set.employee = employee;
    // The origin of handheld 1 is preferred; 0 means there is none, and this terminal's origin is
    // used.
    const int handheld_origin = FindOrigin(OriginKind::Handheld, 1);
    set.origin = handheld_origin != 0 ? handheld_origin : ThisOrigin();
    set.own_cashier = own_cashier ? 1 : 0;
    set.document_type = kEmployeeConsumption;
    set.print_kind = kNoPrint;
    const bool sent = CloseDocument(set, 0, false) == CloseResult::Sent;
    // After a sent close the master's registration writes the image; a refused close keeps the lines.
    Unlock(!sent);

    // The scheduler has to run for the registration to be noticed here. The wait ends at the flag
    // or after 500 rounds, and is skipped when nothing was sent. Running out of rounds still
    // answers Closed, because the result depends on the sending alone.
    for (int round = 0; sent && !consumption_registered && round < kConsumptionWaitRounds; ++round)
        RunScheduler(0, false, Restriction::WhenNested, "WaitConsumptionUpdate");
    // Reached whether or not the close was sent. A return added between AddListener and this line
    // would leave the listener registered.
    if (details) details->RemoveListener(&NoteConsumptionRegistered);
    return sent ? ConsumptionClose::Closed : ConsumptionClose::NotSent;
}
