// The cost of importing a data packet of products as the packet grows. One figure, measured in one
// run:
//   ImportProducts: "ratio" = time to import a signed packet of 50,000 products (read, verify,
//     apply to the product table and save it through the journal) / the same for 5,000 products
//     (at most 12 is the aim); "seconds_5k" and "seconds_50k" are the two times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_folder.h"
#include "data/catalogue/product_records.h"
#include "data/exchange/data_import.h"
#include "data/exchange/packet_table.h"
#include "data/tables/table.h"
#include "figure.h"
#include "foundation/settings/program_settings.h"

namespace {

constexpr const char* kPhrase = "bench phrase";

// A signed packet of count products with names, prices and families.
std::string ProductPacket(int count) {
    PacketHash hash(kPhrase, "1", "2030-01-01");
    std::string rows;
    char row[256];
    for (int code = 1; code <= count; ++code) {
        char name[48], price[24], family[16], text_code[16];
        std::snprintf(text_code, sizeof text_code, "%d", code);
        std::snprintf(name, sizeof name, "Product %d", code);
        std::snprintf(price, sizeof price, "%d.%02d", code % 50, code % 100);
        std::snprintf(family, sizeof family, "%d", 100 * (1 + code % 9));
        for (const char* value : {text_code, name, price, family}) hash.AddValue(value);
        std::snprintf(
            row, sizeof row,
            "<row><code>%s</code><name>%s</name><price1>%s</price1><family_code>%s</family_code></row>",
            text_code, name, price, family);
        rows += row;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataset><orvtmart><metadata><code>INTEGER</code>"
           "<name>STRING(40)</name><price1>FLOAT</price1><family_code>INTEGER</family_code></"
           "metadata><rowset>" +
           rows + "</rowset><signature><partnerid>1</partnerid><validthru>2030-01-01</validthru><hash>" +
           std::string(hash.Final().View()) + "</hash></signature></orvtmart></dataset>\n";
}

double ImportSeconds(int count) {
    BenchFolder folder;
    Table products;
    products.Open(TableDef(ProductRecord::kTableName, FieldsOf<ProductRecord>()));
    const std::string packet = ProductPacket(count);
    std::FILE* file = std::fopen("import.001", "wb");
    std::fwrite(packet.data(), 1, packet.size(), file);
    std::fclose(file);
    // The wall time: an import reads and writes files, and the user waits for all of it.
    const BenchClock::time_point start = BenchClock::now();
    (void)XMLImportDataPacket("import.001");
    const double seconds = Seconds(start);
    if (products.Count() != count) std::abort();
    return seconds;
}

void ImportProducts(benchmark::State& state) {
    ProgramSettings.Set("PacketPhrase", kPhrase);
    double small = 0, large = 0;
    for (auto _ : state) {
        // Imports of both sizes in turns, the fastest of five of each.
        const TwoSides sides = FastestInTurns(
            5, [] { return ImportSeconds(5000); }, [] { return ImportSeconds(50000); });
        small = sides.small;
        large = sides.large;
    }
    state.counters["seconds_5k"] = small;
    state.counters["seconds_50k"] = large;
    ReportRatio(state, "product import: 50,000 vs 5,000 products", large / small, 12);
}
BENCHMARK(ImportProducts)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
