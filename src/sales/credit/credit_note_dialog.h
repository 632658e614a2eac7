#pragma once
// The windows that credit a closed sale: the credit note of a chosen document, the choice of that
// document among a day's, the reference of a recovered or manual original, and the return of goods
// whose original is not in the archive.
#include <cstdint>
#include <functional>

#include "sales/credit/credit_note.h"

class DayDocuments;
struct LocalRecord;
class Mesa;
class OrderLineList;

enum class [[nodiscard]] CreditDialogResult : uint8_t{
    Credited,
    Refused,  // the close was refused, or the original could not be credited to its account
    Left,     // cancelled, not allowed, or nothing to credit
};

// The "Credit Note" window for the original document loaded in original: the employee moves what is
// left of its lines to the credit note and confirms. lines, when given, are put on the credit note
// first. automatic confirms at once, without waiting for keys. Refused without a word when the
// employee is not clocked in or the document's type cannot be credited.
CreditDialogResult CreditNoteDialog(Mesa& original, DayDocuments& day, int employee,
                                    const OrderLineList* lines, int value, CreditKind kind, bool automatic);

// Whole-return codes that the sale's refund path reads.
inline constexpr int kCredited = 254;
inline constexpr int kNotCredited = 255;

// "Select Purchase Document": the current employee picks a day and a document of it, and credits it
// through CreditNoteDialog. kCredited or kNotCredited.
int SelectPurchaseDocument(const OrderLineList* lines, int value, CreditKind kind);

// The "Reference" window of a recovered or manual credit note: the original's series, number and
// date, stored in the credit's header extras. True when confirmed.
[[nodiscard]] bool OriginalDocumentDialog(Mesa& credit, bool check_series);

// Returns lines as a credit note of an original that is not in the archive, entered by series and
// number. kCredited once the credit note is sent, kNotCredited when cancelled or refused, with
// nothing marked as refunded.
int ReturnWithoutDocument(const OrderLineList& lines, const LocalRecord& local);
// The close of such a return once its reference is known: the returned items taxed at the local,
// the fiscal data asked (false gives up) and the credit note sent.
using FiscalDataStep = std::function<bool(Mesa& credit, String& reference)>;
int CloseReturnWithoutDocument(const OrderLineList& lines, const LocalRecord& local, int employee,
                               const String& series, const String& number,
                               const FiscalDataStep& ask_fiscal_data);
