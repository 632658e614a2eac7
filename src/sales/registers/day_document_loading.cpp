/*
 * Rebuilds a closed document from the day's tables into a Mesa, so that it can be shown and
 * printed like the order of a table. LoadDocument empties the Mesa, takes the header, lets
 * LoadLines group the detail records into order lines, and reads the payments, which NamePayment
 * completes from the cashier movements. The header must go in before the lines, since its canceled
 * field decides which records count. The lookups at the end find those movements by process, or by
 * document number when that gives nothing.
 */
#include "sales/registers/day_document_loading.h"

#include <cstring>
#include <memory>
#include <utility>

#include "data/catalogue/product_records.h"
#include "documents/day/day_documents.h"
#include "sales/documents/document_lookups.h"
#include "sales/menus/menu_model.h"
#include "sales/registers/record_ranges.h"
#include "sales/tables/mesa.h"

namespace {

template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    // A full field has no terminating zero, so the search stops at the size of the array. The view
    // points into the record and is valid only as long as the record is.
    return std::string_view(field, strnlen(field, N));
}

constexpr int kSold = 1;
constexpr int kCancelled = 2;
constexpr int kServiceProduct = 4;
constexpr int kMenuHeadRequest = -1000;

std::optional<ProductRecord> Article(int code) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    return products ? products->GetByCode<ProductRecord>(code) : std::nullopt;
}

// LineItem begins with the fields of DocDetailRecord, and the copy relies on it: a field added to
// one must be added at the same offset in the other. The assertion guards the size alone. The info
// key is set after the copy because it comes from the copied fields.
LineItem ItemOf(const DocDetailRecord& detail) {
    LineItem item;
    static_assert(sizeof(DocDetailRecord) <= sizeof(LineItem));
    std::memcpy(static_cast<void*>(&item), &detail, sizeof(DocDetailRecord));
    item.SyncInfoKey();
    return item;
}

// Whether a detail record is a part of the line before it rather than the start of a line.
bool IsPartOfLine(const DocDetailRecord& detail) {
    // Promotion 0 starts a line. So does promotion 1 when it carries the menu head's request code
    // or its product is a choice menu. From 2 up, even a choice menu is a part of the line before
    // it.
    if (detail.promotion == 0) return false;
    if (detail.promotion == 1 && detail.request_code == kMenuHeadRequest) return false;
    if (detail.promotion < 2 && IsChoiceMenu(detail.product_code)) return false;
    return true;
}

// The info record is laid over the item from info_process on, found by process and sequence
// number. An item without one keeps what it has.
void ApplyInfo(const Table* infos, LineItem& item) {
    if (!infos) return;
    const uint8_t* bytes = infos->Find({item.process, item.seq_number});
    if (!bytes) return;
    static_assert(offsetof(LineItem, info_process) + sizeof(DocDetailInfoRecord) <= sizeof(LineItem));
    std::memcpy(reinterpret_cast<uint8_t*>(&item) + offsetof(LineItem, info_process), bytes,
                sizeof(DocDetailInfoRecord));
}

void LoadLines(const DayDocuments& day, Mesa& mesa, int process, bool mark_cancelled) {
    if (!day.fdocdetail) return;
    const bool cancelled_document = mesa.header.canceled != 0;
    std::unique_ptr<OrderLine> current;
    std::vector<std::unique_ptr<OrderLine>> lines;
    std::vector<std::unique_ptr<OrderLine>> service;
    // Closes the line being built and leaves current null. It runs whenever a new line starts and
    // once more after the loop, without which the last line would be lost.
    auto finish = [&] {
        if (!current) return;
        const auto article = Article(current->main.product_code);
        if (article && article->product_type == kServiceProduct) {
            service.push_back(std::move(current));
        } else {
            lines.push_back(std::move(current));
        }
    };
    ForEachInRange<DocDetailRecord>(*day.fdocdetail, {process}, [&](const DocDetailRecord& detail) {
        // A cancelled document is rebuilt from the records that relate to themselves, whatever
        // their operation type; any other from its sold records.
        const bool wanted = cancelled_document ? detail.seq_number == detail.relation_seq_number
                                               : detail.operation_type == kSold;
        if (!wanted) return;
        // A deleted article keeps the description it was sold under, so that nothing of the
        // document's money is lost on a reprint or a credit note.
        LineItem item = ItemOf(detail);
        ApplyInfo(day.docdetailinfo, item);
        // A part that arrives with no line open starts a line itself, so its value is still
        // counted.
        if (current && IsPartOfLine(detail)) {
            (void)current->AddComponent(item);
            return;
        }
        finish();
        current = std::make_unique<OrderLine>(item);
        current->state = LineState::Registered;
        if (day.docdetailextra) {
            ForEachInRange<DocDetailExtraRecord>(*day.docdetailextra, {process, detail.seq_number},
                                                 [&](const DocDetailExtraRecord& extra) {
                                                     if (current->extras.size() < OrderLine::kMaxExtras)
                                                         current->extras.push_back(extra);
                                                 });
        }
    });
    finish();

    // Service lines go last, and those with a positive value get the sum of the others added to
    // their base price: after lines of 30 and 20 it grows by 50. The sum must be taken before the
    // lines are moved into the Mesa, which leaves these pointers null.
    double others = 0;
    for (const auto& line : lines) others += line->NetValue();
    for (auto& line : lines) mesa.lines.Append(std::move(line));
    for (auto& line : service) {
        if (line->NetValue() > 0) line->main.base_price += others;
        mesa.lines.Append(std::move(line));
    }
    if (mark_cancelled) mesa.lines.SetOperationType(kCancelled);
}

