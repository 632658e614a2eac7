#include <cmath>
#include <cstdio>

#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "foundation/regex/regex.h"
#include "foundation/settings/program_settings.h"
#include "sales/screens/sales_screen_parts.h"
#include "sales/tables/mesa.h"

bool CheckTaxExemption(const Mesa* table, int product) {
    if (!table || !(CountryFlags & kCertifiedDocuments)) return true;
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    const auto record = (products ? products->GetByCode<ProductRecord>(product) : std::nullopt);
    if (record && record->product_type >= 2) return true;
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return true;
    char key[12];
    std::snprintf(key, sizeof key, "%d", table->ArticleTaxCode(product));
    const auto rate = params->GetWhere<TypedParamRecord>({{"param_type", "TIVA"}, {"code", key}});
    if (!rate || std::fabs(rate->param_value) > 1e-6) return true;
    const auto reason = params->GetWhere<TypedParamRecord>({{"param_type", "MIVA"}, {"code", key}});
    if (!reason) return false;
    static const Regex kReasonPattern(String("^(M[0-9]{2})$"));
    return RegexMatch(kReasonPattern, String(reason->description)).Matched();
}
