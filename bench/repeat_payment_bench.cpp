// A hand-held's payment first asks whether its transaction identifier was booked already (a repeat
// whose first answer was lost). The day grows by a sale between payments, as at the till; the
// figure is the time of a payment late in the day (the 5,000th sale) against an early one (the
// 100th), both measured in this run.
#include <memory>
#include <string>
#include <vector>

#include "api/requests/table_payment.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/payment_records.h"
#include "data/tables/table.h"
#include "figure.h"
#include "foundation/text/fixed_text.h"
#include "sales/tables/mesa.h"

namespace {

template <class Record>
std::unique_ptr<Table> RegisteredTable() {
    auto table = std::make_unique<Table>(TableDef(Record::kTableName, FieldsOf<Record>()));
    table->Register();
    return table;
}

class Day {
  public:
    Day() {
        PaymentMethodRecord cash;
        cash.code = 1;
        cash.forpay = 1;
        (void)methods_->Put(&cash, false);
    }

    // One sale as a payment leaves it: the header and its extras (the terminal, the payment text
    // and the identifier).
    void Sell() {
        ++sales_;
        const int process = 1000 + sales_;
        DocHeaderRecord header;
        header.process = process;
        header.table_id = 1 + sales_ % 40;
        (void)headers_->Put(&header, true);
        const std::string id = "HH-" + std::to_string(sales_);
        const std::string text = "Transaction Payment ID: " + id;
        const struct {
            int code;
            std::string value;
        } extras[] = {{101, text}, {301, "1"}, {306, id}};
        for (const auto& one : extras) {
            DocHeaderExtraRecord extra;
            extra.process = process;
            extra.docextra_code = one.code;
            extra.index = 0;
            SetFixedText(extra.value, one.value);
            (void)extras_->Put(&extra, true);
        }
    }
    int Sales() const { return sales_; }

  private:
    std::unique_ptr<Table> methods_ = RegisteredTable<PaymentMethodRecord>();
    std::unique_ptr<Table> headers_ = RegisteredTable<DocHeaderRecord>();
    std::unique_ptr<Table> extras_ = RegisteredTable<DocHeaderExtraRecord>();
    int sales_ = 0;
};

// The median time of a payment on a free table (it asks for its identifier and is refused) once the
// day holds `sales` sales, a sale being added before each payment.
double PaymentSeconds(Day& day, int sales) {
    while (day.Sales() < sales) day.Sell();
    Mesa free(13, 1, true);
    const std::vector<RequestPayment> paid = {{1, 6}};
    return MedianSeconds(41, [&] {
        day.Sell();
        benchmark::DoNotOptimize(PayTableByRequest(free, 3, paid, "HH-NEW", 1));
    });
}

void BM_RepeatLookupLateVsEarly(benchmark::State& state) {
    double ratio = 0;
    for (auto _ : state) {
        // A payment takes a few microseconds, where one core's moment (its clock, its caches) moves
        // a median of 41 by half; each round is a day of its own, and each side keeps its fastest.
        const TwoSides fastest = FastestInTurns(
            9,
            [] {
                Day day;
                return PaymentSeconds(day, 100);
            },
            [] {
                Day day;
                return PaymentSeconds(day, 5000);
            });
        ratio = fastest.Ratio();
    }
    ReportRatio(state, "payment at the 5,000th sale / at the 100th", ratio, 3.0);
}
BENCHMARK(BM_RepeatLookupLateVsEarly)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
