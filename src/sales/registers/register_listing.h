#pragma once
// The "RECORD REPORT": the printed listing of the documents of the registers screen's list.
#include <string_view>

#include "documents/jobs/print_job.h"
#include "foundation/text/string.h"

class DayDocuments;
class ListBox;
struct RegisterFilters;

// Print modes of the listing (bits): the lines of each document, its payments.
enum RegisterListingMode : int {
    kListingNoDetails = 0,
    kListingMovements = 1,
    kListingPayments = 2,
    kListingAll = 3,
};

// The type label of a listed document ("Inv.", "Rec.", "VOID", a series prefix), with "*" when
// cancelled.
String RegisterTypeLabel(int doc_type, bool cancelled);

// The listing of the entries of list, grouped by series, with the filters that differ from their
// defaults (employee_name and local_name name the chosen ones), in mode.
PrintJob RegisterListingJob(const DayDocuments& day, const ListBox& list, const RegisterFilters& filters,
                            std::string_view employee_name, std::string_view local_name, int mode);
// Prints the entries of list, grouped by series, with the filters that differ from their defaults
// (employee_name and local_name name the chosen ones), on printer in mode.
void PrintRegisterListing(int printer, const DayDocuments& day, const ListBox& list,
                          const RegisterFilters& filters, std::string_view employee_name,
                          std::string_view local_name, int mode);
