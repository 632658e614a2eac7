#include "sales/payment/payment_steps.h"

#include <utility>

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
