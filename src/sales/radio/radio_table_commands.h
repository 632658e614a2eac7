#pragma once
// The table commands of a radio hand-held, executed on the master: the employee and the table are
// found and the access rules checked as at the screen, then the command runs. Every outcome is an
// answer to the hand-held (two 16-character lines); a refusal changes nothing.
#include <span>

#include "sales/printing/radio_request.h"

class Mesa;

// The order code that, as the first item of a transfer, moves every line.
inline constexpr int kRadioAllLines = 896;

// Finds the clock-in of the command's employee (or of the one attached to the hand-held), the table
// and the employee, applies the consumption-table and ownership rules and dispatches by letter:
// 'A' cancel (one item of code 0: the table query), 'C' bill, 'D' discount, 'E' exchange, 'G'
// partial bill, 'P' request, 'S' subtotal, 'T' transfer.
void ExecuteRadioTableCommand(const RadioCommand& command, std::span<const RadioEntry> items,
                              const RadioReplies& replies);

// The handlers, each after those checks. The argument word: 'A' 1 without waste, else with; 'C'
// and 'G' the payment method in the low 7 bits, 0x80 print the document, persons in the second byte
// ('C'); 'D' the percentage; 'T' the destination table.
void RadioCancel(Mesa& table, const RadioCommand& command, std::span<const RadioEntry> items, int employee,
                 const RadioReplies& replies);
void RadioBill(Mesa& table, const RadioCommand& command, int employee, const RadioReplies& replies);
void RadioDiscount(Mesa& table, const RadioCommand& command, int employee, const RadioReplies& replies);
void RadioPartialBill(Mesa& table, const RadioCommand& command, std::span<const RadioEntry> items,
                      int employee, const RadioReplies& replies);
void RadioSubtotal(Mesa& table, const RadioCommand& command, int employee, const RadioReplies& replies);
void RadioTransfer(Mesa& table, const RadioCommand& command, std::span<const RadioEntry> items, int employee,
                   const RadioReplies& replies);

enum class [[nodiscard]] RadioMoveResult : uint8_t{
    Moved,
    Refused,  // the destination belongs to another employee, or a table is in use; answered
    Invalid,  // an item is unknown or not on the source in full; what was found moved
};
// Moves the items (or every line, when the first is kRadioAllLines) from source to destination
// under both locks; a side that gets its first lines is opened for the employee, one left without
// lines is closed. A destination that is a working copy is neither locked nor saved.
RadioMoveResult MoveRadioLines(Mesa& source, Mesa& destination, std::span<const RadioEntry> items,
                               int employee, int origin, const RadioReplies& replies);
