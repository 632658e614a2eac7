#pragma once
// The steps of the sales screen that come before a request is registered: the purchase document of
// a refund, the tax-exemption check of the whole order, the number of clients, the cash drawer
// wait, and the order that fills a table with every product to measure the screen.
#include <cstdint>
#include <functional>
#include <optional>

#include "data/catalogue/local_records.h"

class Mesa;
class OrderLineList;

// What a refund local asks before its lines are requested: the original document they come from.
struct PurchaseDocumentRequest {
    bool legacy_form = false;  // the closed-sale operations of the registers form choose it
    int table_number = 0;
    bool with_loyalty_card = false;  // the choice may also take a loyalty card
    int kind = 0;                    // 1 recovered documents, 2 manual documents, 0 others
};
// The purchase-document choice: 0 nothing chosen, -2 drop the lines, another negative value stop,
// a positive one go on. The credit-note module connects it; unset, a refund that needs its
// original document stops.
void SetPurchaseDocumentChoice(
    std::function<int(Mesa&, OrderLineList&, const PurchaseDocumentRequest&)> choice);

// The request of the purchase document when the table's local needs one (a refund local that always
// asks, or one under the certified rules whose documents are not handled by external software).
std::optional<PurchaseDocumentRequest> PurchaseDocumentNeeded(const Mesa& table, const LocalRecord& local);

enum class [[nodiscard]] PurchaseDocumentStep : uint8_t{NothingToDo, GoOn, DropLines, Stop};
// Asks the purchase document of lines when the local needs one.
PurchaseDocumentStep AskPurchaseDocument(Mesa& table, OrderLineList& lines);

// Whether some item of lines fails CheckTaxExemption.
bool HasInvalidTaxExemption(const Mesa& table, const OrderLineList& lines);

// The number of clients for a request when it is still unknown (persons below 0): from the loyalty
// service for a new walk-in where the local uses it, else asked when the local or the automatic
// products want it. Returns persons unchanged when nothing is asked.
int RequestPersons(const Mesa& table, const OrderLineList& lines, const LocalRecord& local, int persons);

// Whether the employee may cancel lines of the table: after a printed subtotal only with the right
// to cancel then.
bool MayCancelLines(const Mesa& table, int employee);

// Waits while the cash drawer is open and the employee may not work with it open. false when the
// wait was cancelled (offered only with lines to drop and the right to delete them).
[[nodiscard]] bool WaitForDrawerClosed(int employee, bool has_new_lines);

// The "TESTREQUEST" order: every product of type 0 or 5 that is not a choice menu, once, at its price.
void AddEveryProduct(OrderLineList& lines, const Mesa& table, int employee);
