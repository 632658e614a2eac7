#pragma once
// What the template codes read from a business day's documents: the identifiers of the signed bills
// a document's lines came from (\OR), the day that holds a referenced document (\da) and the code
// under which a certified document is signed (\nd).
#include <vector>

#include "documents/templates/document_context.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

// The identifiers of the signed bills of the context's process, in bill-number order.
std::vector<String> OrderReferenceIds(const DocumentContext& context);

// The business day whose documents include number: today when today's documents reach it, else the
// first of the document's date and the 89 days before whose first and last numbers enclose it, else
// the date 90 days before. Each past day's range is read once.
DayNumber ReferencedDocumentDay(DayNumber date, int number);
// The document number at the end of a reference text ("FT A/123" gives 123); 0 without one.
int ReferencedNumberOf(const String& reference);

// The texts of code 304 in the context's extra-texts table (laid out as docheaderextra), in order.
std::vector<String> ExtraTemplateTexts(const DocumentContext& context);

// The code ("FT", "FS", ...) of the context's document as its signature record names it; "" when the
// context holds no document header.
String SignedDocumentCode(const DocumentContext& context);
