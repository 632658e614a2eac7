/*
 * Adds up the sold lines of a day by tax rate and prints the result as a table. AccumulateVatMap
 * reads the lines one after another, drops those that do not count and adds the rest to the entry
 * that EntryFor finds or opens for their rate. PrintTaxTable starts from an empty map, fills it,
 * sorts it and then prints from it, so the sums under the table come from the same entries as the
 * rows. Amounts are doubles, so tests for zero use a small tolerance.
 */
#include "closing/reports/tax_table.h"

#include <algorithm>
#include <cmath>

#include "closing/reports/report_money.h"
#include "closing/reports/sold_lines.h"
#include "data/catalogue/product_records.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"

namespace {

constexpr double kZero = 1e-6;
constexpr int kDiscountPercentageProduct = 7;  // `product_type` of an article that applies a discount

// Without a product table, or for a code it does not hold, the answer is false, so the line stays
// in the totals.
bool IsDiscountPercentageArticle(const Table* products, int code) {
    if (!products) return false;
    const std::optional<ProductRecord> article = products->GetByCode<ProductRecord>(code);
    return article && article->product_type == kDiscountPercentageProduct;
}

// An offer takes precedence: the discount amount is used when the offer amount is exactly 0, and
// the two are not added together.
double GivenAwayValue(const LineItem& line) {
    const double offer = line.OfferAmount();
    return offer != 0 ? offer : line.DiscountAmount();
}

// Rates are matched by exact comparison, so 23 and 23.5 get separate entries. The reference points
// into the map's fixed array and stays valid while further rates are added, but sorting the map
// puts other contents behind it.
VatEntry& EntryFor(VatMap& map, double rate) {
    for (int i = 1; i <= map.count; ++i) {
        if (map.entries[i].rate == rate) return map.entries[i];
    }
    if (map.count < VatMap::kMaxRates) {
        VatEntry& entry = map.entries[++map.count];
        entry = VatEntry{};
        entry.rate = rate;
        return entry;
    }
    // With 20 rates open, a line of a 21st lands here. This entry's rate is not set, as it can mix
    // several.
    return map.entries[0];
}

}  // namespace

bool CompareRates(const VatEntry& a, const VatEntry& b) { return a.rate < b.rate; }

void VatMap::SortByRate() {
    // The range starts at index 1, so the collecting entry 0 keeps its place whatever its rate.
    if (count > 1) std::stable_sort(entries.begin() + 1, entries.begin() + 1 + count, CompareRates);
}

// The map is not cleared first, so amounts already in it are kept and added to.
void AccumulateVatMap(VatMap& map, const Table* headers, const Table* details, bool from_discounts,
                      bool externals) {
    const bool round_per_line = ProgramSettings.GetInt("VATRoundPeriod") == 0;
    const bool prices_without_tax = (CountryFlags & kPricesWithoutTax) != 0;
    const Table* products = Table::Lookup(ProductRecord::kTableName);

    SoldLineReader reader(headers, details);
    while (const std::optional<SoldLine> sold = reader.Next()) {
        QuickScheduler();
        const LineItem& line = sold->line;
        if (line.operation_type != kSoldOperation) continue;
        if (!PassesExternalsTest(*sold->header, externals)) continue;
        if (IsDiscountPercentageArticle(products, line.product_code)) continue;

        const double net = line.NetValue();
        double value = 0;
        if (from_discounts) {
            // A line that still has a net value adds nothing here; its partial discount is left
            // out of this map.
            if (std::fabs(net) <= kZero) value = GivenAwayValue(line);
        } else {
            value = net;
            // Example: 2 pieces at 5.00 give a gross of 10.00. A net of 8.00 differs from it, so
            // the line's discount amount goes to discounts; a net of 0 sends the value given away
            // to offers instead.
            const double gross = RoundMoney(line.qnt * line.base_price);
            map.without_discounts += gross;
            if (std::fabs(value - gross) > kZero) {
                if (std::fabs(value) <= kZero) {
                    map.offers += GivenAwayValue(line);
                } else {
                    map.discounts += line.DiscountAmount();
                }
            }
        }
        // Comes after the gross and offer sums, so a line given away whole still counts there but
        // opens no rate entry.
        if (std::fabs(value) <= kZero) continue;

        VatEntry& entry = EntryFor(map, line.tax);
        double vat = 0;
        if (prices_without_tax) {
            vat = value * 0.01 * line.tax;
        } else {
            // The value contains the tax: 12.30 at 23 % gives 12.30 * (1 - 1 / 1.23) = 2.30 VAT,
            // leaving a base of 10.00. A rate of 0 gives no VAT.
            vat = value * (1 - 1 / (line.tax * 0.01 + 1));
            if (round_per_line) vat = RoundMoney(vat);
        }
        entry.base += value - vat;
        entry.vat += vat;
        entry.total += value;
    }
    for (int i = 1; i <= map.count; ++i) {
        VatEntry& entry = map.entries[i];
        // Rounding comes after all lines are in, and the base is then derived again from the
        // total, so that base and rounded VAT still add up to it. Entry 0 is not part of this
        // loop.
        entry.vat = RoundMoney(entry.vat);
        entry.base = entry.total - entry.vat;
    }
}

