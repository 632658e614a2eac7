// Table files against SQLite in memory, and the cost of saving one record as a table grows. Each
// figure is a ratio measured in one run:
//   LoadVersusSqlite: "ratio" = time to load 100,000 document lines from their table file / time
//     for SQLite to take the same rows into an in-memory table (at most 1 is the aim).
//   SaveOneRecord: "ratio" = time to change and save one record (Table::Put, Table::Save) of a
//     100,000-record table through the
//     journal (log, in-place line, syncs) / the same in a 100-record table (at most 2 is the aim);
//     the row with argument 0 leaves the log and the syncs out.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "data/catalogue/document_records.h"
#include "data/files/table_file.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "figure.h"

namespace {

// Builds the rows for both benchmarks. The fixed seed gives the same rows in each run, so that
// figures of different runs rest on equal data.
std::vector<DocDetailRecord> DetailLines(int count) {
    std::mt19937 random(7);
    std::vector<DocDetailRecord> lines(count);
    for (int i = 0; i < count; ++i) {
        DocDetailRecord& line = lines[i];
        line.process = 1000 + i / 8;
        line.seq_number = i % 8 + 1;
        line.operation_type = 1;
        line.abs_number = i;
        line.product_code = static_cast<int32_t>(random() % 200);
        line.request_code = line.product_code;
        std::snprintf(line.description, sizeof line.description, "item %d", line.product_code);
        line.qnt = 1 + static_cast<double>(random() % 3);
        // Whole cents from 0.00 to 99.99.
        line.base_price = static_cast<double>(random() % 10000) / 100;
        line.tax = 23;
        // Five characters and the terminator, so the field must hold at least six bytes.
        std::strcpy(line.operation_time, "12:30");
        line.employee_code = static_cast<int32_t>(random() % 20);
        std::strcpy(line.relation_time, "00:00");
        line.source = 1;
        line.warehouse_code = 1;
    }
    return lines;
}

// Covers the whole life of the database, from opening to closing, and all of it counts as SQLite's
// time in LoadVersusSqlite.
void InsertIntoSqlite(const std::vector<DocDetailRecord>& lines) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    // The 19 columns stand in the order in which the loop below binds them; a column added here
    // needs a placeholder and a bind at the same position.
    sqlite3_exec(
        db,
        "create table fdocdetail (process int, seq_number int, operation_type int, abs_number int, "
        "product_code int, request_code int, description text, qnt real, base_price real, discount real, "
        "offer real, tax real, operation_time text, employee_code int, relation_time text, "
        "relation_seq_number int, source int, promotion int, warehouse_code int, "
        "primary key (process, seq_number))",
        nullptr, nullptr, nullptr);
    // One transaction spans all the rows; without it each insert would be a transaction of its own
    // and SQLite would look slower than it need be.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into fdocdetail values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                       &insert, nullptr);
    for (const DocDetailRecord& line : lines) {
        // SQLite numbers parameters from 1, hence the increment before each bind.
        int column = 0;
        for (int value : {line.process, line.seq_number, line.operation_type, line.abs_number,
                          line.product_code, line.request_code})
            sqlite3_bind_int(insert, ++column, value);
        // SQLITE_STATIC makes SQLite keep the pointer and not a copy. The text must stay unchanged
        // until the step below, which holds as the lines belong to the caller.
        sqlite3_bind_text(insert, ++column, line.description, -1, SQLITE_STATIC);
        for (double value : {line.qnt, line.base_price, line.discount, line.offer, line.tax})
            sqlite3_bind_double(insert, ++column, value);
        sqlite3_bind_text(insert, ++column, line.operation_time, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, ++column, line.employee_code);
        sqlite3_bind_text(insert, ++column, line.relation_time, -1, SQLITE_STATIC);
        for (int value : {line.relation_seq_number, line.source, line.promotion, line.warehouse_code})
            sqlite3_bind_int(insert, ++column, value);
        sqlite3_step(insert);
        // The statement must be reset before new values can be bound for the next row.
        sqlite3_reset(insert);
    }
    // Finalised before the close, since sqlite3_close refuses a connection that still has open
    // statements.
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void LoadVersusSqlite(benchmark::State& state) {
    BenchFolder folder;
    const std::vector<DocDetailRecord> lines = DetailLines(100000);
    auto def = std::make_shared<const TableDef>("fdocdetail", FieldsOf<DocDetailRecord>());
    {
        // The inner block ends the life of the TableFile before the loop opens a table on the same
        // definition.
        TableFile file(def);
        std::vector<const void*> records;
        // Only pointers into the lines are collected, so the vector must not change until Rewrite
        // returns.
        for (const DocDetailRecord& line : lines) records.push_back(&line);
        if (!file.Rewrite(records, kSaveRewrite)) std::abort();
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        BenchClock::time_point start = BenchClock::now();
        // A new table in each round makes each Open a full load. It is destroyed at the end of the
        // round, outside both timed spans.
        Table table;
        table.Open(def);
        ours += Seconds(start);
        // A load that lost rows would make the ratio meaningless. The check runs after the first
        // time is taken and before the second clock starts.
        if (table.Count() != static_cast<int>(lines.size())) std::abort();
        start = BenchClock::now();
        InsertIntoSqlite(lines);
        theirs += Seconds(start);
    }
    // The sums are turned into a mean for each round; the ratio below needs no division, as both
    // sums cover the same rounds.
    state.counters["table_file_ms"] = ours * 1000 / state.iterations();
    state.counters["sqlite_ms"] = theirs * 1000 / state.iterations();
    ReportRatio(state, "loading 100,000 lines: table file vs SQLite", ours / theirs, 1);
}
BENCHMARK(LoadVersusSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

void SaveOneRecord(benchmark::State& state) {
    BenchFolder folder;
    const std::vector<DocDetailRecord> lines = DetailLines(100000);
    // The two definitions share their fields and differ in name, so the tables are kept in
    // separate files.
    auto small_def = std::make_shared<const TableDef>("files.data.small", FieldsOf<DocDetailRecord>());
    auto large_def = std::make_shared<const TableDef>("files.data.large", FieldsOf<DocDetailRecord>());
    Table small, large;
    small.Open(small_def);
    large.Open(large_def);
    for (int i = 0; i < 100000; ++i) {
        if (i < 100) (void)small.Put(&lines[i], false);
        (void)large.Put(&lines[i], false);
    }
    // Both tables are written whole before the loop, so that each timed save has just one changed
    // record to bring to disk.
    if (small.Save(kSaveRewrite) != Table::SaveResult::Saved ||
        large.Save(kSaveRewrite) != Table::SaveResult::Saved)
        std::abort();
    // With the argument 0 the journal neither logs nor syncs ("TRNSCT"): the program's own share.
    const bool syncs = state.range(0) != 0;
    // The function returns true to switch the log off, and captures its flag by value so that it
    // does not depend on this scope.
    Journal::Instance().SetLogSwitchedOff([syncs] { return !syncs; });
    std::mt19937 random(3);
    double small_time = 0, large_time = 0;
    auto save_one = [&](Table& table, int count) {
        // Every save changes the record to a value it never had.
        static int serial = 0;
        // Picks one of the first count lines, which are the ones the table holds, so the key
        // exists and Put changes a record. The count must not exceed the table's size.
        DocDetailRecord changed = lines[random() % count];
        // The remainder is taken before the division: serial 1234 gives 1.234. After a million
        // saves the quantity repeats, but abs_number still differs.
        changed.qnt = ++serial % 1000000 / 1000.0;
        changed.abs_number = serial;
        // Starts after the changed record is composed, so the time covers Put and Save alone.
        BenchClock::time_point start = BenchClock::now();
        (void)table.Put(&changed, true);
        if (table.Save() != Table::SaveResult::Saved) std::abort();
        return Seconds(start);
    };
    for (auto _ : state) {
        // The two tables take turns within one round, so a slow spell of the machine or disk falls
        // on both.
        small_time += save_one(small, 100);
        large_time += save_one(large, 100000);
    }
    state.counters["small_us"] = small_time * 1e6 / state.iterations();
    state.counters["large_us"] = large_time * 1e6 / state.iterations();
    if (state.range(0) != 0)
        ReportRatio(state, "saving one record: 100,000 vs 100 records", large_time / small_time, 2);
    else
        ReportRatio(state, "saving one record without log or syncs: 100,000 vs 100 records",
                    large_time / small_time, 2);
    // The journal is one shared instance, so the switch is taken back before the next benchmark
    // runs.
    Journal::Instance().SetLogSwitchedOff(nullptr);
}
// Both rows run 500 rounds, so their means rest on equally many saves.
BENCHMARK(SaveOneRecord)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace
