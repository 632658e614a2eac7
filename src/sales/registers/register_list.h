#pragma once
// The register list of the registers screen: the documents of the open day that pass the filters on
// screen, in session and closing-time order.
#include <vector>

#include "data/catalogue/document_records.h"
#include "foundation/text/string.h"

class DayDocuments;
class ListBox;

// Item codes of the register list are the process plus this, so that they never meet the codes of
// the filter lists.
inline constexpr int kRegisterCodeBase = 100000000;
inline constexpr int kCancelledColour = 144;
inline constexpr int kInvalidSignatureColour = 185;

struct RegisterFilters {
    int employee = 0;  // 0 for every one
    int first_table = 0;
    int last_table = 99999;
    int first_hour = 0;  // the closing hour h passes when first_hour <= h < last_hour
    int last_hour = 24;
    int first_doc = 0;
    int last_doc = 99999999;
    int local = 0;  // 0 for every one

    bool operator==(const RegisterFilters&) const = default;
};

// Whether documents of the type are listed at all: 1, 2, 3, 5, 6, 8..20, 22, 23, 24, and 0 where
// the country lists documents without a type.
[[nodiscard]] bool IsListedDocumentType(int type);
// The series letter of a type for the sort ("0VFVCFVPXRMVFVVFVRRVR"); 0 for types above 20.
[[nodiscard]] char SeriesLetter(int type);
// Minutes of the day counted from 06:00, so that a document closed before six sorts after the
// evening's.
[[nodiscard]] int MinutesFromSix(const char* hour);

// The headers of the open day that pass the filters, sorted by session, closing time from six, the
// number within the same series letter, and the process.
std::vector<DocHeaderRecord> CollectRegisters(const DayDocuments& day, const RegisterFilters& filters);

// "%s M%d %s" with closing hour, table and the closing employee's internal name, or
// "%s M%d Emprg.%d" when the employee record is missing.
String RegisterEntryText(const DocHeaderRecord& header);

// What the "Client" field shows for a document's client: "Regular Client" for none (999999), the
// client's name, or "Invalid" when the client's record is missing.
String RegisterClientText(int client_code);

// Refills list with the registers (text, total, code process + kRegisterCodeBase, colour 144 for a
// cancelled document, 185 for a failed signature check when validate is on). The selection goes
// to the last entry with select_last or when the list had none; else it stays where it was.
void FillRegisterList(const DayDocuments& day, ListBox& list, const RegisterFilters& filters,
                      bool select_last, bool validate);
