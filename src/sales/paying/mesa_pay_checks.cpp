// The checks that decide whether a table may be paid here, and the request of the client's fiscal
// data for its document.
#include <string_view>

#include "data/access/access_checks.h"
#include "data/site/site_lookups.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "sales/tables/mesa.h"
#include "ui/forms/fiscal_data_dialog.h"

namespace {

constexpr double kSpanishInvoiceLimit = 3000.000001;
constexpr double kCertifiedInvoiceLimit = 1000.000001;

enum PayOperation : int {
    kPayTable = 314,
    kPayWithoutSubtotal = 323,
};

constexpr int kAreaLoyaltyFiscalData = 37;

}  // namespace

bool Mesa::EmployeeMayPay(int employee) const {
    const int level = GetEmployeeAccessLevel(employee);
    return (AccessLevelAllows(level, kPayWithoutSubtotal) || state.subtotal_printed != 0) &&
           AccessLevelAllows(level, kPayTable) &&
           !IsOperationExcluded(ExcludedOperation::Billing, state.local_code, ThisTerminal.number, employee);
}

bool Mesa::AskFiscalData(String& reference, int client_code, std::string_view tax_number,
                         std::string_view name, std::string_view address, bool flag, bool client_given) {
    bool mandatory = false;
    if ((CountryFlags & kCertifiedDocuments) == 0) {
        mandatory = (CountryFlags & kSpanishRules) != 0 && state.is_open &&
                    header.total > kSpanishInvoiceLimit && CertifiedInForce();
    } else {
        mandatory = TotalWithoutTax() > kCertifiedInvoiceLimit && CertifiedInForce();
    }
    // Without a loyalty service no loyalty card is ever read, so there are no card data to ask about.
    if (ProgramSettings.GetInt("LoyaltyRequestFiscalData") != 0 &&
        GetAreaParam(state.local_code, kAreaLoyaltyFiscalData, 0) != 0)
        return true;

    FiscalDataRequest request;
    request.mandatory = mandatory;
    request.process = header.process;
    request.client_code = client_code;
    request.register_data = flag;
    ClientFiscalData data{String(tax_number), String(name), String(address)};
    (void)client_given;
    if (!EditClientFiscalData(request, data, reference)) return false;
    SetClient(data.tax_number.View(), data.name.View(), data.address.View());
    return true;
}
