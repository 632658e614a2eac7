#pragma once
// The two-letter field codes of the template language (\xx) and what they print for a document.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "documents/templates/document_context.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

// Bits of the field codes that printed since the document printing last cleared it: bit i for the
// business identity text i (0-11), 27 for \nd, 29 for \dh, 30 for \sc.
extern int32_t PrintedFieldMask;

// The typed copy of a value that conditions compare.
enum class FieldKind : char { None = '0', Text = 'S', Integer = 'I', Decimal = 'D' };

struct FieldCodeResult {
    String text;  // at most 127 characters
    FieldKind kind = FieldKind::None;
    int64_t integer = 0;
    double decimal = 0;
};

// The value of a value code (two characters, any case); an empty text for a code that prints nothing
// for this document; nullopt for an unknown code, a block code or a reserved code.
std::optional<FieldCodeResult> FieldCodeValue(std::string_view code, const DocumentContext& context);

// The title \dc prints for a document type and sub-type ("" for types without one).
String DocumentTypeTitle(int document_type, int sub_type);
// The date as documents write it: "yyyy-mm-dd" on certified sites, "dd/mm/yyyy" with the general
// parameter "YEAR20", else "dd/mm/yy".
String FormatDocumentDate(DayNumber day);
// A client tax number as printed: "%-20s", or the site's text for a missing number.
String ClientTaxText(const String& tax_number);

// The print clock: the calendar fields of the moment the last printing routine refreshed it.
struct PrintClock {
    int seconds = 0, minutes = 0, hours = 0, day = 1, month = 0, year = 100, weekday = 0;
    DayNumber business_day = 0;
};
const PrintClock& PrintDateTime();
void RefreshPrintDateTime();

// What a UID tag asks the code maker for: the document's business day and UID numbers, and the
// tag's OFFSET, ID, ISSUER and FORMAT (default "C557D0").
struct UidTagRequest {
    DayNumber day = 0;
    uint32_t numbers[3] = {0, 0, 0};
    long long offset = 0;
    int id = 0;
    long long issuer = 0;
    String format;
};

// Services of later modules that some codes print; without them those codes print nothing.
struct FieldCodeServices {
    // UID tags: the printed code, or nothing when none can be made.
    std::optional<String> (*uid_code)(const UidTagRequest& request) = nullptr;
    String (*table_display_name)(int table, bool second_form) = nullptr;  // \om \rm \rd \od
    // USER and SAFT tags: the text stored under (kind, id) in the program's texts, if any.
    std::optional<String> (*stored_text)(const char* kind, const String& id) = nullptr;
};
void SetFieldCodeServices(const FieldCodeServices& services);
const FieldCodeServices& FieldCodeServiceHooks();
