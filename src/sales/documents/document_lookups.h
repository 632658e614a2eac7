#pragma once
// Look-ups that identify a sales document: the class of its type (the type of its till movements),
// its code, its identifier text, its till movement and the paper references of its signature record.
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "foundation/text/string.h"

class DayDocuments;

// The class of a document type: 17 to 29 (17 for 0, 1 and types above 24).
[[nodiscard]] int DocumentClass(int type);
// The fiscal kind of a document type (0 for types without one).
[[nodiscard]] int DocumentKind(int document_type);
// Fiscal kinds (DocumentKind) whose documents take a signed number: 1, 4, 11, 14 to 18, 20.
[[nodiscard]] bool IsFiscalKind(int kind);
// Whether the type's fiscal kind is one of those.
[[nodiscard]] bool IsFiscalDocumentType(int type);
// Classes 18, 24 and 26 (and their correction forms) are documents on a client account.
[[nodiscard]] bool IsClientAccountClass(int document_class);
// "CM", "VD", "FT", "CS", "PT", "EX", "TD", "FM", "FS", "NC", "FD", "ND", "NM"; "?" for others.
[[nodiscard]] const char* DocumentCode(int type);
// The identifier of a document of the open day ("FS 002/1"), from its fdochash record, or made from
// its header when it has none. manual identifies manual and recovered documents by their paper
// reference. Empty when the day has no document of that process.
[[nodiscard]] String DocumentIdText(const DayDocuments& day, int process, bool manual);
// The document's till movement: the correction form numbered with its process, else the plain one
// numbered with its document number, else a default outgoing (type 34) from the first open cashier.
[[nodiscard]] CashMovement FindDocumentMovement(int process);
// "series/number" of a manual document, or of the original one while the manual number is 0.
[[nodiscard]] String ManualDocumentText(const DocSignRecord& record);
// "series/number" of the document that the record refers to.
[[nodiscard]] String ReferenceDocumentText(const DocSignRecord& record);
