#pragma once
// Column layouts of order lines on kitchen requests and bills, configured per document in the table
// orvttcdc: one record for the document (cd_campo 0: width, copies, flags) and one per printed line
// field (first column, width, alignment and attributes).
#include <array>
#include <cstdint>
#include <vector>

#include "data/tables/table.h"
#include "documents/jobs/print_job.h"
#include "foundation/text/string.h"

enum DocLayoutType : int { kLayoutRequest = 0, kLayoutBill = 1 };
inline constexpr int kLayoutFieldCount = 11;  // line field codes 1-11

// Flags of the document record.
enum DocLayoutFlag : int {
    kLayoutTemplateIndexMask = 0x0F,  // header/footer template index + 1
    kLayoutWithoutPrice = 0x10,
    kLayoutWithPrice = 0x20,
    kLayoutNoPrice = 0x40,
    kLayoutNoDetails = 0x80,
    kLayoutNoFieldNames = 0x100,
    kLayoutCopiesSet = 0x200,
};
// Flags of a field record.
enum DocLayoutFieldFlag : int {
    kFieldAlignMask = 0x06,
    kFieldAlignLeft = 2,
    kFieldAlignRight = 4,
    kFieldAlignCentre = 6,
    kFieldEmphasis = 0x08,
    kFieldDouble = 0x10,
};

// The line fields that order tickets fill (layout field codes).
enum LineField : int {
    kFieldQuantity = 1,
    kFieldDescription = 2,
    kFieldProduct = 3,
    kFieldCode = 4,
    kFieldUnitPrice = 5,
    kFieldTotal = 6,
    kFieldRunningTotal = 9,
};

// One line field: its long and short labels (untranslated) and the width of its text in a line.
struct LayoutFieldInfo {
    const char* long_label;
    const char* short_label;
    int text_width;
};
// The field of code 1-11.
const LayoutFieldInfo& LayoutField(int code);
// Whether the field of code 1-11 can be printed on documents of the type.
bool IsLayoutFieldAvailable(int type, int code);
// Start-up on certified sites: requests print no unit price, total or subtotal.
void DisableFiscalRequestPrices();

// One printed line, built by the caller. Lines print in ascending order of the key's low 31 bits;
// the top bit marks a free-text line, whose text is the product field.
struct ConfigLineRecord {
    struct Component {
        String text;
        bool print = true;
    };
    int32_t sort_key = 0;
    std::vector<Component> components;
    std::array<String, kLayoutFieldCount> fields;  // codes 1 to 11

    static constexpr int32_t kFreeTextBit = INT32_MIN;
    bool IsFreeText() const { return (sort_key & kFreeTextBit) != 0; }
    String& Field(int code) { return fields[code - 1]; }
    const String& Field(int code) const { return fields[code - 1]; }
};

// Prints the lines by the layout of (type, document): the heading when asked and the layout allows
// it, then each line with its components. Without the document record the error "Invalid document
// type in document configuration." is queued and nothing is printed.
void PrintDocConfigLines(int type, int document, const std::vector<ConfigLineRecord>& lines, PrintJob& job,
                         bool print_heading);
// One line of width columns (at most 127), without the end-of-line code.
void PrintConfiguredLine(PrintJob& job, int type, int document, const ConfigLineRecord& line, int width,
                         bool free_text);
// The heading line of the document's fields, framed.
void PrintConfiguredHeading(int type, int document, PrintJob& job, int width);

// On certified sites, whether bill `document` has the fields a bill must show; false after a
// warning naming the first field that is missing, too small or overlapping.
bool ValidateDocumentLayout(int document);
// The same over the records of table (an edit's working copy).
bool ValidateDocumentLayout(const Table& table, int document);

// The layouts of the demo site: request 1 (quantity, product) and bill 1 (quantity, product, tax,
// total). Puts the rows into table, which must have the orvttcdc layout.
void FillDefaultDocLayouts(Table& table);
