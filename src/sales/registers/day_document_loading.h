#pragma once
// Reading one closed document of a day back: into a Mesa for showing, reprinting, cancelling and
// crediting it, and the till movements booked with it.
#include <optional>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "foundation/text/string.h"
#include "sales/payment/payment_set.h"

class DayDocuments;
class Mesa;

// A document's payments beyond this many are not loaded.
inline constexpr int kMaxLoadedPayments = 32;

// Loads the document of process from the open day into mesa: its header, its lines (the sold items,
// or for a cancelled document the items it cancelled) with their extras and info, its table,
// local and header extras; a line whose article was deleted keeps its stored description. With
// mark_cancelled every line is marked cancelled. When payments is given it receives at most 32
// payments with the name and tax number of their till movements. False, with the Mesa emptied,
// when the day has no header of that process.
[[nodiscard]] bool LoadDocument(const DayDocuments& day, Mesa& mesa, int process,
                                std::vector<PaymentLine>* payments = nullptr, bool mark_cancelled = false);

// The till movements of the day whose doc_type and doc_number are these, in key order; at most max
// of them unless max is below 0.
std::vector<CashMovement> FindCashierMovements(int doc_type, int doc_number, const DayDocuments& day,
                                               int max = -1);
// The movements booked with the document: those of its class + 100 numbered with its process when
// there are any, else those of its class numbered with its document number.
std::vector<CashMovement> DocumentMovements(const DocHeaderRecord& header, const DayDocuments& day,
                                            int max = -1);
// The nif of the document's first till movement; nullopt when it has none (an empty nif counts).
std::optional<String> CashierMovementTaxNumber(const DocHeaderRecord& header, const DayDocuments& day);
