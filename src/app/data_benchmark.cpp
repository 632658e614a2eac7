/*
 * Repeats one chain of filter, group, join and sort over the live product and document-detail
 * tables and drops the result. It takes no time itself and reports nothing, and it does no work
 * when either table is not registered.
 */
#include "app/data_benchmark.h"

#include "data/catalogue/document_records.h"
#include "data/catalogue/product_records.h"
#include "data/tables/table.h"

namespace {

constexpr int kRounds = 1000;
constexpr int kAtLeast = 5;  // ">="
constexpr int kAtMost = 2;   // "<="

}  // namespace

void RunQueryBenchmark() {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    const Table* details = Table::Lookup(DocDetailRecord::kTableName);
    if (!products || !details) return;
    Table result;
    for (int round = 0; round < kRounds; ++round) {
        // Each intermediate table is released when the next one replaces it.
        Table names = products->Select("code,name");
        // The two filters together keep a closed range: codes 60 and 110 are both in.
        Table sold = details->FilterInt("product_code", kAtLeast, 60).FilterInt("product_code", kAtMost, 110);
        Table totals = sold.Select("product_code,qnt").Group("GROUP,SUM");
        result = totals.LeftJoin(names, "product_code", "code").Sort("qnt", true);
    }
}