// The movement that names a payment: the one of its method, else the first.
void NamePayment(PaymentLine& payment, const std::vector<CashMovement>& movements) {
    const CashMovement* chosen = nullptr;
    for (const CashMovement& movement : movements) {
        if (movement.pay_method == payment.method) {
            chosen = &movement;
            break;
        }
    }
    // Without a movement of the same method the first one serves; without any movement the payment
    // stays unnamed.
    if (!chosen && !movements.empty()) chosen = &movements.front();
    if (!chosen) return;
    // A name starting with '~' is a mark of the movement, not the client's name.
    const CashMovement* named = chosen->description[0] == '~' ? &movements.front() : chosen;
    payment.SetText(FieldText(named->description));
    // The reference stays with the chosen movement, even when the name was taken from the first
    // one.
    payment.SetReference(FieldText(chosen->nif));
}

}  // namespace

bool LoadDocument(const DayDocuments& day, Mesa& mesa, int process, std::vector<PaymentLine>* payments,
                  bool mark_cancelled) {
    // Emptied before the lookup, so a process that is not found leaves an empty Mesa and no
    // payments, not those of the previous document.
    mesa.ClearDocument();
    if (payments) payments->clear();
    const std::optional<DocHeaderRecord> header =
        day.fdocheader ? day.fdocheader->Get<DocHeaderRecord>({process}) : std::nullopt;
    if (!header) return false;
    mesa.header = *header;
    LoadLines(day, mesa, process, mark_cancelled);

    mesa.state.table_number = header->table_id;
    mesa.state.local_code = header->local;
    mesa.state.is_open = mesa.lines.IsEmpty() ? 0 : 1;
    if (day.docheaderextra) {
        mesa.header_extra.Assign(*day.docheaderextra, false);
        ForEachInRange<DocHeaderExtraRecord>(
            *day.docheaderextra, {process},
            [&](const DocHeaderExtraRecord& extra) { (void)mesa.header_extra.Put(&extra, false); });
    }

    if (payments && day.fdocfooter) {
        const std::vector<CashMovement> movements = DocumentMovements(*header, day);
        ForEachInRange<DocFooterRecord>(*day.fdocfooter, {process}, [&](const DocFooterRecord& footer) {
            // Footers beyond the limit are passed over without an error.
            if (static_cast<int>(payments->size()) >= kMaxLoadedPayments) return;
            PaymentLine payment;
            payment.value = footer.pay_value;
            payment.method = footer.pay_method;
            payment.account = footer.client_code;
            NamePayment(payment, movements);
            payments->push_back(payment);
        });
    }
    return true;
}

std::vector<CashMovement> FindCashierMovements(int doc_type, int doc_number, const DayDocuments& day,
                                               int max) {
    std::vector<CashMovement> found;
    // A max of 0 finds nothing, a negative one sets no limit, and a positive one keeps the first
    // movements up to that number.
    if (!day.cashier || max == 0) return found;
    ForEachInRange<CashMovement>(*day.cashier, {doc_type, doc_number}, [&](const CashMovement& movement) {
        if (max < 0 || static_cast<int>(found.size()) < max) found.push_back(movement);
    });
    return found;
}

// For class 1, process 250 and number 70, the movements are sought under (101, 250) first and, if
// there are none, under (1, 70).
std::vector<CashMovement> DocumentMovements(const DocHeaderRecord& header, const DayDocuments& day, int max) {
    const int document_class = DocumentClass(header.doc_type);
    std::vector<CashMovement> found = FindCashierMovements(document_class + 100, header.process, day, max);
    if (found.empty()) found = FindCashierMovements(document_class, header.doc_number, day, max);
    return found;
}

// No movement gives nullopt; a movement with an empty field gives an empty string. Callers must
// allow for both, as Reprint does.
std::optional<String> CashierMovementTaxNumber(const DocHeaderRecord& header, const DayDocuments& day) {
    const std::vector<CashMovement> first = DocumentMovements(header, day, 1);
    if (first.empty()) return std::nullopt;
    return String(FieldText(first.front().nif));
}
