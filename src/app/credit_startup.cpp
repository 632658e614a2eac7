#include "app/credit_startup.h"

#include "sales/credit/closed_document_change.h"
#include "sales/credit/credit_note_dialog.h"
#include "sales/lines/order_line_list.h"
#include "sales/registers/register_actions.h"
#include "sales/screens/sales_request_steps.h"

namespace {

constexpr int kStopRequest = -1;

}  // namespace

void ConnectCreditNotes() {
    SetPurchaseDocumentChoice([](Mesa&, OrderLineList& lines, const PurchaseDocumentRequest& request) {
        // The registers' own form of choosing is not offered: such a refund is not registered.
        if (request.legacy_form) return kStopRequest;
        const int result = SelectPurchaseDocument(&lines, request.with_loyalty_card ? 1 : 0,
                                                  static_cast<CreditKind>(request.kind));
        // A refund whose credit note was not made is not registered as if it had been.
        return result == kCredited ? result : kStopRequest;
    });
    SetCreditNoteAction([](Mesa& mesa, DayDocuments& day, int employee) {
        (void)CreditNoteDialog(mesa, day, employee, nullptr, 0, CreditKind::Ordinary, false);
    });
    SetProcessDetailAction([](int process, DayDocuments& day, bool live, int employee) {
        ProcessDetailDialog(process, day, live, employee);
    });
}
