/*
 * Routes a purchase answer that no running purchase claims. Await stores one callback and the
 * record's amount and starts a timer; Take or EndIfOverdue then goes through End, which clears
 * that state. When nothing is awaited, Take falls back to the device's current record and then to
 * an error message.
 */
#include "payments/terminal/leftover_answer.h"

#include <optional>
#include <string>
#include <utility>

#include "foundation/core/error_types.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "sales/payment/device_money_recovery.h"

namespace {
// How long after a restart an answer left on the line still settles the record asked about.
constexpr int kLeftoverAnswerMs = 15000;
}  // namespace

void LeftoverAnswer::Await(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    settled_ = std::move(settled);
    amount_ = record.amount;
    time_.Start(kLeftoverAnswerMs);
}

bool LeftoverAnswer::EndIfOverdue() {
    if (!settled_ || !time_.HasPassed()) return false;
    End({});
    return true;
}

void LeftoverAnswer::End(const DeviceMoneyOutcome& outcome) {
    // The callback is moved to a local and the member cleared before the call, so IsAwaiting is
    // already false when it runs, and an Await made from inside it is not wiped afterwards.
    DeviceMoneySettled settled = std::move(settled_);
    settled_ = nullptr;
    time_.Stop();
    settled(outcome);
}

void LeftoverAnswer::Take(uint32_t device, DeviceMoneyOutcome outcome, std::string_view driver,
                          std::string_view result) {
    const bool approved = outcome.answer == DeviceMoneyOutcome::Answer::Approved;
    if (settled_) {
        // The answer carries no amount, so an approval counts as the full amount kept by Await and
        // a refusal as 0.
        outcome.taken = approved ? amount_ : 0;
        End(outcome);
        return;
    }
    if (const std::optional<DeviceMoneyRecord> record = CurrentDeviceMoney(device);
        record && record->kind == DeviceMoneyKind::CardPayment) {
        outcome.taken = approved ? record->amount : 0;
        SettleDeviceMoney(record->number, outcome);
        return;
    }
    // The answer names no amount: the operator checks the terminal's last operation.
    const String text = TranslateFormat(
        "The card terminal answered a purchase that no payment awaits: %s, amount not given (%s)\aTPA",
        approved ? Translate("approved\aTPA") : Translate("refused\aTPA"), std::string(result).c_str());
    Log(LogCategory::Device, 1, "%s: %s", std::string(driver).c_str(), text.CStr());
    QueueError(ErrorType::Hardware, text.CStr());
}
