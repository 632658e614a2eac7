#include "sales/payment/payment_steps.h"

#include <utility>

#include "foundation/core/error_types.h"
#include "foundation/messages/message_queue.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"
#include "ui/dialogs/message_boxes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct PaymentStepRow {
    PaymentStepKind kind;
    std::string name;
    PaymentStep step;
    PaymentUndo undo;
};

std::vector<PaymentStepRow>& Rows() {
    static std::vector<PaymentStepRow> rows;
    return rows;
}

}  // namespace

void AddPaymentStep(PaymentStepKind kind, std::string_view name, PaymentStep step, PaymentUndo undo) {
    auto& rows = Rows();
    rows.push_back({kind, std::string(name), std::move(step), std::move(undo)});
    std::stable_sort(rows.begin(), rows.end(), [](const PaymentStepRow& a, const PaymentStepRow& b) {
        return static_cast<int>(a.kind) < static_cast<int>(b.kind);
    });
}

void ClearPaymentSteps() { Rows().clear(); }

namespace {

ClosedSaleNotice& Notice() {
    static ClosedSaleNotice notice;
    return notice;
}

}  // namespace

void SetClosedSaleNotice(ClosedSaleNotice notice) { Notice() = std::move(notice); }

void NotifyClosedSale(const Mesa& document, const PaymentSet& payments) {
    if (Notice()) Notice()(document, payments);
}

PaymentStepResult RunPaymentSteps(Mesa& document, PaymentSet& payments) {
    // Money a device may have taken for this table and that nobody has settled: no payment of the
    // table reaches a device, and none is booked, until it is settled (unless this one repeats it).
    if (const std::optional<String> unsettled = UnsettledPaymentText(document, payments)) {
        if (payments.unattended) {
            QueueError(ErrorType::Devices, unsettled->CStr());
        } else {
            WarningBox(unsettled->CStr());
        }
        return PaymentStepResult::Failed;
    }
    // A step may add or remove rows while it waits; walk a copy so the loop stays valid.
    const std::vector<PaymentStepRow> rows = Rows();
    std::vector<const PaymentStepRow*> passed;
    for (const PaymentStepRow& row : rows) {
        if (!row.step) continue;
        if (row.step(document, payments) == PaymentStepResult::Failed) {
            for (auto it = passed.rbegin(); it != passed.rend(); ++it)
                if ((*it)->undo) (*it)->undo();
            return PaymentStepResult::Failed;
        }
        passed.push_back(&row);
    }
    return PaymentStepResult::Passed;
}
