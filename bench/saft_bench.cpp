// The audit file of a period costs time in proportion to its documents, and holds one business day
// in memory at a time. The figure is a ratio measured in one run:
//   HundredThousandVersusTenThousandDocuments: "ratio" = time to write the audit file of 100 archived
//     days of 1,000 documents each / of 10 such days (three lines each, two rates, a tax number on
//     every tenth document; the file goes to a sink that counts its bytes). At most 12 is the aim.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "closing/saft/saft_exporter.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/product_records.h"
#include "data/files/table_file.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "figure.h"
#include "foundation/text/fixed_text.h"

namespace {

// Sizes both the days that WriteDay fills and the count that ExportSeconds expects, so a change
// here keeps the check in step.
constexpr int kDocumentsPerDay = 1000;
constexpr int kLinesPerDocument = 3;
// The archives take the days from here to kFirstDay + days - 1, and the exporter's period is set
// to the same range: for 10 days, 1 to 10 January 2026.
const DayNumber kFirstDay = DateToDay(2026, 1, 1);

// Counts what it is given and keeps nothing.
class CountingSink final : public TextSink {
  public:
    using TextSink::Write;
    // Accepts every chunk, so the exporter meets no write failure from this sink. The
    // using-declaration above keeps the base class's other Write overloads visible, which this
    // override would hide.
    bool Write(const void*, int length) override {
        bytes += length;
        return true;
    }
    int64_t bytes = 0;
};

// The catalogue's day tables, registered with their codes, and the archives of the days.
class ArchivedDays {
  public:
    // The live tables come first, because Archive looks each one up by name and takes its code and
    // definition for the day's file.
    explicit ArchivedDays(int days) {
        // The path is relative, so the directory current at this moment decides where the folder
        // is made.
        std::filesystem::create_directories("files/export");
        for (const char* name :
             {"fdocheader", "fdochash", "fdocdetail", "cashier", "subdetail", "fdocfooter"}) {
            const CatalogueTable* declared = FindCatalogueTable(name);
            auto table = std::make_unique<Table>();
            table->Open(declared->Definition());
            const std::string code = declared->code;
            // A two-character code is split into a number and a letter: "1A" would be set as (1,
            // 'A'), while a plain "A" gets the number 0. Archive later builds the file names from
            // this code.
            if (code.size() == 2) {
                table->SetTableCode(code[0] - '0', code[1]);
            } else {
                table->SetTableCode(0, code[0]);
            }
            // Kept for the life of the object, as the look-ups by name during the set-up and the
            // export need the tables to exist.
            live_.push_back(std::move(table));
        }
        // These two get no code, since WriteDay makes no archive of them.
        for (const char* name : {"orvtmart", "orvtdata"}) {
            auto table = std::make_unique<Table>();
            table->Open(FindCatalogueTable(name)->Definition());
            live_.push_back(std::move(table));
        }
        BusinessDayRecord today;
        // The business day lies 31 days after the last archived one: with 10 days the archives end
        // at kFirstDay + 9 and this is kFirstDay + 40.
        today.data = kFirstDay + days + 30;
        (void)Table::Lookup(BusinessDayRecord::kTableName)->Put(&today, false);
        // The codes 1 to 3 are the ones WriteDay puts on the lines, where product_code is the
        // line's sequence number.
        for (int code = 1; code <= 3; ++code) {
            ProductRecord article;
            article.code = code;
            SetFixedText(article.name, "Article");
            (void)Table::Lookup(ProductRecord::kTableName)->Put(&article, false);
        }
        // Passed by reference through all the days, so numbers run on: the first day takes 1 to
        // 1000, the second 1001 to 2000.
        int process = 1;
        for (int d = 0; d < days; ++d) WriteDay(kFirstDay + d, process);
    }

  private:
    // Makes an empty table shaped like the live one and named for the day. The name must be one of
    // the tables the constructor has opened.
    Table& Archive(const char* name, DayNumber day) {
        const Table* registered = Table::Lookup(name);
        auto table = std::make_unique<Table>();
        table->OpenLike(DayDocuments::ArchiveName(registered->TableCode(), day, GetStoreZone()).View(),
                        *registered);
        table->Unregister();
        // The vector holds pointers, so its growth for the next archive moves no table and the
        // references already handed out stay valid.
        archives_.push_back(std::move(table));
        return *archives_.back();
    }

