// A report definition over a range of days costs time in proportion to the days: each day's archive
// is opened alone and merged into the running result. The figure is a ratio measured in one run:
//   YearVersusFiveWeeks: "ratio" = time to list the days and build and format the sales by product
//     over 365 archived days / over 36 (40 documents of four lines a day, 60 products; the median of three
//     runs of each). At most 12 is the aim.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_folder.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/document_records.h"
#include "data/files/table_file.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "documents/reports/report_engine.h"
#include "documents/reports/report_run.h"
#include "figure.h"
#include "foundation/time/calendar.h"

namespace {

constexpr int kDocumentsPerDay = 40;
constexpr int kLinesPerDocument = 4;
constexpr int kProducts = 60;
constexpr int kRuns = 3;
const DayNumber kFirstDay = DateToDay(2025, 1, 1);

constexpr const char* kDefinition = R"(<?xml version="1.0"?>
<report><parameters/><sub-reports><products><listing>0</listing>
<query>Sort(Group(Sort(Select(AddRPNField(Filter(fdocdetail,operation_type,=,1),net,base_price,discount,SUB,offer,SUB,qnt,MUL),product_code,description,qnt,net),product_code,ASC),GROUP,MAX,SUM,SUM),product_code,ASC)</query>
<query_union>Sort(Group(Sort(Union(_total,_daily),product_code,ASC),GROUP,MAX,SUM,SUM),product_code,ASC)</query_union>
<format><product><fields><code><field>product_code</field><format>I</format><break>1</break></code>
<name><field>description</field><format>C</format></name>
<qty><field>qnt</field><format>F.0</format><total>SUM</total></qty>
<amount><field>net</field><format>F</format><total>SUM</total></amount></fields>
<layout><footer><l>Total</l></footer><fields><p><left>0</left><width>5</width></p><p><left>6</left><width>13</width></p>
<p><left>19</left><width>8</width></p><p><left>27</left><width>13</width></p></fields></layout></product></format>
</products></sub-reports></report>)";

void TempFile(const char* path) {
    if (std::FILE* file = std::fopen(path, "wb")) std::fclose(file);
}

template <size_t N>
void Text(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// The live day tables and a year of archives of sales in a bench folder.
class ArchivedYear {
  public:
    ArchivedYear() {
        std::filesystem::create_directories("files/export");
        for (const char* name : {"fdocheader", "fdocdetail"}) {
            const CatalogueTable* declared = FindCatalogueTable(name);
            auto table = std::make_unique<Table>();
            table->Open(declared->Definition());
            table->SetTableCode(0, declared->code[0]);
            live_.push_back(std::move(table));
        }
        const int zone = GetStoreZone();
        for (int d = 0; d < 365; ++d) WriteDay(kFirstDay + d, zone);
    }

  private:
    void WriteDay(DayNumber day, int zone) {
        Table headers, lines;
        headers.OpenLike(DayDocuments::ArchiveName("c", day, zone).View(), *Table::Lookup("fdocheader"));
        lines.OpenLike(DayDocuments::ArchiveName("d", day, zone).View(), *Table::Lookup("fdocdetail"));
        for (int process = 1; process <= kDocumentsPerDay; ++process) {
            DocHeaderRecord header{};
            header.process = process;
            header.doc_type = 1;
            header.doc_number = process;
            (void)headers.Put(&header, true);
            for (int seq = 1; seq <= kLinesPerDocument; ++seq) {
                DocDetailRecord line{};
                line.process = process;
                line.seq_number = seq;
                line.operation_type = 1;
                line.product_code = (process * 7 + seq + day) % kProducts + 1;
                line.qnt = 1 + seq % 2;
                line.base_price = 1.5 + seq;
                Text(line.description, "Article");
                (void)lines.Put(&line, true);
            }
        }
        (void)headers.Save(kSaveRewrite);
        (void)lines.Save(kSaveRewrite);
        // The mark of an archived day that the day list looks for.
        TempFile(String::Format("files/export/x%s0.%03d", FormatDateYYMMDD(day).CStr(), zone).CStr());
    }

    std::vector<std::unique_ptr<Table>> live_;
};

double ReportSeconds(const XmlNode& definition, int days) {
    double fastest = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        ReportContext context;
        context.parameters.SetInt(kFirstDay, "date_start");
        context.parameters.SetInt(kFirstDay + days - 1, "date_end");
        std::vector<ReportLines> outputs;
        fastest = std::min(fastest, CpuSeconds([&] {
                               const std::optional<std::vector<DayNumber>> day_list =
                                   BuildDayList(kFirstDay, kFirstDay + days - 1);
                               if (!day_list) std::abort();
                               if (FormatReportData(definition, context, false, *day_list, outputs, 40) !=
                                   ReportResult::Done)
                                   std::abort();
                           }));
        if (outputs.size() != 1 || outputs[0].size() != kProducts + 1) std::abort();
    }
    return fastest;
}

void YearVersusFiveWeeks(benchmark::State& state) {
    BenchFolder folder;
    ArchivedYear year;
    std::optional<XmlNode> definition = XmlNode::Parse(kDefinition);
    if (!definition) std::abort();
    double small = 0;
    double large = 0;
    for (auto _ : state) {
        // The two periods in turns, the fastest of each.
        const TwoSides sides = FastestInTurns(
            3, [&] { return ReportSeconds(*definition, 36); },
            [&] { return ReportSeconds(*definition, 365); });
        small = sides.small;
        large = sides.large;
    }
    state.counters["days_36_ms"] = small * 1000;
    state.counters["days_365_ms"] = large * 1000;
    ReportRatio(state, "report definition: 365 vs 36 days", large / small, 12);
}
BENCHMARK(YearVersusFiveWeeks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
