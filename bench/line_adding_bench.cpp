// Adding an article on the sales screen as a table grows: the article is looked up, merged into an
// equal line when there is one (here there is none, so every line is tried), the list recalculated
// and the list box filled again with every item. Each figure is measured in one run:
//   AddArticle: "ratio" = time to add one article to a 200-line table / to a 20-line table (at
//     most 10 is the aim); "small_us" and "large_us" are the two times.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench_folder.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "figure.h"
#include "sales/lines/order_line_list.h"
#include "ui/components/list_box.h"

namespace {

constexpr int kArticles = 40;
constexpr int kNewArticle = kArticles + 1;

template <class Record>
std::unique_ptr<Table> Registered() {
    auto table = std::make_unique<Table>(TableDef(Record::kTableName, FieldsOf<Record>()));
    table->Register();
    return table;
}

std::unique_ptr<Table> Articles() {
    auto table = Registered<ProductRecord>();
    for (int code = 1; code <= kNewArticle; ++code) {
        ProductRecord article;
        article.code = code;
        article.order_code = code;
        std::snprintf(article.short_name, sizeof article.short_name, "Article %d", code);
        article.price1 = 1 + code / 10.0;
        if (table->Insert(&article) != EditResult::Done) std::abort();
    }
    return table;
}

std::unique_ptr<Table> Employees() {
    auto table = Registered<EmployeeRecord>();
    EmployeeRecord employee;
    employee.code = 1;
    std::strcpy(employee.internal_name, "Ann");
    if (table->Insert(&employee) != EditResult::Done) std::abort();
    return table;
}

// A table of count lines with one add-on each, shown in a list box as the sales screen shows it.
struct SalesTable {
    OrderLineList lines;
    ListBox list;

    explicit SalesTable(int count) {
        list.width = 31;
        for (int i = 0; i < count; ++i) {
            OrderLine* line = lines.AddArticle(i % kArticles + 1, 1, 2.5, 1, nullptr, false);
            if (!line || !line->AddComponent((i + 1) % kArticles + 1, 1, 0.5, 1, true)) std::abort();
        }
        lines.Show(list, true, false);
    }

    double TimeOneAdd() {
        const BenchClock::time_point start = BenchClock::now();
        OrderLine* added = lines.AddArticle(kNewArticle, 1, 3, 1, &list, true);
        const double time = Seconds(start);
        if (!added) std::abort();
        lines.RemoveAt(lines.IndexOf(*added));
        return time;
    }
};

void AddArticle(benchmark::State& state) {
    const auto articles = Articles();
    const auto employees = Employees();
    SalesTable small(20), large(200);
    double small_time = 0, large_time = 0;
    for (auto _ : state) {
        small_time += small.TimeOneAdd();
        large_time += large.TimeOneAdd();
    }
    state.counters["small_us"] = small_time * 1e6 / state.iterations();
    state.counters["large_us"] = large_time * 1e6 / state.iterations();
    ReportRatio(state, "adding an article: 200-line vs 20-line table", large_time / small_time, 10);
}
BENCHMARK(AddArticle)->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace
