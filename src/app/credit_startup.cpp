#include "app/credit_startup.h"

#include "sales/credit/closed_document_change.h"
#include "sales/credit/credit_note_dialog.h"
#include "sales/lines/order_line_list.h"
#include "sales/registers/register_actions.h"
#include "sales/screens/sales_request_steps.h"

namespace {

constexpr int kStopRequest = -1;
constexpr int kDropLines = -2;

}  // namespace

void ConnectCreditNotes() {
    SetPurchaseDocumentChoice([](Mesa&, OrderLineList& lines, const PurchaseDocumentRequest& request) {
        // The registers' own form of choosing is not offered: such a refund is not registered.
        if (request.legacy_form) return kStopRequest;
        const int result = SelectPurchaseDocument(&lines, request.with_loyalty_card ? 1 : 0,
                                                  static_cast<CreditKind>(request.kind));
        // The credit note has taken the refund's lines: they are not ordered again on the refund table,
        // whose document cannot be closed. A refund whose credit note was not made keeps its lines.
        return result == kCredited ? kDropLines : kStopRequest;
    });
    SetCreditNoteAction([](Mesa& mesa, DayDocuments& day, int employee) {
        (void)CreditNoteDialog(mesa, day, employee, nullptr, 0, CreditKind::Ordinary, false);
    });
    SetProcessDetailAction([](int process, DayDocuments& day, bool live, int employee) {
        ProcessDetailDialog(process, day, live, employee);
    });
}
