#pragma once
// Auxiliary documents: the record of every transfer of lines between tables and of every
// cancellation of ordered lines (auxdocheader with one auxdocmov row per item), and the coded
// reasons given for them (orvttprm lists "TRTP" and "CATP").
#include <optional>
#include <string_view>
#include <vector>

#include "data/catalogue/document_records.h"
#include "foundation/text/string.h"

class Mesa;
class OrderLineList;

// The kinds of reason; the numbers are the auxdocheader doc_type of the same operation.
enum class ReasonKind : int { Transfer = 1, Cancellation = 2 };
enum class AuxDocType : int { Transfer = 1, Cancellation = 2 };

inline constexpr int kOtherReason = 0;        // "Other": the reason is the typed text
inline constexpr int kAuxReasonLength = 143;  // auxdocheader reason

// The description of reason code of the kind; nullopt for code 0 or a missing record.
std::optional<String> ReasonDescription(ReasonKind kind, int code);
// What a reason says: its description, else the typed text when it is not blank, else "Other"
// translated.
String ReasonText(ReasonKind kind, std::string_view text, int code);

// One coded reason as the dialogs list it.
struct ReasonEntry {
    int code = 0;
    String description;
};
// The reasons of the kind that are not deleted, in the table's order.
std::vector<ReasonEntry> ListReasons(ReasonKind kind);

// A document ready to be written: its number drawn and its movements made.
struct AuxDocument {
    AuxDocHeaderRecord header;
    std::vector<AuxDocMoveRecord> moves;
};

// Makes the document of lines leaving source (for a cancellation destination is null): the header
// numbered by counter 21, which may wait for the master, and one movement per item, main item
// first and then its components. The reason is stored on one line, cut to 143 characters.
AuxDocument PrepareAuxDocument(const Mesa& source, AuxDocType type, int employee, int origin,
                               const OrderLineList& lines, const Mesa* destination, std::string_view reason,
                               int reason_code);
// Puts the header and its movements and saves both tables, in the caller's transaction when one
// is open (so that the document commits with what it records), else in one of its own. Never waits.
void WriteAuxDocument(const AuxDocument& document);

// Writes the document of lines leaving source: PrepareAuxDocument, then WriteAuxDocument.
void RecordAuxDocument(const Mesa& source, AuxDocType type, int employee, int origin,
                       const OrderLineList& lines, const Mesa* destination, std::string_view reason,
                       int reason_code);

// The kitchen's note of lines that move from source to moved, the table that receives them (its
// lines are the lines moved): one "Transfer" ticket per print zone of those lines for every route
// printer of source's local, order monitors included. Ticket modes, sharing and card printers do
// not apply.
void SendTransferTickets(const Mesa& source, const Mesa& moved, int employee, int origin,
                         std::string_view reason, int reason_code);
// The tickets, then the transfer's document (RecordAuxDocument of type Transfer).
void PrintTransferTickets(const Mesa& source, const Mesa& moved, int employee, int origin,
                          std::string_view reason, int reason_code);
