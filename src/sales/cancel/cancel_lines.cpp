// Taking ordered lines back from a table: the cancellation entries for registration and the
// kitchen, the lines given back to the tables they were taken from, and the document of it.
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "data/catalogue/document_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/payment_records.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "documents/templates/field_codes.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "net/counters/counters.h"
#include "sales/auxdocs/aux_documents.h"
#include "sales/kitchen/kitchen_routing.h"
#include "sales/lines/merge_options.h"
#include "sales/payment/payment_set.h"
#include "sales/pricing/prices.h"
#include "sales/pricing/recalculation.h"
#include "sales/printing/document_printing.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"

namespace {

constexpr int kOrderedEntry = 0;
constexpr int kCancelledEntry = 2;
constexpr int kCancelledWithWasteEntry = 3;
constexpr int kLoyaltyCardExtra = 305;  // header extra of a table that carries a loyalty card
constexpr size_t kKitchenReasonLength = 127;
// Lines given back merge into any equal line of their table, whoever ordered them and whenever.
constexpr int kGiveBackMerge = kMergeEmployeesDiffer | kMergeSourcesDiffer | kMergeNumbersDiffer |
                               kMergeTimesDiffer | kMergeByWeight | kMergeWithComponents |
                               kMergeComponentTree | kMergePromotionsDiffer;

String CurrentMinuteText() {
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    return String::Format("%02d:%02d", clock.hours, clock.minutes);
}

// The value of one unit of the method in the base currency; 1 for a missing method.
double ExchangeRate(int method) {
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    const auto record = methods ? methods->GetByCode<PaymentMethodRecord>(method) : std::nullopt;
    return record && record->rate >= 1e-6 ? record->rate : 1.0;
}

bool CarriesLoyaltyCard(const Mesa& table) {
    for (const RecordRef& ref : table.header_extra.Records()) {
        const auto record = Table::CopyAs<DocHeaderExtraRecord>(ref.Bytes());
        if (record && record->docextra_code == kLoyaltyCardExtra) return true;
    }
    return false;
}

// The line as it goes back to the table it was taken from: at that table's price, without the
// offer, discount and menu it had here.
std::unique_ptr<OrderLine> GivenBackLine(const OrderLine& line, const Mesa& source) {
    auto copy = line.Clone();
    copy->ApplyOfferFactor(0, 0, 0);
    copy->ForEachItem([&](LineItem& item) {
        SetDiscountFromAmount(item, 0);
        item.promotion = 0;
        item.target_table = 0;
    });
    copy->main.base_price = source.ArticlePrice(copy->main.employee_code, copy->main.product_code);
    copy->is_component = 0;
    copy->ForEachItem([](LineItem& item) { item.UpdatePercentages(); });
    return copy;
}

// Lines that an automatic product took from another table go back there, when that table's lock
// can be had. Every wait (the locks, the document number of a table opened for them) comes before
// the one transaction in which the lines leave this table and arrive there, so that a crash leaves
// them on exactly one of the two.
void GiveBackTakenLines(Mesa& table, const OrderLineList& cancelled, int employee) {
    std::map<int, std::vector<const OrderLine*>> by_source;
    cancelled.ForEachLine([&](const OrderLine& line) {
        const int source = line.main.target_table;
        if (source != 0 && source != table.state.table_number) by_source[source].push_back(&line);
    });
    std::vector<int> locked;
    for (const auto& [number, taken] : by_source) {
        // Looked up again after every wait. A table this terminal already holds is in use: asking
        // again would only wait on ourselves.
        Mesa* source = FindMesa(number);
        if (!source || source->LockHeld() || source->RetryLockWhileShort() != TableLockResult::Held) continue;
        locked.push_back(number);
    }
    if (locked.empty()) return;
    // A table closed since its lines were taken gets a document to take them back into.
    for (const int number : locked)
        if (Mesa* source = FindMesa(number); !source->state.is_open) source->Open(employee, 0, 0);

    BeginTransaction();
    for (const int number : locked) {
        Mesa& source = *FindMesa(number);
        for (const OrderLine* line : by_source[number])
            (void)source.lines.AppendMerging(GivenBackLine(*line, source), kGiveBackMerge);
        source.NumberPendingLines();
        source.RecalcTotal();
        source.Save(true);
    }
    if (!table.no_file) table.Save(true);
    EndTransaction();
    table.AwaitMasterCopy();
    for (const int number : locked) FindMesa(number)->Unlock(false);
}

}  // namespace

