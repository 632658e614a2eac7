// The relational operators against SQLite in memory on the same rows. The figure is a ratio
// measured in one run:
//   SalesByProductVersusSqlite: "ratio" = time for the operators to select the product names,
//     filter 100,000 document lines to products 60 to 110, select product and quantity, group with
//     sums, left-join the names and sort by quantity / time for SQLite to answer the same query
//     over tables already in memory (at most 1 is the aim).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "data/catalogue/document_records.h"
#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "figure.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both sides are timed with this steady clock, so a change of the system time during a run cannot
// distort either total.
double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

constexpr int kLines = 100000;
// Shared by the line generator and the product table: lines draw codes 0 to 199 and the product
// table holds just those, so each line has a name to join. Below 111, the filtered range would
// lose products.
constexpr int kProducts = 200;

Table DetailTable() {
    // The fixed seed gives the same rows on each run. Three numbers are drawn per line, so adding
    // or removing a draw changes all the rows after it.
    std::mt19937 random(7);
    Table table(TableDef("fdocdetail", FieldsOf<DocDetailRecord>()));
    for (int i = 0; i < kLines; ++i) {
        DocDetailRecord line;
        line.process = 1000 + i / 8;
        line.seq_number = i % 8 + 1;
        line.product_code = static_cast<int32_t>(random() % kProducts);
        line.qnt = 1 + static_cast<double>(random() % 3);
        line.base_price = static_cast<double>(random() % 10000) / 100;
        if (table.Insert(&line) != EditResult::Done) std::abort();
    }
    return table;
}

Table ProductTable() {
    Table table(TableDef("orvtmart", FieldsOf<ProductRecord>()));
    for (int code = 0; code < kProducts; ++code) {
        ProductRecord product;
        product.code = code;
        std::snprintf(product.name, sizeof product.name, "product %d", code);
        if (table.Insert(&product) != EditResult::Done) std::abort();
    }
    return table;
}

// Copies the columns the query needs, plus the line key, into a new database. The caller owns the
// returned connection and must close it.
sqlite3* SqliteCopy(const Table& details, const Table& products) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // The closing "begin" opens one transaction around all the inserts, ended by the "commit"
    // below; otherwise each insert would be a transaction of its own.
    sqlite3_exec(db,
                 "create table fdocdetail (process int, seq_number int, product_code int, qnt real, "
                 "primary key (process, seq_number));"
                 "create table orvtmart (code int primary key, name text);"
                 "begin",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into fdocdetail values (?,?,?,?)", -1, &insert, nullptr);
    for (int i = 0; i < details.Count(); ++i) {
        const auto line = details.GetAt<DocDetailRecord>(i);
        sqlite3_bind_int(insert, 1, line->process);
        sqlite3_bind_int(insert, 2, line->seq_number);
        sqlite3_bind_int(insert, 3, line->product_code);
        sqlite3_bind_double(insert, 4, line->qnt);
        sqlite3_step(insert);
        // A stepped statement must be reset before new values can be bound to it.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_prepare_v2(db, "insert into orvtmart values (?,?)", -1, &insert, nullptr);
    for (int i = 0; i < products.Count(); ++i) {
        const auto product = products.GetAt<ProductRecord>(i);
        sqlite3_bind_int(insert, 1, product->code);
        sqlite3_bind_text(insert, 2, product->name, -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    return db;
}

void SalesByProductVersusSqlite(benchmark::State& state) {
    const Table details = DetailTable();
    const Table products = ProductTable();
    sqlite3* db = SqliteCopy(details, products);
    sqlite3_stmt* query = nullptr;
    // Compiled once, ahead of the loop, so SQLite's parsing and planning are not in its time.
    sqlite3_prepare_v2(db,
                       "select d.product_code, sum(d.qnt) as qnt, p.name from fdocdetail d "
                       "left join orvtmart p on p.code = d.product_code "
                       "where d.product_code >= 60 and d.product_code <= 110 "
                       "group by d.product_code order by qnt",
                       -1, &query, nullptr);
    double ours = 0, theirs = 0;
    int our_rows = 0, their_rows = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const Table names = products.Select("code,name");
        // Grouping comes before the join, so names are looked up for at most 51 products instead
        // of about 25,500 filtered lines.
        const Table result = details.FilterInt("product_code", 5, 60)
                                 .FilterInt("product_code", 2, 110)
                                 .Select("product_code,qnt")
                                 .Group("GROUP,SUM")
                                 .LeftJoin(names, "product_code", "code")
                                 .Sort("qnt", true);
        // Keeps the compiler from dropping the unused result, and comes before the clock is read.
        // The result itself is freed at the end of the round, outside both timings.
        benchmark::DoNotOptimize(result.Records().data());
        ours += Seconds(start);
        our_rows = result.Count();

        start = Clock::now();
        their_rows = 0;
        while (sqlite3_step(query) == SQLITE_ROW) ++their_rows;
        // Rewinds the query so that the next round runs it afresh.
        sqlite3_reset(query);
        theirs += Seconds(start);
    }
    // Compares the row counts of the last round, not the values.
    if (our_rows != their_rows) state.SkipWithError("the answers differ in size");
    // The statement goes first: sqlite3_close refuses a connection that still has one open.
    sqlite3_finalize(query);
    sqlite3_close(db);
    // Total seconds become mean milliseconds per round: 0.5 s over 50 rounds is 10 ms.
    state.counters["operators_ms"] = ours * 1000 / state.iterations();
    state.counters["sqlite_ms"] = theirs * 1000 / state.iterations();
    ReportRatio(state, "sales by product: relational operators vs SQLite", ours / theirs, 1);
}
BENCHMARK(SalesByProductVersusSqlite)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
