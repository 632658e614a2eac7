/*
 * Ties each text of the company to a number and a settings key in one table, which both the loader
 * and the look-up by number walk. The loader fills a cached identity from the settings and hands
 * out copies of it. The cache is refilled when the generation of the settings differs from the one
 * it was read at.
 */
#include "data/site/company.h"

#include "foundation/settings/program_settings.h"

namespace {

struct IdentityKey {
    int number;
    const char* key;
    String CompanyIdentity::*member;
};

// A member needs a row here both to be loaded and to be found by number.
constexpr IdentityKey kKeys[] = {
    {0, "Company.Name", &CompanyIdentity::name},
    {1, "Company.FiscalName", &CompanyIdentity::fiscal_name},
    {2, "Company.Address", &CompanyIdentity::address},
    {3, "Company.City", &CompanyIdentity::city},
    {4, "Company.PostalCode", &CompanyIdentity::postal_code},
    {5, "Company.Country", &CompanyIdentity::country},
    {6, "Company.Phone", &CompanyIdentity::phone},
    {7, "Company.Fax", &CompanyIdentity::fax},
    {8, "Company.RegistryOffice", &CompanyIdentity::registry_office},
    {9, "Company.RegistryNumber", &CompanyIdentity::registry_number},
    {10, "Company.ShareCapital", &CompanyIdentity::share_capital},
    {11, "Company.TaxNumber", &CompanyIdentity::tax_number},
    {19, "Company.Text19", &CompanyIdentity::text19},
    {36, "Company.Text36", &CompanyIdentity::text36},
};

}  // namespace

const String& CompanyIdentity::Text(int number) const {
    // Static because a reference is returned: a plain local would be gone when the caller reads
    // it.
    static const String kNone;
    for (const IdentityKey& key : kKeys)
        if (key.number == number) return this->*key.member;
    return kNone;
}

CompanyIdentity LoadCompanyIdentity() {
    // Every voucher and document reads it; it is read again only once the settings have changed.
    static CompanyIdentity identity;
    static uint64_t generation = 0;  // none: generations start at 1
    if (generation != ProgramSettings.Generation()) {
        for (const IdentityKey& key : kKeys) identity.*key.member = ProgramSettings.GetText("%s", key.key);
        generation = ProgramSettings.Generation();
    }
    // Returned by value, so a later reload does not change a caller's copy.
    return identity;
}
