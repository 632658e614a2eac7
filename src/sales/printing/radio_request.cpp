#include "sales/printing/radio_request.h"

#include <vector>

#include "data/access/access_checks.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/payment_records.h"
#include "data/site/site_lookups.h"
#include "foundation/format/money.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "sales/documents/document_types.h"
#include "sales/lines/order_line_list.h"
#include "sales/payment/payment_set.h"
#include "sales/printing/table_register.h"
#include "sales/tables/mesa.h"

namespace {

constexpr int kOpRequest = 311;
constexpr int kOpRequestBlocked = 309;

// The hand-held's order codes as article entries; unknown codes stay invalid entries.
std::vector<OrderLineList::Entry> ArticleEntries(std::span<const RadioEntry> items) {
    std::vector<RadioEntry> mapped(items.begin(), items.end());
    MapRadioOrderCodes(mapped);
    std::vector<OrderLineList::Entry> entries;
    entries.reserve(mapped.size());
    for (const RadioEntry& item : mapped) entries.push_back({item.code, item.quantity});
    return entries;
}

}  // namespace

RadioRequestResult RadioRequest(Mesa& table, const RadioCommand& command, std::span<const RadioEntry> items,
                                int employee, const std::function<void(const char*, bool)>& tell) {
    auto answer = [&](const String& text, bool error) {
        if (tell) tell(text.CStr(), error);
    };
    const int number = table.state.table_number;
    if (!EmployeeMayDo(employee, kOpRequest)) {
        answer(Translate(" Not allowed to   make request\aCOM"), true);
        return RadioRequestResult::Refused;
    }
    if (table.State() == TableState::SubtotalPrinted && !EmployeeMayDo(employee, kOpRequestBlocked)) {
        answer(String::Format(Translate("  Table %3d is      blocked.\aCOM"), number), true);
        return RadioRequestResult::Refused;
    }
    const std::optional<LocalRecord> local = table.Local();
    if (local && HasLocalOption(*local, kLocalDelivery)) {
        answer(Translate("Can't order delivery on remote.\aCOM"), true);
        return RadioRequestResult::Refused;
    }
    if (local && HasLocalOption(*local, kLocalHandheldGuestsOnOpen)) {
        if (table.state.is_open && command.persons > 0) {
            answer(Translate("  Already open\aCOM"), true);
            return RadioRequestResult::Refused;
        }
        if (!table.state.is_open && command.persons <= 0) {
            answer(Translate(" You must input    # persons.\aCOM"), true);
            return RadioRequestResult::Refused;
        }
    }
    if (table.RetryLockWhileShort(0) != TableLockResult::Held) {
        answer(String::Format(Translate("Table %3d is   being used.\aCOM"), number), true);
        return RadioRequestResult::TableInUse;
    }

    std::vector<OrderLineList::Entry> entries = ArticleEntries(items);
    OrderLineList lines;
    const int invalid = lines.BuildFromEntries(entries, employee, table);
    bool sent_close = false;
    if (invalid > 0) {
        answer(String::Format(Translate("%2d invalid arts.on request\aCOM"), invalid), true);
    } else if (!lines.IsEmpty()) {
        const int origin = FindOrigin(OriginKind::Handheld, command.terminal);
        const RequestResult result =
            table.RegisterIfClockedIn(lines, employee, kPrintDocument, origin, command.persons, 1);
        if (result != RequestResult::Ok) {
            const char* text = RegisterRadioAnswer(result);
            answer(text ? String(text) : String(Translate("Request refused.\aCOM")), true);
        } else if (local && HasLocalOption(*local, kLocalRequestClosesTable) && !table.state.is_open) {
            // The local closes the table on every request: the close has been sent.
            sent_close = true;
        } else if (local && local->mloc_fcom) {
            const String total = FormatMoney(table.header.total);
            PaymentSet payments;
            payments.employee = employee;
            payments.origin = origin;
            payments.own_cashier = 1;
            payments.document_type = kDocCashSale;
            payments.print_kind = kPrintDocument;
            sent_close = table.CloseDocument(payments, kCashMethod, false) == Mesa::CloseResult::Sent;
            // The hand-held hears of the bill only once the close went out.
            if (sent_close)
                answer(String::Format(Translate("Bill table %-3d  %16s\aCOM"), number, total.CStr()), false);
            else
                answer(String::Format(Translate("Bill error      %16s\aCOM"), total.CStr()), true);
        }
    }
    // After a sent close the master's registration writes the table's image.
    table.Unlock(!sent_close);
    return RadioRequestResult::Done;
}
