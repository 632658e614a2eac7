/*
 * Finds products by bar code or order code, shows prices and quantities, and rebuilds the table of
 * exploded parts. The product searches scan the table in record order and copy each record into a
 * typed struct before reading it. The rebuild first gathers all part rows in memory, expands them
 * recursively into a map of sums, and then replaces the contents of the target table.
 */
#include "data/site/products.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/format/numbers.h"

namespace {

template <class Record>
Record RecordOf(const RecordRef& ref) {
    Record record;
    std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
    return record;
}

// The field may fill its whole width without a terminator, hence the bounded length. Trailing
// blanks are dropped, so "ABC  " equals "ABC". The view points into the given buffer and must not
// outlive it.
std::string_view TextOf(const char* text, size_t size) {
    std::string_view view(text, strnlen(text, size));
    while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
    return view;
}

const Table* Products() { return Table::Lookup(ProductRecord::kTableName); }

using PartMap = std::map<std::pair<int, int>, double>;
using PartList = std::multimap<int, std::pair<int, double>>;

// Adds to out what one part contributes to product. If product 1 holds 2 of part 5 and part 5
// holds 3 of part 7, the call for part 5 recurses with 2 * 3 and books 6 under {1, 7}; part 5
// itself gets no entry. At the depth limit the quantity is booked on the part reached, which ends
// a cycle.
void Explode(const PartList& parts, int product, int part, double quantity, int depth, PartMap& out) {
    const auto [first, last] = parts.equal_range(part);
    if (first == last || depth >= kMaxPartDepth) {
        out[{product, part}] += quantity;
        return;
    }
    for (auto it = first; it != last; ++it)
        Explode(parts, product, it->second.first, quantity * it->second.second, depth + 1, out);
}

}  // namespace

std::optional<BarcodeMatch> FindProductByBarcode(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Without this an empty text would match the first product that has no bar code.
    if (text.empty()) return std::nullopt;
    if (const Table* products = Products()) {
        for (const RecordRef& ref : products->Records()) {
            const auto product = RecordOf<ProductRecord>(ref);
            if (!product.deleted && TextOf(product.bar_code, sizeof product.bar_code) == text)
                return BarcodeMatch{product.code, 0, 0, String()};
        }
    }
    if (const Table* codes = Table::Lookup(ProductBarcodeRecord::kTableName)) {
        if (const auto code = codes->Get<ProductBarcodeRecord>({text}))
            return BarcodeMatch{code->product_code, 0, 0, String()};
    }
    return std::nullopt;
}

int ProductCodeByOrderCode(int order_code) {
    const Table* products = Products();
    // Products with no order code hold 0, so a search for 0 would find one of them.
    if (!products || order_code == 0) return 0;
    for (const RecordRef& ref : products->Records()) {
        const auto product = RecordOf<ProductRecord>(ref);
        if (product.order_code == order_code && product.forsale && !product.deleted) return product.code;
    }
    return 0;
}

double ArticlePriceAtLevel(const ProductRecord& article, int level) {
    const double prices[] = {article.price1, article.price2, article.price3, article.price4, article.price5};
    return prices[std::clamp(level, 0, 4)];
}

String FormatQuantity(double quantity, const ProductRecord* article) {
    String text;
    // With the setting on, 1.75 is 14 eighths: whole 1, numerator 6 of 8, halved to "1 3/4". A
    // quantity of -0.5 is 4 eighths after the sign is removed and becomes "-1/2".
    const double eighths = quantity * 8;
    const double whole_eighths = std::round(eighths);
    // Only a quantity that is a fraction of eighths reads the setting: whole ones, nearly all of
    // them, look nothing up.
    if (std::fabs(eighths - whole_eighths) < 1e-6 && std::fmod(std::fabs(whole_eighths), 8) != 0 &&
        GetParamInt("SHFRAC", 0) != 0) {
        long long n = static_cast<long long>(std::fabs(whole_eighths));
        // The numerator cannot be 0 here, because the condition above ruled out multiples of 8;
        // otherwise the halving loop would never end.
        long long whole = n / 8, numerator = n % 8, denominator = 8;
        while (numerator % 2 == 0) numerator /= 2, denominator /= 2;
        if (quantity < 0) text.AppendChar('-');
        if (whole != 0) text.AppendFormat("%lld ", whole);
        text.AppendFormat("%lld/%lld", numerator, denominator);
    } else {
        text = FormatCompact(quantity);
    }
    if (article && article->accounting_type != 0) {
        const std::string_view unit = TextOf(article->unit, sizeof article->unit);
        if (!unit.empty()) text.Append(unit);
    }
    return text;
}

void BuildExplodedProductParts() {
    Table* exploded = Table::Lookup(ExplodedProductPartRecord::kTableName);
    if (!exploded) return;
    PartList parts;
    if (const Table* source = Table::Lookup(ProductPartRecord::kTableName)) {
        for (const RecordRef& ref : source->Records()) {
            const auto part = RecordOf<ProductPartRecord>(ref);
            parts.emplace(part.product_code, std::pair{part.part_code, part.qnt});
        }
    }
    PartMap out;
    // Depth starts at 1 because the row itself is already the first level below the product.
    for (const auto& [product, part] : parts) Explode(parts, product, part.first, part.second, 1, out);
    exploded->Clear();
    for (const auto& [key, quantity] : out) {
        ExplodedProductPartRecord record;
        record.product_code = key.first;
        record.part_code = key.second;
        record.qnt = quantity;
        (void)exploded->Put(&record, false);
    }
}