    // Fills the four tables of one day in memory, writes them to their files and drops them before
    // the next day starts.
    void WriteDay(DayNumber day, int& process) {
        Table& headers = Archive("fdocheader", day);
        Table& details = Archive("fdocdetail", day);
        Table& hashes = Archive("fdochash", day);
        Table& movements = Archive("cashier", day);
        const String date = FormatDateYmd(day);
        for (int i = 0; i < kDocumentsPerDay; ++i, ++process) {
            DocHeaderRecord header;
            header.process = process;
            header.doc_type = 1;
            header.doc_number = process;
            header.doc_date = day;
            double total = 0;
            for (int seq = 1; seq <= kLinesPerDocument; ++seq) {
                DocDetailRecord line;
                line.process = process;
                line.seq_number = seq;
                line.operation_type = 1;
                line.product_code = seq;
                // The quantities are 2, 1 and 2 at prices 2.50, 3.50 and 4.50, so every document
                // totals 5.00 + 3.50 + 9.00 = 17.50.
                line.qnt = 1 + seq % 2;
                line.base_price = 1.5 + seq;
                line.tax = seq == 3 ? 13 : 23;
                (void)details.Put(&line, false);
                total += line.qnt * line.base_price;
            }
            // The header is put after its lines because the total is only known once they are
            // summed.
            header.total = total;
            (void)headers.Put(&header, false);
            DocSignRecord sign;
            sign.doc_type = 1;
            // The same type and number as in the header, which ties the signature record to its
            // document.
            sign.number = process;
            SetFixedText(sign.invoice_date, date.View());
            SetFixedText(sign.system_entry_date, (date + "T12:00:00").View());
            SetFixedText(sign.invoice_type, "FS");
            SetFixedText(sign.invoice_series, "A");
            SetFixedText(sign.invoice_number, String::Format("%d", process).View());
            SetFixedText(sign.gross_total, String::Format("%.2f", total).View());
            (void)hashes.Put(&sign, false);
            // True for i = 0, 10, 20 and so on, which gives 100 movements a day. Process 11 gets
            // the nine-digit number "500000011".
            if (i % 10 == 0) {
                CashMovement movement;
                movement.doc_type = 17;
                movement.doc_number = process;
                movement.pay_method = 1;
                SetFixedText(movement.nif, String::Format("5%08d", process).View());
                (void)movements.Put(&movement, false);
            }
        }
        for (Table* table : {&headers, &details, &hashes, &movements}) {
            table->Save(kSaveRewrite);
        }
        // Destroys the tables behind the four references above, so nothing may use them after this
        // line.
        archives_.clear();
    }

    std::vector<std::unique_ptr<Table>> live_;
    std::vector<std::unique_ptr<Table>> archives_;
};

double ExportSeconds(int days, int64_t& bytes) {
    // Declared first and so destroyed last, after the tables and the exporter that work in it.
    BenchFolder folder;
    ArchivedDays archived(days);
    SaftExporter exporter;
    exporter.SetPeriod(kFirstDay, kFirstDay + days - 1);
    CountingSink sink;
    SaftRunState state;
    // Only the export is timed; building the archives above stays out of the figure.
    const double seconds = CpuSeconds([&] {
        while (exporter.Step(sink, state)) {
        }
    });
    // Step's false only ends the loop, so success is checked here. A short export would look fast
    // and spoil the ratio, hence the abort.
    if (exporter.HasFailed() || exporter.SalesInvoiceCount() != days * kDocumentsPerDay) {
        std::fprintf(stderr, "exported %d documents of %d\n", exporter.SalesInvoiceCount(),
                     days * kDocumentsPerDay);
        std::abort();
    }
    bytes = sink.bytes;
    return seconds;
}

void HundredThousandVersusTenThousandDocuments(benchmark::State& state) {
    double small = 0;
    double large = 0;
    int64_t small_bytes = 0;
    int64_t large_bytes = 0;
    for (auto _ : state) {
        // Exports of both sizes in turns, the fastest CPU time of three of each.
        const TwoSides sides = FastestInTurns(
            3, [&] { return ExportSeconds(10, small_bytes); },
            [&] { return ExportSeconds(100, large_bytes); });
        small = sides.small;
        large = sides.large;
    }
    state.counters["ten_thousand_ms"] = small * 1000;
    state.counters["hundred_thousand_ms"] = large * 1000;
    state.counters["hundred_thousand_mib"] = static_cast<double>(large_bytes) / (1 << 20);
    // Ten times the documents at a steady cost each would give 10; the limit of 12 leaves a fifth
    // on top.
    ReportRatio(state, "SAF-T file: 100,000 vs 10,000 documents", large / small, 12);
}
// One iteration is enough, since the loop body itself repeats each export three times.
BENCHMARK(HundredThousandVersusTenThousandDocuments)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
