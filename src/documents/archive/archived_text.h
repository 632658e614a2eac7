#pragma once
// The text copy of a printed document that a payment terminal or cash machine produced, kept in
// docarchiveheader and docarchivedetail beside the day's other documents.
#include "data/exchange/doc_archives.h"

class PrintJob;

// Stores the job's printed lines (PrintJob::ToTextLines) with the document's values in one
// transaction; false when the master's counter gives no header code.
[[nodiscard]] bool StoreDocArchive(const PrintJob& job, const ArchivedText& document);