VatMap PrintTaxTable(PrintJob& job, const DayDocuments& docs, bool stop_after_totals, bool from_discounts,
                     bool externals) {
    VatMap map;
    AccumulateVatMap(map, docs.fdocheader, docs.fdocdetail, from_discounts, externals);
    // The base column keeps its width but stays blank when prices are kept without tax.
    const bool show_base = (CountryFlags & kPricesWithoutTax) == 0;

    job.AddCentredLine(from_discounts ? Translate("VAT MAP FROM DISCOUNTS") : Translate("TAX TABLE"));
    job.AddControl(PrintCode::UnderlineOn);
    job.AddText(Translate("Tax          Base        VAT       Total"));
    job.AddControl(PrintCode::UnderlineOff);
    job.AddControl(PrintCode::LineFeed);
    job.AddControl(PrintCode::Separator);

    map.SortByRate();
    map.entries[0] = VatEntry{};  // rates past the twentieth are not shown

    // Adds up the VAT amounts already rounded per rate, so the total row agrees with the rows
    // above it. It is filled for a single rate too, since the grand total below prints it even
    // when the total row is left out.
    VatEntry sum;
    for (int i = 1; i <= map.count; ++i) {
        const VatEntry& entry = map.entries[i];
        const String base = show_base ? FormatReportMoney(entry.base) : String();
        job.NextHeading(String::Format("%5.2f %12s %9s%12s", entry.rate, base.CStr(),
                                       FormatReportMoney(entry.vat).CStr(),
                                       FormatReportMoney(entry.total).CStr()));
        sum.base += entry.base;
        sum.vat += entry.vat;
        sum.total += entry.total;
    }
    job.CloseHeading();
    if (map.count > 1) {
        const String base = show_base ? FormatReportMoney(sum.base) : String();
        job.AddLine(String::Format(Translate("Total%12s %10s%12s"), base.CStr(),
                                   FormatReportMoney(sum.vat).CStr(), FormatReportMoney(sum.total).CStr()));
    }
    if (stop_after_totals || from_discounts) return map;

    job.AddControl(PrintCode::LineFeed);
    job.AddLine(String::Format(Translate("Total without discounts %16s"),
                               FormatReportMoney(map.without_discounts).CStr()));
    job.AddLine(
        String::Format(Translate("Discounts               %16s"), FormatReportMoney(map.discounts).CStr()));
    job.AddLine(
        String::Format(Translate("Offers                  %16s\aL40"), FormatReportMoney(map.offers).CStr()));
    job.AddLine(
        String::Format(Translate("Grand Total             %16s"), FormatReportMoney(sum.total).CStr()));
    return map;
}
