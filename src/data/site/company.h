#pragma once
// The identity of the business that runs the site, as documents print it: the section [Company] of
// the program settings. Every text is "" when its key is absent.
#include "foundation/text/string.h"

struct CompanyIdentity {
    String name;             // Company.Name
    String fiscal_name;      // Company.FiscalName
    String address;          // Company.Address
    String city;             // Company.City
    String postal_code;      // Company.PostalCode
    String country;          // Company.Country
    String phone;            // Company.Phone
    String fax;              // Company.Fax
    String registry_office;  // Company.RegistryOffice
    String registry_number;  // Company.RegistryNumber
    String share_capital;    // Company.ShareCapital
    String tax_number;       // Company.TaxNumber
    String text19;           // Company.Text19, printed by the template code "ed"
    String text36;           // Company.Text36, printed by "em"

    // The identity text of that number (0 name .. 11 tax number, 19, 36); "" for other numbers.
    const String& Text(int number) const;
};

// Reads the identity from the program settings.
CompanyIdentity LoadCompanyIdentity();
