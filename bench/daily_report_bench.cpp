// The daily report of a business day costs time in proportion to the day's documents. The figure is
// a ratio measured in one run:
//   TenThousandVersusThousandDocuments: "ratio" = time to build the daily report of a day of 10,000
//     documents / of a day of 1,000 (four lines each, three areas, the numbering, every breakdown,
//     the discounts and offers and the sales per hour; the median of several builds of each). At
//     most 12 is the aim.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "closing/reports/daily_report.h"
#include "closing/reports/report_money.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/tables/record_declaration.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "figure.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLinesPerDocument = 4;
constexpr int kArticles = 60;
constexpr int kAreas = 3;
constexpr int kBuilds = 5;

template <size_t N>
void Text(char (&field)[N], const char* text) {
    // Cut to the field, which keeps a terminating zero.
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

// Registered memory tables of one day's documents and the site data the report reads.
class Day {
  public:
    explicit Day(int documents) {
        for (int g = 1; g <= 3; ++g) {
            PutFamily(g * 100, "Group");
            for (int f = 1; f <= 4; ++f) PutFamily(g * 100 + f, "Family");
        }
        for (int a = 1; a <= kArticles; ++a) {
            ProductRecord article;
            article.code = a;
            Text(article.short_name, "Article");
            article.family_code = (a % 3 + 1) * 100 + a % 4 + 1;
            Of<ProductRecord>().Put(&article, false);
        }
        for (int code = 1; code <= kAreas; ++code) {
            LocalRecord area;
            area.code = code;
            Text(area.description, "Area");
            Of<LocalRecord>().Put(&area, false);
        }
        ParamRecord numbering;
        Text(numbering.tipo, "ADNUMD");
        numbering.valor = 1;
        Of<ParamRecord>().Put(&numbering, false);

        for (int process = 1; process <= documents; ++process) {
            DocHeaderRecord header;
            header.process = process;
            header.doc_type = 1;
            header.doc_number = process;
            header.local = process % kAreas + 1;
            std::snprintf(header.closing_hour, sizeof header.closing_hour, "%02d:30", process % 24);
            double total = 0;
            for (int seq = 1; seq <= kLinesPerDocument; ++seq) {
                DocDetailRecord line;
                line.process = process;
                line.seq_number = seq;
                line.operation_type = 1;
                line.abs_number = process * kLinesPerDocument + seq;
                line.product_code = (process * 7 + seq) % kArticles + 1;
                line.qnt = 1 + seq % 2;
                line.base_price = 1.5 + seq;
                line.discount = seq == 2 ? 0.25 : 0;
                line.offer = seq == 4 && process % 5 == 0 ? line.base_price : 0;
                line.tax = seq == 3 ? 21 : 10;
                line.employee_code = process % 4 + 1;
                line.source = 1;
                Of<DocDetailRecord>().Put(&line, false);
                total += line.qnt * (line.base_price - line.discount - line.offer);
            }
            header.total = total;
            Of<DocHeaderRecord>().Put(&header, false);
            DocSignRecord sign;
            sign.doc_type = 1;
            sign.number = process;
            Text(sign.invoice_series, process % 2 == 0 ? "A" : "B");
            Of<DocSignRecord>().Put(&sign, false);
        }
        docs.fdocheader = &Of<DocHeaderRecord>();
        docs.fdocdetail = &Of<DocDetailRecord>();
        docs.fdochash = &Of<DocSignRecord>();
    }

    DayDocuments docs;

  private:
    template <class Record>
    Table& Of() {
        if (Table* table = Table::Lookup(Record::kTableName)) return *table;
        tables_.push_back(std::make_unique<Table>(TableDef(Record::kTableName, FieldsOf<Record>())));
        tables_.back()->Register();
        return *tables_.back();
    }
    void PutFamily(int code, const char* name) {
        FamilyRecord family;
        family.code = code;
        Text(family.short_name, name);
        Of<FamilyRecord>().Put(&family, false);
    }

    std::vector<std::unique_ptr<Table>> tables_;
};

// The fastest CPU time of building the day's report with every block.
double ReportSeconds(int documents) {
    Day day(documents);
    DailyReportOptions options;
    options.family_level = 3;
    options.area_level = 4;
    options.discounts_detailed = true;
    options.sales_per_hour = true;
    double fastest = 1e300;
    for (int i = 0; i < kBuilds; ++i) {
        fastest = std::min(fastest, CpuSeconds([&] {
                               DailyReport report = BuildDailyReport(day.docs, options);
                               benchmark::DoNotOptimize(report.job.LineCount());
                           }));
    }
    return fastest;
}

void TenThousandVersusThousandDocuments(benchmark::State& state) {
    SetReportMoneyMode(ReportMoneyMode::Current);
    double small = 0;
    double large = 0;
    for (auto _ : state) {
        // Days of both sizes in turns, three of each.
        const TwoSides sides = FastestInTurns(
            3, [] { return ReportSeconds(1000); }, [] { return ReportSeconds(10000); });
        small = sides.small;
        large = sides.large;
    }
    state.counters["thousand_ms"] = small * 1000;
    state.counters["ten_thousand_ms"] = large * 1000;
    ReportRatio(state, "daily report: 10,000 vs 1,000 documents", large / small, 12);
}
BENCHMARK(TenThousandVersusThousandDocuments)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
