#pragma once
// The client's fiscal data for a document: the "Fiscal Data" dialog with the tax number, checked as
// it is typed, the name and the address. A known tax number fills the empty name and address from
// the stored fiscal data or the client file.
#include "foundation/text/string.h"

// The texts the dialog starts with and, after it was accepted, what was entered (tax number
// normalised: upper case, no blanks).
struct ClientFiscalData {
    String tax_number;
    String name;
    String address;
};

struct FiscalDataRequest {
    bool mandatory = false;     // a valid tax number must be given; Cancel then refuses the document
    int process = 0;            // the document's process, for data given without a tax number
    int client_code = 0;        // a client of orvtmcli whose data fill the empty texts; 0 or 999999 none
    bool register_data = true;  // record the accepted data for the document (RegisterClientFiscalData)
};

// Runs the dialog. True to go on with the document: OK with a valid tax number or, when it is not
// mandatory, with none; reference then holds what the document carries (the tax number, "#" and
// the process for a name or address without one, "" for nothing). False after Cancel; data and
// reference are then left as they were.
[[nodiscard]] bool EditClientFiscalData(const FiscalDataRequest& request, ClientFiscalData& data,
                                        String& reference);
