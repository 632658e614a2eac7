#pragma once
// Client tax numbers and the fiscal data (name, address) given for documents, kept in table
// fiscaldata by tax number, or by "#" and the process number for data that belongs to one document.
#include <string_view>

#include "foundation/text/string.h"

struct ClientTaxCheck {
    bool valid = false;
    String tax_number;  // normalised: upper case, without blanks
    String name;        // known name and address; empty when unknown
    String address;
};
// Normalises and checks a tax number (a Portuguese one, nine digits or after "PT", by its check
// digit; others need letters and digits only) and fills the name and address known for it: the
// fiscal data stored under the number, else the first client (orvtmcli) with that tax number.
ClientTaxCheck CheckClientTaxNumber(std::string_view tax_number);

// Records the fiscal data of a document and returns its reference: the tax number without leading
// '#' characters; without a tax number but with a name or address, "#" and the process number;
// "" when nothing was given (nothing is stored). The record (reference, name, address, today's
// business day, allow_remember) is put marked and saved through the journal.
String RegisterClientFiscalData(std::string_view tax_number, std::string_view name, std::string_view address,
                                int process, bool allow_remember);
