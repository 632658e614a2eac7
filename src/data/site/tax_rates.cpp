/*
 * Maps the site's tax rates to and from typed parameter records. Reading joins each exempt rate
 * with the reason record of the same code, and writing splits them again into two records. Both
 * sides decide by the same exemption test, so a reason is read or written only for a rate that
 * counts as zero. Writing goes through the table's working copy between the start of the edit and
 * the commit.
 */
#include "data/site/tax_rates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"

namespace {

constexpr double kZeroRate = 1e-6;

// Clears the whole field first, so nothing of a longer old text remains, and copies at most N - 1
// bytes, so a terminator always follows.
template <size_t N>
void SetField(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

String Trimmed(const char* field) {
    String text(field);
    text.Trim();
    return text;
}

std::optional<TypedParamRecord> Find(const Table& params, const char* type, int code) {
    return params.Get<TypedParamRecord>({type, String::Format("%d", code)});
}

}  // namespace

// The tolerance lets a rate that is zero but for rounding count as exempt.
bool TaxRate::IsExempt() const { return std::fabs(rate) <= kZeroRate; }

std::vector<TaxRate> ReadTaxRates() {
    std::vector<TaxRate> rates;
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return rates;
    for (int i = 0; i < params->Count(); ++i) {
        const auto record = params->GetAt<TypedParamRecord>(i);
        if (!record || record->deleted || Trimmed(record->param_type) != "TIVA") continue;
        // A code that is not a number becomes -1 and is skipped with the negative ones.
        const long code = Trimmed(record->code).ToIntOr(10, -1);
        if (code < 0) continue;
        TaxRate rate{static_cast<int>(code), Trimmed(record->description), record->param_value, {}, {}};
        if (rate.IsExempt()) {
            if (const auto reason = Find(*params, "MIVA", rate.code); reason && !reason->deleted) {
                rate.reason = Trimmed(reason->description);
                rate.reason_code = Trimmed(reason->text);
            }
        }
        rates.push_back(std::move(rate));
    }
    // Sorted as numbers, because as texts "10" would come before "2".
    std::sort(rates.begin(), rates.end(), [](const TaxRate& a, const TaxRate& b) { return a.code < b.code; });
    return rates;
}

void WriteTaxRates(const std::vector<TaxRate>& rates) {
    Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return;
    params->BeginEdit();
    Table& working = params->Working();
    for (const TaxRate& rate : rates) {
        // Starting from the stored record keeps the fields not set below. Looking it up in the
        // working copy also sees records put earlier in this edit.
        TypedParamRecord record = Find(working, "TIVA", rate.code).value_or(TypedParamRecord{});
        SetField(record.param_type, "TIVA");
        SetField(record.code, String::Format("%d", rate.code).View());
        SetField(record.description, rate.identifier.View());
        record.param_value = rate.rate;
        // A record that had been marked deleted comes back into use when its rate is written
        // again.
        record.deleted = false;
        (void)working.Put(&record, true);
        // An existing reason record of a taxed rate stays as it is; reading ignores it while the
        // rate is not exempt.
        if (!rate.IsExempt()) continue;
        TypedParamRecord reason = Find(working, "MIVA", rate.code).value_or(TypedParamRecord{});
        SetField(reason.param_type, "MIVA");
        SetField(reason.code, String::Format("%d", rate.code).View());
        SetField(reason.description, rate.reason.View());
        SetField(reason.text, rate.reason_code.View());
        reason.deleted = false;
        (void)working.Put(&reason, true);
    }
    params->Commit();
}

// Taxed rates pass without a reason, and so does an empty list.
bool ExemptRatesHaveReasons(const std::vector<TaxRate>& rates) {
    return std::all_of(rates.begin(), rates.end(), [](const TaxRate& rate) {
        return !rate.IsExempt() || (!rate.reason.IsEmpty() && !rate.reason_code.IsEmpty());
    });
}
