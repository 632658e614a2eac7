/*
 * Converts and checks the cent amounts that cash machines exchange, builds the operator messages
 * about money, and keeps the one running request of a driver. A request enters through Accept,
 * gathers its moved mark and held cents while it runs, and leaves through Finish with an answer or
 * through Drop without one. Taking or ending a request resets that state, so nothing carries over
 * to the next.
 */
#include "cashmachines/base/cash_machine.h"

#include <cstdint>
#include <iterator>
#include <utility>

#include "foundation/format/money.h"
#include "foundation/json/json_value.h"
#include "foundation/translation/translate.h"

namespace {

// Indexed by the CashOperationType value, so the order must match that enum: 9 gives "End Day".
constexpr const char* kOperationNames[] = {
    "Sale",          "Refund",    "Inventory", "Replenish",       "Collect",  "Collect All",
    "Unlock Unit",   "Lock Unit", "Begin Day", "End Day",         "Exchange", "Read Watermark",
    "Set Watermark", "Read Fund", "Set Fund",  "Collect Surplus",
};

}  // namespace

String CashOperationName(int type) {
    if (type < 0 || type >= static_cast<int>(std::size(kOperationNames))) return String(Translate("Unknown"));
    return String(Translate(kOperationNames[type]));
}

// The small addend keeps binary rounding from losing a cent: 0.29 * 100 comes out just under 29
// and would truncate to 28.
int32_t CashCents(double amount) { return static_cast<int32_t>(amount * 100 + 0.000001); }

std::optional<int32_t> ParseCents(std::string_view text, bool allow_negative) {
    bool negative = false;
    if (allow_negative && !text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Ten digits cannot overflow the 64-bit sum, so the range check can wait until after the loop.
    // A lone "-" is empty by now and is refused.
    if (text.empty() || text.size() > 10) return std::nullopt;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(negative ? -value : value);
}

std::optional<int32_t> MemberCents(const JsonValue& object, std::string_view name, bool allow_negative) {
    const std::optional<JsonValue> member = object.GetMember(name);
    if (!member) return std::nullopt;
    if (member->Kind() == JsonKind::String) return ParseCents(member->Text().View(), allow_negative);
    if (member->Kind() != JsonKind::Number || !member->IsInt32()) return std::nullopt;
    const int32_t cents = member->AsInt();
    if (cents < 0 && !allow_negative) return std::nullopt;
    return cents;
}

String UnknownOutcomeText(const char* machine, int32_t asked_cents, std::optional<int32_t> seen_cents) {
    const String asked = FormatMoney(CentsToMoney(asked_cents));
    if (!seen_cents)
        return TranslateFormat(
            "%s gave an answer that cannot be trusted. Check the machine for the %s asked for.", machine,
            asked.CStr());
    return TranslateFormat(
        "%s gave an answer that cannot be trusted. Check the machine for the %s asked for; it last "
        "showed %s taken in.",
        machine, asked.CStr(), FormatMoney(CentsToMoney(*seen_cents)).CStr());
}

String HeldMoneyText(int32_t cents) {
    if (cents <= 0) return String();
    return TranslateFormat("Money inserted and not given back: %s", FormatMoney(CentsToMoney(cents)).CStr());
}

String WithHeldMoney(const String& message, int32_t cents) {
    const String held = HeldMoneyText(cents);
    if (held.IsEmpty()) return message;
    if (message.IsEmpty()) return held;
    String text = message;
    text.AppendChar('|').Append(held);
    return text;
}

bool CashRequestSlot::Accept(CashRequest request) {
    // The running request stays untouched; the new caller has its answer before false is returned,
    // so the driver has nothing left to answer.
    if (request_) {
        if (request.callback)
            request.callback({CashResultCode::Failed, 0, 0, String(Translate(texts_.busy))});
        return false;
    }
    request_ = std::move(request);
    money_moved_ = false;
    held_cents_ = 0;
    return true;
}

bool CashRequestSlot::MayCancel(int32_t operation_id) const { return Matches(operation_id) && !money_moved_; }

void CashRequestSlot::Finish(CashResultCode code, double paid, double change, const String& message) {
    if (!request_) return;
    // Taken out first: the callback may start the next request.
    CashRequest request = std::move(*request_);
    request_.reset();
    // Copied before the reset clears it, since the failure message below still needs it.
    const int32_t held = held_cents_;
    money_moved_ = false;
    held_cents_ = 0;
    CashResult result{code, paid, change, message};
    // Anything but Done reports no amounts; with 500 cents held, a cancel's message gains "|" and
    // the held-money text instead.
    if (code != CashResultCode::Done) {
        result.paid = 0;
        result.change = 0;
        result.message = WithHeldMoney(message, held);
    }
    if (request.callback) request.callback(result);
}

void CashRequestSlot::Drop() {
    request_.reset();
    money_moved_ = false;
    held_cents_ = 0;
}
