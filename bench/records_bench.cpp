// The record store's costs as a table grows. Each figure is a ratio measured in one run:
//   UpdateAndSaveOne: "ratio" = time to change one record of a 100,000-record file table and save
//     it through the journal / the same in a 100-record table (at most 2 is the aim).
//   FindByCode: "ratio" = time of a key lookup in 100,000 records / in 100 records.
//   InsertInKeyOrder: "us_per_record" = cost of one insertion while 100,000 records are added.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "bench_folder.h"
#include "data/catalogue/product_records.h"
#include "data/files/table_file.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "figure.h"

namespace {

// Fills a table with codes 1 to count without gaps, so that any code drawn from that range is
// found. Prices follow the code: 250 costs 2.50.
Table Products(const char* name, int count) {
    Table table;
    table.Open(TableDef(name, FieldsOf<ProductRecord>()));
    ProductRecord product;
    for (int code = 1; code <= count; ++code) {
        product.code = code;
        product.price1 = code / 100.0;
        if (table.Insert(&product) != EditResult::Done) std::abort();
    }
    // The filling is saved here, outside any timed part, so a later timed save does not carry
    // these insertions.
    if (table.Save(kSaveRewrite) != Table::SaveResult::Saved) std::abort();
    return table;
}

void UpdateAndSaveOne(benchmark::State& state) {
    BenchFolder folder;
    Table small = Products("files.data.small", 100);
    Table large = Products("files.data.large", 100000);
    // The fixed seed draws the same sequence of codes in every run.
    std::mt19937 random(3);
    double small_time = 0, large_time = 0;
    auto save_one = [&](Table& table, int count) {
        // The remainder plus one stays within 1 to count: with 100 records, a draw of 250 picks
        // code 51. The record is found and copied before the clock starts, so only the update and
        // the save are timed.
        ProductRecord product = *table.GetByCode<ProductRecord>(static_cast<int>(random() % count) + 1);
        product.price1 += 1;
        const BenchClock::time_point start = BenchClock::now();
        if (table.Update(&product) != EditResult::Done) std::abort();
        table.Save();
        return Seconds(start);
    };
    // Small and large saves alternate, so a slow spell of the disk falls on both sums.
    for (auto _ : state) {
        small_time += save_one(small, 100);
        large_time += save_one(large, 100000);
    }
    // A mean over the iterations: 0.05 s over 200 saves gives 250 us.
    state.counters["small_us"] = small_time * 1e6 / state.iterations();
    state.counters["large_us"] = large_time * 1e6 / state.iterations();
    ReportRatio(state, "record change and save: 100,000 vs 100 records", large_time / small_time, 2);
}
BENCHMARK(UpdateAndSaveOne)->Unit(benchmark::kMillisecond)->Iterations(200);

void FindByCode(benchmark::State& state) {
    BenchFolder folder;
    const Table small = Products("files.data.small", 100);
    const Table large = Products("files.data.large", 100000);
    std::mt19937 random(5);
    // So many lookups share one pair of clock readings that the cost of reading the clock hardly
    // counts.
    constexpr int kLookups = 10000;
    double small_time = 0, large_time = 0;
    for (auto _ : state) {
        BenchClock::time_point start = BenchClock::now();
        // The random draw is timed with the lookup, on both sides alike.
        for (int i = 0; i < kLookups; ++i) benchmark::DoNotOptimize(small.FindByCode(random() % 100 + 1));
        small_time += Seconds(start);
        start = BenchClock::now();
        for (int i = 0; i < kLookups; ++i) benchmark::DoNotOptimize(large.FindByCode(random() % 100000 + 1));
        large_time += Seconds(start);
    }
    // Twenty iterations make 200,000 lookups, so 0.02 s in all gives 100 ns each.
    state.counters["large_ns"] = large_time * 1e9 / (state.iterations() * kLookups);
    state.counters["ratio"] = large_time / small_time;
}
BENCHMARK(FindByCode)->Unit(benchmark::kMillisecond)->Iterations(20);

void InsertInKeyOrder(benchmark::State& state) {
    const TableDef definition("files.data.memory", FieldsOf<ProductRecord>());
    double time = 0;
    for (auto _ : state) {
        // Every round starts from an empty table, so code 1 is new again. The table gets a copy of
        // the definition, which leaves the original for the next round.
        Table table{TableDef(definition)};
        ProductRecord product;
        const BenchClock::time_point start = BenchClock::now();
        // Codes rise, so each record goes in after all those before it; nothing is saved within
        // the timed part.
        for (int code = 1; code <= 100000; ++code) {
            product.code = code;
            if (table.Insert(&product) != EditResult::Done) std::abort();
        }
        // Read before the table goes out of scope, so freeing its records is not counted.
        time += Seconds(start);
    }
    state.counters["us_per_record"] = time * 1e6 / (state.iterations() * 100000.0);
}
BENCHMARK(InsertInKeyOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
