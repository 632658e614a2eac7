/*
 * Settles the questions that come before the new lines of an order are registered on a table.
 * PurchaseDocumentNeeded decides from the local's settings whether a refund must name its original
 * document; AskPurchaseDocument hands that request to the function installed through
 * SetPurchaseDocumentChoice and turns its number into a step for the caller. The other functions
 * answer one question apiece from the table, the local's settings and the employee's rights. The
 * installed choice is the one piece of state kept here between calls.
 */
#include "sales/screens/sales_request_steps.h"

#include <utility>

#include "data/access/access_checks.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/product_records.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "devices/drawers/drawer_status.h"
#include "foundation/translation/translate.h"
#include "sales/lines/order_line.h"
#include "sales/lines/order_line_list.h"
#include "sales/menus/menu_model.h"
#include "sales/screens/sales_screen_parts.h"
#include "sales/tables/mesa.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/window.h"

namespace {

enum AreaOption : int {
    kAreaWithoutLoyaltyCard = 37,  // set: the purchase document is chosen without a loyalty card
    kAreaRecoveredDocuments = 55,
    kAreaManualDocuments = 46,
    kAreaAlwaysAskPurchaseDocument = 47,
    kAreaLoyaltyPersons = 48,
    kAreaLegacyRegisters = 65,
};
// The same number as kAreaWithoutLoyaltyCard: one setting drives both the persons question and the
// loyalty card of a refund, so a change to it reaches both.
constexpr int kLoyaltyArea = 37;  // the loyalty service is used at the local

constexpr int kOpCancelAfterSubtotal = 313;
constexpr int kOpDelete = 308;
constexpr int kOpDrawerOpen = 321;

// A static inside the function is built on first use, so the choice can be installed even while
// the program's other static objects are still being set up.
std::function<int(Mesa&, OrderLineList&, const PurchaseDocumentRequest&)>& PurchaseDocumentChoice() {
    static std::function<int(Mesa&, OrderLineList&, const PurchaseDocumentRequest&)> choice;
    return choice;
}

bool Area(int local, int number) { return GetAreaParam(local, number, 0) != 0; }

}  // namespace

void SetPurchaseDocumentChoice(
    std::function<int(Mesa&, OrderLineList&, const PurchaseDocumentRequest&)> choice) {
    PurchaseDocumentChoice() = std::move(choice);
}

std::optional<PurchaseDocumentRequest> PurchaseDocumentNeeded(const Mesa& table, const LocalRecord& local) {
    if (!HasLocalOption2(local, kLocal2Refund)) return std::nullopt;
    const int code = table.state.local_code;
    const bool certified = Mesa::CertifiedInForce() && !HasLocalOption(local, kLocalExternalSoftware);
    // Either reason is enough. External software takes away the certified reason but not the area
    // setting.
    if (!Area(code, kAreaAlwaysAskPurchaseDocument) && !certified) return std::nullopt;
    PurchaseDocumentRequest request;
    request.legacy_form = Area(code, kAreaLegacyRegisters);
    request.table_number = table.state.table_number;
    request.with_loyalty_card = !Area(code, kAreaWithoutLoyaltyCard);
    // Recovered documents win where both areas are set.
    request.kind = Area(code, kAreaRecoveredDocuments) ? 1 : Area(code, kAreaManualDocuments) ? 2 : 0;
    return request;
}

PurchaseDocumentStep AskPurchaseDocument(Mesa& table, OrderLineList& lines) {
    const std::optional<LocalRecord> local = table.Local();
    const std::optional<PurchaseDocumentRequest> request =
        local ? PurchaseDocumentNeeded(table, *local) : std::nullopt;
    if (!request) return PurchaseDocumentStep::NothingToDo;
    // A refund is never registered without the document it returns.
    if (!PurchaseDocumentChoice()) return PurchaseDocumentStep::Stop;
    const int result = PurchaseDocumentChoice()(table, lines, *request);
    if (result == 0) return PurchaseDocumentStep::NothingToDo;
    // Tested before the sign, since -2 is negative too and would otherwise stop the request
    // instead of dropping the lines.
    if (result == -2) return PurchaseDocumentStep::DropLines;
    return result > 0 ? PurchaseDocumentStep::GoOn : PurchaseDocumentStep::Stop;
}

bool HasInvalidTaxExemption(const Mesa& table, const OrderLineList& lines) {
    bool invalid = false;
    lines.ForEachItem([&](const LineItem& item) {
        // The walk goes through the whole order, but after the first failure the flag skips the
        // remaining checks.
        if (!invalid && !CheckTaxExemption(&table, item.product_code)) invalid = true;
    });
    return invalid;
}

int RequestPersons(const Mesa& table, const OrderLineList& lines, const LocalRecord& local, int persons) {
    if (persons >= 0) return persons;
    // The loyalty service is asked just for a table without lines; later requests go on to the
    // plain question below.
    if (table.lines.IsEmpty() && Area(local.code, kLoyaltyArea) && Area(local.code, kAreaLoyaltyPersons)) {
        const int given = table.AskLoyaltyPersons();
        if (given >= 0) return given;
        // kNoLoyaltyPersons is a negative answer without a fault, so it gives no warning. Both
        // kinds of negative answer end in asking by hand.
        if (given != kNoLoyaltyPersons) WarningBox(Translate("Error connecting to loyalty server"));
        return InputNumberDialog(Translate("# Clients"), 3);
    }
    if (WantsClientCount(table, lines)) return InputNumberDialog(Translate("# Clients"), 3);
    return persons;
}

bool MayCancelLines(const Mesa& table, int employee) {
    return table.State() != TableState::SubtotalPrinted ||
           AccessLevelAllows(GetEmployeeAccessLevel(employee), kOpCancelAfterSubtotal);
}

bool WaitForDrawerClosed(int employee, bool has_new_lines) {
    // An employee with the drawer right goes on at once, even with the drawer open.
    if (DrawerOpenFlag == 0 || EmployeeMayDo(employee, kOpDrawerOpen)) return true;
    enum Code : int { kCancel = 2 };
    const bool may_cancel = has_new_lines && EmployeeMayDo(employee, kOpDelete);
    // The taller window makes room for the Cancel button, which takes rows 5 to 10.
    Window window(17, 18, 40, may_cancel ? 12 : 5, Translate("Open Drawer"));
    Label text(&window, 1, 1, Translate("Please close the drawer to continue"), 0, -1, 0, 0);
    Button cancel(&window, 29, 5, 10, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0);
    if (!may_cancel) cancel.Hide();
    // The drawer's state report wakes the wait.
    while (DrawerOpenFlag != 0) {
        // The button exists even when hidden, so the right is tested again here before the wait is
        // given up.
        if (Window::DoEvents(&window, 0, 0, 0) == kCancel && may_cancel) return false;
    }
    return true;
}

void AddEveryProduct(OrderLineList& lines, const Mesa& table, int employee) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    if (!products) return;
    for (int i = 0; i < products->Count(); ++i) {
        const std::optional<ProductRecord> product = products->GetAt<ProductRecord>(i);
        // A choice menu needs its dishes picked in a dialog, which this unattended loop cannot
        // offer.
        if (!product || (product->product_type != 0 && product->product_type != 5) ||
            IsChoiceMenu(product->code))
            continue;
        (void)lines.AddArticle(product->code, 1, table.ArticlePrice(employee, product->code), employee,
                               nullptr, false, nullptr);
    }
}
