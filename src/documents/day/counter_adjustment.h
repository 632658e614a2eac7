#pragma once
// The master's document counters raised to the documents on file, so that a counter table lost or
// restored from an older copy never hands out a number that a stored document already carries.
#include <optional>

// Master start-up: in one edit of "doccounter", for the business day and the four days before it,
// raises every counter kind to the highest number its documents show that day (per series with
// that document's signature, so the chain goes on from it). A counter is only ever raised. The
// daily kinds look at the business day alone. Does nothing on another terminal.
void AdjustCounters();

// The document type (fdocheader doc_type) that a per-series counter kind numbers, the first of its
// types when it numbers several; nullopt for the plain kinds.
std::optional<int> CounterDocumentType(int kind);
