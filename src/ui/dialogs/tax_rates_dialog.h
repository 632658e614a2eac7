#pragma once
// The tax-rates editor: the site's rates with their printer identifiers and, for the exempt ones,
// the reason and its code that fiscal documents and their export name.

enum class TaxRatesUse {
    Check,  // no window: only the answer
    Edit,   // the "Tax Rates" window; OK stores the rates, Cancel or escape leaves them
};

// Whether the rates may be used: every exempt rate has its reason and the reason's code (after the
// window closed, for the editor).
[[nodiscard]] bool EditTaxRates(TaxRatesUse use);