int Mesa::CancelLines(const OrderLineList& to_cancel, int employee, int origin, bool with_waste,
                      bool own_cashier, std::string_view reason_text, int reason_code) {
    // The number and the time are taken first: the counter waits, and nothing below may hold a
    // line across a wait.
    // Counter 2 numbers ordered and cancelled lines alike.
    const int number = GetCounterNumber(kSessionCounter, 1);
    const String now = CurrentMinuteText();

    OrderLineList remaining(lines);
    OrderLineList cancelled(to_cancel);
    if (const int missing = remaining.Subtract(cancelled, 0, false, false); missing != 0) return missing;

    const bool keep_ordering_employee = GetParamInt("ANULPD", 0) != 0;
    const int32_t flags = LocalAutoFlags();
    const int32_t flags2 = LocalAutoFlags2();

    lines = std::move(remaining);
    if (cancelled.HasPromotions()) {
        const int level = PriceLevel();
        lines.ForEachLine([&](OrderLine& line) {
            if (line.main.promotion != 0) line.PriceMenuAtLevel(level);
        });
        lines.Recalculate();
    }

    cancelled.PrepareMenusForIssue();
    cancelled.Flatten();
    cancelled.ForEachLine([&](const OrderLine& line) {
        auto ordered = line.Clone();
        ordered->main.operation_type = kOrderedEntry;
        (void)pending_lines.Append(std::move(ordered));
        auto entry = line.Clone();
        entry->main.operation_type = with_waste ? kCancelledWithWasteEntry : kCancelledEntry;
        std::memcpy(entry->main.relation_time, line.main.operation_time, sizeof entry->main.relation_time);
        SetFixedText(entry->main.operation_time, now.View());
        entry->main.abs_number = number;
        if (!keep_ordering_employee) entry->main.employee_code = employee;
        (void)pending_lines.Append(std::move(entry));
    });
    RecalcTotal();
    NumberPendingLines();

    const double rate = ExchangeRate(DefaultPaymentMethod());
    if (!with_waste) GiveBackTakenLines(*this, cancelled, employee);

    String kitchen_reason;
    if (lines_view) {
        kitchen_reason = ReasonText(ReasonKind::Cancellation, reason_text, reason_code);
        if (kitchen_reason.Length() > static_cast<int>(kKitchenReasonLength))
            kitchen_reason = String(kitchen_reason.View().substr(0, kKitchenReasonLength));
    }
    RouteOrderToPrintZones(*this, cancelled, employee, origin,
                           with_waste ? OrderKind::WasteCancellation : OrderKind::Cancellation, 1.0 / rate,
                           false, nullptr, kitchen_reason.IsEmpty() ? nullptr : kitchen_reason.CStr());
    RecalcTotal();
    NumberPendingLines();

    const bool loyalty = CarriesLoyaltyCard(*this);
    if (lines.IsEmpty()) {
        PaymentSet payments;
        payments.employee = employee;
        payments.origin = origin;
        payments.own_cashier = own_cashier ? 1 : 0;
        (void)CloseDocument(payments, 0, false);
    } else if ((flags & kLocalBillAfterCancellation) &&
               ((flags & kLocalExternalSoftware) || !(flags2 & kLocal2Refund))) {
        BillRequest bill;
        bill.employee = employee;
        bill.origin = origin;
        bill.client = header.client_code;
        bill.payment_method = DefaultPaymentMethod();
        bill.terminal = ThisTerminal.number;
        (void)IssueBill(*this, bill);
    }

    RecordAuxDocument(*this, AuxDocType::Cancellation, employee, origin, cancelled, nullptr, reason_text,
                      reason_code);
    if (loyalty) (void)RunLoyaltyStep(*this, LoyaltyMode::Cancellation, (flags2 & kLocal2Refund) != 0);
    return 0;
}
