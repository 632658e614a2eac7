/*
 * Works out what the family row, the sub-family row and the product grid offer, reading the
 * catalogue tables afresh on each call and keeping nothing in between. ListFamilyPages gives the
 * codes of one level, and a code from it goes to ListPageProducts, which tells a sub-family from a
 * fast page by its size. Families and products barred at the table's local or at this terminal are
 * left out. ChooseProductGrid and PageCount are plain arithmetic that turns a product count into a
 * grid and a number of pages. A missing table gives an empty or shorter list, not an error.
 */
#include "sales/screens/sales_pages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/settings/terminal_identity.h"
#include "sales/tables/mesa.h"

namespace {

// Kinds in the exclusion key, which pairs a place and its kind with an entity and its kind.
constexpr int kExclusionAtTerminal = 0;
constexpr int kExclusionAtLocal = 1;
constexpr int kEntityFamily = 2;

bool FastPagesExist() {
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    return params && params->ExistsWhere({{"param_type", "PAGR"}});
}

std::vector<int> FastPageCodes() {
    std::vector<int> codes;
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return codes;
    for (int i = 0; i < params->Count(); ++i) {
        const auto record = params->GetAt<TypedParamRecord>(i);
        if (record && std::strcmp(record->param_type, "PAGR") == 0) codes.push_back(std::atoi(record->code));
    }
    return codes;
}

// One matching exclusion is enough, at the local or at this terminal. Without the exclusion table
// nothing is barred.
bool FamilyBarred(int family, int local) {
    const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    if (!exclusions) return false;
    return exclusions->Exists({local, kExclusionAtLocal, family, kEntityFamily, 0, 0}) ||
           exclusions->Exists({ThisTerminal.number, kExclusionAtTerminal, family, kEntityFamily, 0, 0});
}

bool SortsByName() { return GetParamInt("REGBTN", 0) == 1; }

}  // namespace

std::vector<int> ListFamilyPages(const Mesa& table, int family, int level) {
    const bool fast_pages = FastPagesExist();
    if (family == 0 && level == 1 && fast_pages) return FastPageCodes();

    std::vector<FamilyRecord> families;
    if (const Table* records = Table::Lookup(FamilyRecord::kTableName)) {
        for (int i = 0; i < records->Count(); ++i) {
            auto record = records->GetAt<FamilyRecord>(i);
            if (!record || record->deleted) continue;
            const int code = record->code;
            // Integer division cuts a code down to its family: 1234 / 100 * 100 is 1200, so 1234
            // is a sub-family of 1200, while 1200 itself passes at level 0 alone.
            const bool wanted = level == 0 ? code % 100 == 0 : code % 100 != 0 && code / 100 * 100 == family;
            if (wanted && !FamilyBarred(code, table.state.local_code)) families.push_back(*record);
        }
    }
    std::stable_sort(families.begin(), families.end(),
                     [](const FamilyRecord& a, const FamilyRecord& b) { return a.btn_order < b.btn_order; });
    std::vector<int> codes;
    // Added after the sort, so that the fast pages entry stays first whatever the btn_order of the
    // families.
    if (level == 0 && fast_pages) codes.push_back(0);
    for (const FamilyRecord& record : families) codes.push_back(record.code);
    return codes;
}

PageProducts ListPageProducts(const Mesa& table, int code) {
    PageProducts page;
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    if (!products) return page;
    const int local = table.state.local_code;
    const int terminal = ThisTerminal.number;
    std::vector<ProductRecord> found;

    if (std::abs(code) >= kFirstFamilyCode) {
        if (const Table* families = Table::Lookup(FamilyRecord::kTableName)) {
            const auto family = families->GetByCode<FamilyRecord>(code);
            page.auto_addon = family && family->auto_addon;
        }
        for (int i = 0; i < products->Count(); ++i) {
            auto record = products->GetAt<ProductRecord>(i);
            if (!record || record->family_code != code || !record->forsale || record->deleted) continue;
            if (ProductExcluded(record->code, record->family_code, local, terminal)) continue;
            found.push_back(*record);
        }
        const bool by_name = SortsByName();
        std::stable_sort(found.begin(), found.end(),
                         [by_name](const ProductRecord& a, const ProductRecord& b) {
                             if (a.btn_order != b.btn_order) return a.btn_order < b.btn_order;
                             // The name breaks ties of btn_order when REGBTN is 1. Otherwise the
                             // two count as equal and the stable sort keeps their table order.
                             return by_name && std::strcmp(a.button_name, b.button_name) < 0;
                         });
    } else {
        const Table* pages = Table::Lookup(FastPageProductRecord::kTableName);
        for (int i = 0; pages && i < pages->Count(); ++i) {
            const auto entry = pages->GetAt<FastPageProductRecord>(i);
            if (!entry || entry->page_code != code) continue;
            // Product code 0 is a marker, not a product: it turns on the follow-up column for the
            // page.
            if (entry->product_code == 0) {
                page.auto_addon = true;
                continue;
            }
            auto record = products->GetByCode<ProductRecord>(entry->product_code);
            if (!record || record->deleted) continue;
            if (ProductExcluded(record->code, record->family_code, local, terminal)) continue;
            found.push_back(*record);
        }
        if (SortsByName())
            std::stable_sort(found.begin(), found.end(), [](const ProductRecord& a, const ProductRecord& b) {
                return std::strcmp(a.button_name, b.button_name) < 0;
            });
    }
    for (const ProductRecord& record : found) page.products.push_back(record.code);
    return page;
}

GridShape ChooseProductGrid(int count, int maximum) {
    static constexpr GridShape kShapes[] = {{1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 4}, {3, 5}, {3, 6},
                                            {4, 5}, {4, 6}, {5, 6}, {5, 7}, {5, 8}, {6, 8}, {7, 8}};
    // With 30 products and a maximum of 24 there are 2 pages, and 3 by 5 is the first shape with
    // 15 * 2 >= 30, so the pages hold 15 and 15 instead of 24 and 6.
    const int pages = PageCount(count, maximum);
    for (const GridShape& shape : kShapes)
        if (shape.Capacity() >= maximum || shape.Capacity() * pages >= count) return shape;
    // Reached when the maximum is above 56, the largest shape, and the products overflow it.
    return kShapes[std::size(kShapes) - 1];
}

int PageCount(int entries, int per_page) {
    // An empty list still counts as one page, so callers can divide by the result or take a
    // remainder with it.
    if (per_page <= 0 || entries <= 0) return 1;
    return (entries + per_page - 1) / per_page;
}
