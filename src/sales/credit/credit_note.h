#pragma once
// Credit notes: what of a closed document can still be credited, the type and refund method of
// its credit note, and the close that registers the credit note and records what it credited. The
// windows that choose the lines live in credit_note_dialog.h.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

class DayDocuments;
class Mesa;
class OrderLineList;
class XmlNode;

// Kinds of credit note.
enum class CreditKind : int {
    Ordinary = 0,
    Recovered = 1,  // of a recovered document
    Manual = 2,     // of a manual document
};

// Types 1, 2, 3, 5, 6, 10 to 16 and 19.
[[nodiscard]] bool IsCreditableType(int type);
// Invoices on a client account (types 2, 5, 12 and 15) are refunded to that account, method 0.
[[nodiscard]] bool RefundsToClientAccount(int original_type);
// 20 for a recovered, 22 for a manual credit note, else 18 for an invoice on account, else 17.
[[nodiscard]] int CreditNoteType(int original_type, CreditKind kind);

// Fills remaining with the original's header and what is left to credit of its lines: each item's
// quantity less what was credited already. A line with nothing left goes, and so does a component
// with nothing left; the others keep what is left of them.
void FillRemainingLines(const Mesa& original, Mesa& remaining);
// Moves lines from remaining to credit. False when some of them were not found among the remaining
// lines; what was found has moved.
[[nodiscard]] bool TakeLinesToCredit(Mesa& remaining, Mesa& credit, const OrderLineList& lines);

// The original's payments summed by method, in method order, with the methods' names.
struct MethodTotal {
    int method = 0;
    String name;
    double value = 0;
};
std::vector<MethodTotal> OriginalPaymentMethods(const DayDocuments& day, int process);

// Everything the credit note's close needs besides the lines.
struct CreditNoteClose {
    int employee = 0;
    int method = 1;     // refund payment method
    String reference;   // the "Reference" field: the original's identifier
    String tax_number;  // the client's tax number, when the country asks for it
    CreditKind kind = CreditKind::Ordinary;
    int value = 0;  // the caller's value, carried in the loyalty word
};

enum class [[nodiscard]] CreditResult : uint8_t{
    Sent,       // registered; the refunded quantities are committed
    Refused,    // the close was refused; nothing is marked as refunded
    NoAccount,  // a client-account original whose till movement is missing: nothing was closed
};
// Opens credit for the employee and closes it as the credit note of original (whose header and
// day give the account), recording the credited quantities in the same edit that is committed once
// the registration is sent and rolled back when the close is refused. The caller holds the
// original's CreditLock from reading its remaining lines until this returns. The devices refund the
// money afterwards (SetCreditRefunds).
CreditResult CloseCreditNote(const Mesa& original, Mesa& remaining, Mesa& credit, const DayDocuments& day,
                             const CreditNoteClose& close);

enum class [[nodiscard]] CreditOutcome : uint8_t{
    Sent, Refused, NoAccount,
    NothingToCredit,  // nothing of the lines asked for is left on the original
};
// Credits lines of original (everything that is left when lines is null) without a window: fills
// what is left, takes the lines (queueing "Some products that are being canceled were not present
// on the original purchase" for those it cannot find) and closes the credit note. The caller holds
// the original's CreditLock.
CreditOutcome CreditDocumentLines(const Mesa& original, const DayDocuments& day, const OrderLineList* lines,
                                  const CreditNoteClose& close);

// The refunds that devices make once a credit note is registered: the cash machine pays back
// method 1 (false when it did not finish), a card terminal refunds a method with autopay, given the
// original's date, the amount and the "tpa_extras" node. The device modules connect them; unset,
// no device is asked.
struct CreditRefunds {
    std::function<bool(double amount)> cash_machine;
    std::function<void(int method, DayNumber original_date, double amount, const XmlNode& extras)> card;
};
void SetCreditRefunds(CreditRefunds refunds);
// Sets the cash machine's refund alone, leaving the card terminal's as it is.
void SetCreditCashRefund(std::function<bool(double amount)> refund);
// Sets the card terminal's part alone.
void SetCreditCardRefund(
    std::function<void(int method, DayNumber original_date, double amount, const XmlNode& extras)> card);
