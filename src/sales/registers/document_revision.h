#pragma once
// Cancelling a closed document of today, and storing a revised header (the copy type of a reprint,
// a client's tax number) of any day's document.
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "sales/payment/payment_set.h"

class DayDocuments;
class Mesa;

// Whom a document's money went to, as the check of its first payment finds it.
struct PaymentHolder {
    bool refused = false;  // the money cannot be taken back: nothing may be cancelled
    bool named = false;    // an endpoint was found; the reversal goes to it
    int kind = 0;          // CashEndpoint: cashier, purse or client account
    int number = 0;
    bool hand_over = false;  // the money was handed over from an account: the reversal is a transfer
    int movement_type = 0;   // the original movement's type (its document class)
};

// Checks that the document's money can be taken back: its first payment and that payment's till
// movement exist, the movement names a cashier, a purse or (for client-account documents) the
// client's account, directly or through the hand-over it came from, and neither that cashier nor
// that employee has closed since. Documents of type 0 pass without an endpoint.
PaymentHolder CheckDocumentPayments(const DocHeaderRecord& header, const DayDocuments& day);

// Stores the Mesa's header over the document's; cancel_lines also marks every sold line cancelled,
// with waste those of with_waste (sequence numbers), or, without it, those the "Cancel Document"
// window marks; it is then the caller's cancellation. With tax_number every till movement of the
// document takes it. One transaction, which also holds what within stores. False when the header is
// missing ("Register does not exist on openning files.") or the user cancelled the window; nothing
// is stored then.
[[nodiscard]] bool ReviseClosedDocument(Mesa& mesa, DayDocuments& day, PaymentSet& payment_set, int employee,
                                        bool cancel_lines, const std::optional<String>& tax_number,
                                        const std::vector<PaymentLine>& payments,
                                        const std::function<void()>& within = {},
                                        const std::set<int>* with_waste = nullptr);

// The till movement that takes back one group of a cancelled document's payments.
struct ReversalGroup {
    int method = 1;
    double value = 0;
};
// The document's payments grouped as their reversal is booked: by method with "CNLORG" or for a
// document on a client's account (by_method), else all in cash except the unpaid client-account
// payments (method 0), which keep their own method.
std::vector<ReversalGroup> ReversalGroups(const DocHeaderRecord& header, const DayDocuments& day,
                                          bool by_method = false);
// The reversal movement of one group, ready for RegisterCashMovement.
CashMovement ReversalMovement(const DocHeaderRecord& header, const DayDocuments& day,
                              const PaymentHolder& holder, const ReversalGroup& group,
                              std::string_view series, const std::optional<String>& tax_number);
// "CrTk", "NC", "FM", "FT", "FS", "Tick" or "Doc." for the class of the movement and the type.
String CancellationLabel(int movement_type, int doc_type);

// When a cancelled document was cancelled: the business day and minute of the till movement that
// took its money back; nullopt when the document is not cancelled or no such movement is stored
// (a cancellation that named no cashier books none).
std::optional<DayAndTime> CancellationTime(const DocHeaderRecord& header, const DayDocuments& day);

// Whether the registers may cancel today's document for the employee: it is not cancelled already,
// not an employee's consumption, nothing of it was credited, the employee has the right (411), the
// exclusions do not bar it at its area, he is clocked in unless he may register it again (529),
// and its money can be taken back (CheckDocumentPayments).
bool MayCancelClosedDocument(const DocHeaderRecord& header, const DayDocuments& day, int employee);

enum class [[nodiscard]] CancelResult : uint8_t{
    Cancelled,
    NotCancelled,  // refused or abandoned; nothing changed
};
// The answers to the cancellation's questions, when they are given beforehand.
struct CancelAnswers {
    std::set<int> with_waste;     // sequence numbers of the sold lines cancelled with waste
    bool register_again = false;  // "Do you want to register the document again?"
};
// The registers screen's cancellation of the loaded document (day live): the revision, the
// cancellation print, the reversing till movements, the credit's refunded quantities and, for a
// document of a table, the offer to register it again. Without answers the questions are asked on
// the screen.
CancelResult CancelClosedDocument(Mesa& mesa, DayDocuments& day, PaymentSet& payment_set, int employee,
                                  const std::vector<PaymentLine>& payments,
                                  const CancelAnswers* answers = nullptr);

// Puts the document back on a table for the employee to register again, asking for another table
// while the table is missing or in use. Credit documents come back with their quantities negated.
void ReRegisterDocument(Mesa& document, int table_number, int employee);
