#pragma once
// The site's tax rates: typed parameters "TIVA" (code "%d", description the printer's identifier of
// the rate, value the rate in percent) and, for an exempt rate (0 percent), its exemption in "MIVA"
// of the same code (description the reason, text the reason's code such as "M07").
#include <vector>

#include "foundation/text/string.h"

struct TaxRate {
    int code = 0;
    String identifier;
    double rate = 0;
    String reason;
    String reason_code;

    bool IsExempt() const;
};

// The rates that are not deleted, in code order; an exempt one with its reason.
std::vector<TaxRate> ReadTaxRates();
// Stores the rates in one edit of the typed parameters: each rate, and the reason of each exempt
// one. The other fields of records that exist are kept; texts are cut to their fields.
void WriteTaxRates(const std::vector<TaxRate>& rates);
// Whether every exempt rate has its reason and the reason's code, so that fiscal documents and
// their export can name why no tax was charged.
bool ExemptRatesHaveReasons(const std::vector<TaxRate>& rates);
