// Opening the registers of a day as the day grows: the day's tables are taken, the register list is
// filled (every header filtered, sorted and given its entry), and the last document is loaded with
// its lines, payments and till movements and its money checked, as the registers screen does before
// it is first shown. Each figure is measured in one run:
//   OpenRegisters: "ratio" = time to open a day of 10,000 documents / a day of 1,000 (at most 12 is
//     the aim), the day's tables read from their files as after a start; "small_ms" and "large_ms"
//     are the two times, each the fastest of 20 openings.
//   OpenRegistersInterleaved: the same on a day whose records were made one sale after another.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "cashday/movements/cash_movements.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/product_records.h"
#include "data/files/table_file.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "figure.h"
#include "sales/documents/document_lookups.h"
#include "sales/registers/day_document_loading.h"
#include "sales/registers/document_revision.h"
#include "sales/registers/register_list.h"
#include "sales/tables/mesa.h"
#include "ui/components/list_box.h"

namespace {

const DayNumber kToday = DateToDay(2024, 3, 5);
constexpr int kLinesPerDocument = 3;

template <size_t N>
void Copy(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

template <class Record>
std::unique_ptr<Table> Registered() {
    auto table = std::make_unique<Table>(TableDef(Record::kTableName, FieldsOf<Record>()));
    table->Register();
    return table;
}

// The day's tables as the catalogue opens them, holding documents sold by one waiter into till 1.
struct SoldDay {
    BenchFolder folder;
    std::vector<std::unique_ptr<Table>> tables;
    std::vector<std::unique_ptr<Table>> day_tables;

    static constexpr const char* kDayTables[] = {"fdocheader",    "fdochash",       "fdocdetail",
                                                 "docdetailinfo", "docdetailextra", "docheaderextra",
                                                 "fdocfooter",    "cashier",        "session"};

    // The day tables opened from their files, with their day codes.
    void OpenDayTables() {
        day_tables.clear();
        for (const char* name : kDayTables) {
            const CatalogueTable* declared = FindCatalogueTable(name);
            auto table = std::make_unique<Table>();
            table->Open(declared->Definition());
            const size_t length = std::strlen(declared->code);
            table->SetTableCode(length == 2 ? declared->code[0] - '0' : 0, declared->code[length - 1]);
            day_tables.push_back(std::move(table));
        }
    }

    // With reopen, the sold day is written to its files and read back, as the till holds a day after
    // a start (each table's records together in memory); without it, as the sales of a running day
    // leave them, interleaved with each other.
    SoldDay(int documents, bool reopen) {
        OpenDayTables();
        auto day = Registered<BusinessDayRecord>();
        BusinessDayRecord business_day;
        business_day.data = kToday;
        if (day->Insert(&business_day) != EditResult::Done) std::abort();
        tables.push_back(std::move(day));
        auto employees = Registered<EmployeeRecord>();
        EmployeeRecord waiter;
        waiter.code = 3;
        Copy(waiter.internal_name, "Ana");
        if (employees->Insert(&waiter) != EditResult::Done) std::abort();
        tables.push_back(std::move(employees));
        auto products = Registered<ProductRecord>();
        ProductRecord tea;
        tea.code = 1;
        Copy(tea.short_name, "Tea");
        if (products->Insert(&tea) != EditResult::Done) std::abort();
        tables.push_back(std::move(products));

        Table& headers = *Table::Lookup(DocHeaderRecord::kTableName);
        Table& details = *Table::Lookup(DocDetailRecord::kTableName);
        Table& payments = *Table::Lookup(DocFooterRecord::kTableName);
        Table& movements = *Table::Lookup(CashMovement::kTableName);
        for (int process = 1; process <= documents; ++process) {
            DocHeaderRecord header;
            header.process = process;
            header.doc_type = 13;
            header.doc_number = process;
            header.abs_number = process;
            header.table_id = process % 40 + 1;
            header.closing_emp = 3;
            header.client_code = 999999;
            header.total = 7.50;
            std::snprintf(header.closing_hour, sizeof header.closing_hour, "%02d:%02d", (process / 60) % 24,
                          process % 60);
            (void)headers.Put(&header, false);
            for (int seq = 1; seq <= kLinesPerDocument; ++seq) {
                DocDetailRecord line;
                line.process = process;
                line.seq_number = seq;
                line.operation_type = 1;
                line.product_code = 1;
                line.qnt = 1;
                line.base_price = 2.50;
                Copy(line.description, "Tea");
                (void)details.Put(&line, false);
            }
            DocFooterRecord payment;
            payment.process = process;
            payment.pay_method = 1;
            payment.pay_value = 7.50;
            (void)payments.Put(&payment, false);
            CashMovement movement;
            movement.doc_type = DocumentClass(13);
            movement.doc_number = process;
            movement.pay_method = 1;
            movement.cashier_value = 7.50;
            movement.debt_entity_type = kCashierEndpoint;
            movement.debt_entity_number = 1;
            movement.credit_entity_type = kHouseEndpoint;
            (void)movements.Put(&movement, false);
        }
        if (!reopen) return;
        for (const auto& table : day_tables) {
            if (table->Save(kSaveRewrite) != Table::SaveResult::Saved) std::abort();
        }
        OpenDayTables();
        if (Table::Lookup(DocHeaderRecord::kTableName)->Count() != documents) std::abort();
    }

    // What the screen does before it is first shown; the loaded document's total comes back.
    static double Open() {
        DayDocuments day;
        day.OpenDay(kToday);
        ListBox list;
        FillRegisterList(day, list, {}, true, false);
        const int process = list.SelectedCode() - kRegisterCodeBase;
        Mesa mesa(0, 0, true);
        std::vector<PaymentLine> payments;
        if (!LoadDocument(day, mesa, process, &payments)) std::abort();
        if (CheckDocumentPayments(mesa.header, day).refused) std::abort();
        if (DocumentIdText(day, process, false).IsEmpty()) std::abort();
        return mesa.lines.NetTotal() +
               static_cast<double>(RegisterClientText(mesa.header.client_code).Length());
    }
};

// The fastest CPU time of the rounds: the machine's other work only ever adds time.
double TimeOpen(int documents, bool reopen, int rounds) {
    SoldDay day(documents, reopen);
    double fastest = 1e9;
    double check = 0;
    for (int i = 0; i < rounds; ++i)
        fastest = std::min(fastest, CpuSeconds([&] { check += SoldDay::Open(); }));
    benchmark::DoNotOptimize(check);
    return fastest;
}

void OpenRegisters(benchmark::State& state) {
    double small = 0, large = 0;
    for (auto _ : state) {
        // Days of both sizes in turns, five of each made afresh.
        const TwoSides sides = FastestInTurns(
            5, [] { return TimeOpen(1000, true, 20); }, [] { return TimeOpen(10000, true, 20); });
        small = sides.small;
        large = sides.large;
    }
    state.counters["small_ms"] = small * 1e3;
    state.counters["large_ms"] = large * 1e3;
    ReportRatio(state, "registers: 10,000 vs 1,000 documents", large / small, 12);
}
BENCHMARK(OpenRegisters)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same on the running day whose records the sales allocated one after another.
void OpenRegistersInterleaved(benchmark::State& state) {
    double small = 0, large = 0;
    for (auto _ : state) {
        const TwoSides sides = FastestInTurns(
            5, [] { return TimeOpen(1000, false, 20); }, [] { return TimeOpen(10000, false, 20); });
        small = sides.small;
        large = sides.large;
    }
    state.counters["small_ms"] = small * 1e3;
    state.counters["large_ms"] = large * 1e3;
    ReportRatio(state, "registers: 10,000 vs 1,000 documents, made sale after sale", large / small, 12);
}
BENCHMARK(OpenRegistersInterleaved)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
