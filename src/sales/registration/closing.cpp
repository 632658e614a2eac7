// The paying side of a close: the checks, the customer-present steps and the REGISTA_MESA message.
#include <cmath>
#include <cstring>

#include "cashday/common/record_text.h"
#include "cashday/day/working_days.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/translation/translate.h"
#include "net/messages/net_message.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/payment/payment_steps.h"
#include "sales/registration/registration.h"
#include "sales/tables/merge_all_lines.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr double kEpsilon = 1e-6;

std::optional<LocalRecord> FindLocal(int code) {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    return locals ? locals->GetByCode<LocalRecord>(code) : std::nullopt;
}

bool IsRefundTableLocal(int local_code) {
    const auto local = FindLocal(local_code);
    return local && HasLocalOption2(*local, kLocal2Refund) && !HasLocalOption(*local, kLocalExternalSoftware);
}

// The checks that certified documents add to a fiscal close; false after the reason was shown.
bool PassesCertifiedChecks(const Mesa& document, int type) {
    if ((CountryFlags & kCertifiedDocuments) == 0 || !IsFiscalDocumentType(type)) return true;
    if (!ConfirmCashierDate(1, 5)) return false;
    if (document.state.is_open && document.header.total < -kEpsilon) {
        WarningBox(Translate("Document total cannot be negative"));
        return false;
    }
    if (document.lines.IsEmpty()) {
        WarningBox(Translate("Document cannot be empty"));
        return false;
    }
    return ConfirmClockAfterLastDocument();
}

bool TakesMoney(const PaymentSet& payments) {
    for (const PaymentLine& line : payments.Lines())
        if (std::fabs(line.value) > kEpsilon) return true;
    return false;
}

// The master refuses a sale it cannot book; asking first keeps the money from being taken.
bool PassesBookingCheck(const PaymentSet& payments) {
    if (!TakesMoney(payments)) return true;
    const SaleTarget target =
        FindSaleTarget(payments.employee, payments.own_cashier != 0, ThisTerminal.number, true);
    if (target.booking == SaleBooking::Allowed) return true;
    // A refusal of CheckCashierUser has shown its own box.
    if (target.booking != SaleBooking::CashierRefused) WarningBox(SaleBookingText(target.booking).CStr());
    return false;
}

// The single line that replaces the payments when the close names a method.
PaymentSet PaymentsOfMethod(const PaymentSet& given, const Mesa& table, int method) {
    PaymentSet payments = given;
    PaymentLine line;
    line.value = table.state.is_open ? table.header.total : 0;
    line.method = method;
    line.account = table.header.client_code;
    line.SetText(TranslateFormat("Payment table %d\aLEN 18", table.state.table_number).View());
    payments.SetLines({line});
    return payments;
}

std::unique_ptr<Mesa> CopyOf(const Mesa& table) {
    auto copy = std::make_unique<Mesa>(table.state.table_number, table.state.local_code, true);
    copy->CopyFrom(table);
    copy->no_file = 1;
    return copy;
}

bool IsCancellationEntry(const OrderLine& line) {
    return line.main.operation_type == 2 || line.main.operation_type == 3;
}
// A table whose lines are all cancellation entries has nothing left to sell.
bool HasSaleLines(const Mesa& table) {
    bool any = false;
    table.lines.ForEachLine([&](const OrderLine& line) { any = any || !IsCancellationEntry(line); });
    return any;
}

// Moves the cancellation entries of from onto to, so that they are registered with the part.
void MoveCancellationEntries(Mesa& from, Mesa& to) {
    for (int i = 0; i < from.lines.Count();) {
        if (!IsCancellationEntry(from.lines.At(i))) {
            ++i;
            continue;
        }
        to.lines.Append(from.lines.At(i).Clone());
        from.lines.RemoveAt(i);
    }
}

// Puts the lines of a failed element back on the table.
void RestoreLines(Mesa& table, const Mesa& saved) {
    if (table.lines.IsEmpty() && table.pending_lines.IsEmpty()) {
        table.CopyFrom(saved);
        table.no_file = 0;
    } else {
        OrderLineList lines = saved.lines;
        MergeAllLines(table, lines);
        saved.pending_lines.ForEachLine(
            [&](const OrderLine& line) { table.pending_lines.Append(line.Clone()); });
    }
    table.NumberPendingLines();
    table.RecalcTotal();
}

}  // namespace

Mesa::CloseResult Mesa::CloseDocument(const PaymentSet& given, int payment_method, bool ask_fiscal_data,
                                      bool day_close) {
    const int type = given.document_type;
    if (type != kDocNone && IsRefundTableLocal(state.local_code)) {
        WarningBox(Translate("Invalid local. Refund tables cannot be closed"));
        return CloseResult::Refused;
    }
    if (!PassesCertifiedChecks(*this, type)) return CloseResult::Refused;
    PaymentSet payments = given;
    if (payment_method != 0) {
        String reference;
        if (ask_fiscal_data &&
            !AskFiscalData(reference, header.client_code, state.client_tax_number, state.client_name,
                           state.client_address, false, header.client_code != kNoClient))
            return CloseResult::Refused;
        payments = PaymentsOfMethod(given, *this, payment_method);
        std::vector<PaymentLine> lines = payments.Lines();
        lines[0].SetReference(reference.View());
        payments.SetLines(std::move(lines));
    }
    if (!day_close && !PassesBookingCheck(payments)) return CloseResult::Refused;

    std::vector<CloseElement> elements;
    elements.push_back({CopyOf(*this), payments});
    lines.Clear();
    pending_lines.Clear();
    return SendRegistration(elements);
}

Mesa::CloseResult Mesa::ClosePart(Mesa& part, const PaymentSet& given, int payment_method) {
    if (!PassesCertifiedChecks(part, given.document_type)) return CloseResult::Refused;
    PaymentSet payments = payment_method != 0 ? PaymentsOfMethod(given, *this, payment_method) : given;
    if (payment_method != 0) {
        PaymentLine line = payments.Lines()[0];
        line.value = part.state.is_open ? part.header.total : 0;
        payments.SetLines({line});
    }
    if (!PassesBookingCheck(payments)) return CloseResult::Refused;

    std::vector<CloseElement> elements;
    elements.push_back({CopyOf(*this), payments});
    elements.push_back({CopyOf(part), payments});
    return SendRegistration(elements);
}

Mesa::CloseResult Mesa::SendRegistration(std::vector<CloseElement>& elements) {
    if (elements.empty()) return CloseResult::Refused;
    // The end of day ends client terminals; one that is paying finishes and sends the sale first.
    const ShutdownHold hold;
    bool table_empty = !HasSaleLines(*this) && pending_lines.IsEmpty();
    if (elements.size() != 1) {
        // A partial close registers the part alone. When it takes the table's last lines, the
        // table's cancellation entries go with it, so that they are registered with a document.
        if (table_empty) {
            MoveCancellationEntries(*elements[0].mesa, *elements[1].mesa);
            elements[1].mesa->RecalcTotal();
        }
        elements.erase(elements.begin());
    }
    const bool whole = elements.size() == 1;

    std::vector<const CloseElement*> blocks;
    for (CloseElement& element : elements) {
        Mesa& document = *element.mesa;
        if (document.lines.IsEmpty() && !whole) continue;
        auto saved = CopyOf(document);
        bool failed = false;
        if (!document.lines.IsEmpty()) {
            if ((CountryFlags & kCertifiedDocuments) &&
                IsFiscalDocumentType(element.payments.document_type) && document.state.is_open &&
                document.header.total < -kEpsilon) {
                WarningBox(Translate("Document total cannot be negative"));
                failed = true;
            }
            document.NumberPendingLines();
            const int type = element.payments.document_type;
            // The money is taken with the customer present: card terminal, payment service, cash machine.
            if (!failed && (type == kDocCashSale || type == kDocSaleTicket) &&
                RunPaymentSteps(document, element.payments) == PaymentStepResult::Failed)
                failed = true;
        }
        if (failed) {
            RestoreLines(*this, *saved);
            table_empty = false;
            continue;
        }
        if (!document.lines.IsEmpty()) {
            document.header.doc_date = CurrentBusinessDay();
            SetFixedText(document.header.closing_hour, CurrentHourText().View());
            NotifyClosedSale(document, element.payments);
        }
        blocks.push_back(&element);
    }
    if (blocks.empty()) return CloseResult::Refused;

    if (table_empty) ClearDocument();
    std::vector<CloseElement> sent;
    for (const CloseElement* block : blocks) sent.push_back({CopyOf(*block->mesa), block->payments});
    const String message =
        BuildRegistrationMessage(state.table_number, no_file != 0, sent, BuildImage().View());
    NetworkSendMessage(
        kToMaster, {reinterpret_cast<const uint8_t*>(message.Data()), static_cast<size_t>(message.Length())});
    return CloseResult::Sent;
}
