#pragma once
// Paying a whole table on behalf of an outside client (a hand-held or a payment service) that has
// taken the money itself: the amounts are checked against the table total under the table's lock,
// the document is closed with them, and a payment voucher is printed.
#include <span>
#include <string_view>

#include "api/requests/request_faults.h"
#include "documents/jobs/print_job.h"
#include "sales/payment/payment_set.h"

class Mesa;

// One amount the client took: positive is paid, negative is change handed back.
struct RequestPayment {
    int method = 0;
    double amount = 0;
};

// How long a client terminal waits for the master to have a change before the outside client hears
// "not done" (101); well inside the time a hand-held waits for its answer.
inline constexpr int kMasterAnswerSeconds = 6;

// At most this many payment lines in one request.
inline constexpr int kMaxRequestPayments = 100;

// Pays the open table with the payments, the transaction identifier of the client and the origin of
// terminal. Faults: 119 without an identifier, 117 for a method that is unknown, deleted, not
// offered for payment or outside the till's methods, 101 for too many lines or a table that is not
// open, 118 when paid minus change is not the total, 116 when the table is used elsewhere, 101
// when the close was refused. A repeat of a payment that a device refused is answered 101 with the
// device's reason; while the table has a device payment that is not settled, and that this one
// does not repeat, every payment is answered 101 with a text naming it, and no device is asked.
// On the master the answer comes once the registration is committed.
// Unless "RPC_NoPrintProcessPayment" is set, the payment voucher goes to the table's bill printers.
RequestFault PayTableByRequest(Mesa& table, int employee, std::span<const RequestPayment> payments,
                               std::string_view transaction, int terminal);

// The voucher of a table paid by request (40 columns): the establishment, the client's data, the
// transaction, the table and its total, every positive payment line and the change. transaction is
// UTF-8.
PrintJob PaymentVoucher(const Mesa& paid, std::span<const PaymentLine> lines, double change,
                        std::string_view transaction);

// A text of the client printed as it stands, one printed line per line of text, on the table's
// document printers for origin.
void PrintClientVoucher(const Mesa& table, std::string_view text, int origin);
