#pragma once
// The documents the till prints for the Unicre terminal when the terminal leaves printing to it:
// the purchase receipt (customer and merchant copies; the card number as its last four digits), the
// statement of a reconciliation, the reprint of the last receipt and the refund document. Each goes
// to this terminal's system printer; the driver sends them.
#include <string>

#include "payments/m000/m000_link.h"

#include "documents/jobs/print_job.h"

// The purchase receipt from the reply's fields (printed twice).
PrintJob UnicrePurchaseSlip(const CutRecord& fields);
// The statement from the reconciliation reply, and the reprint from the last-receipt reply (once).
PrintJob UnicreStatementSlip(const std::string& reply);
PrintJob UnicreLastReceiptSlip(const std::string& reply);
// The refund document (printed twice).
PrintJob UnicreRefundSlip();
