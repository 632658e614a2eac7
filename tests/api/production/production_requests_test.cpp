#include "api/production/production_requests.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/document_records.h"
#include "documents/day/open_table_documents.h"
#include "sales/documents/provisional_documents.h"
#include "sales/pricing/prices.h"
#include "sales/tables/table_list.h"
#include "support/fake_clock.h"
#include "support/master_services.h"
#include "support/pricing_site.h"
#include "support/sale_day.h"

using namespace pricing_site;

namespace {

constexpr int kSent = 302;
constexpr int kDone = 304;
constexpr int kDelivered = 305;

// How far one line of an order has come: seconds ago it was sent, done and delivered (-1: not yet).
struct LineProgress {
    int sent = -1;
    int done = -1;
    int delivered = -1;
};

std::vector<int32_t> Processes(std::initializer_list<int32_t> processes) { return processes; }

JsonValue Call(const char* text) {
    std::optional<JsonValue> call = JsonValue::Parse(text);
    EXPECT_TRUE(call) << text;
    return call.value_or(JsonValue());
}

// The pricing site with its tables in the list, a second local ("Bar", tables 90 to 99) and today's
// empty day tables, on a master whose clock stands still.
class ProductionRequestsTest : public PricingSiteTest {
  protected:
    void SetUp() override {
        PricingSiteTest::SetUp();
        StartMasterServices();
        site_.Of<DocCounterRecord>();
        // The day tables that a day's documents take part in are file tables with their codes.
        for (const char* name :
             {"fdocheader", "fdocdetail", "docdetailinfo", "docdetailextra", "fdocfooter"}) {
            const CatalogueTable* declared = FindCatalogueTable(name);
            auto table = std::make_unique<Table>();
            table->Open(declared->Definition());
            table->SetTableCode(0, declared->code[0]);
            day_tables_.push_back(std::move(table));
        }
        sale_day::OpenDayTables(site_);
        BusinessDayRecord day;
        day.data = sale_day::kToday;
        site_.Put(day);
        AddLocal(3, "90:99", 0);
        CreateTables();
        SetOpenTableDocumentSource(&ProvisionalTableDocuments);
    }
    void TearDown() override {
        SetOpenTableDocumentSource(nullptr);
        FreeTables();
        StopMasterServices();
        day_tables_.clear();
        PricingSiteTest::TearDown();
    }

    static String Stamp(int seconds_ago) { return FormatStamp(StampMicroseconds(-seconds_ago)); }

    static void AddExtras(OrderLine& line, const LineProgress& progress) {
        if (progress.sent >= 0) (void)line.AddExtra(kSent, 0, Stamp(progress.sent).View(), false);
        if (progress.done >= 0) (void)line.AddExtra(kDone, 0, Stamp(progress.done).View(), false);
        if (progress.delivered >= 0)
            (void)line.AddExtra(kDelivered, 0, Stamp(progress.delivered).View(), false);
    }

    // A registered document of the local whose lines came as far as given.
    void Registered(int process, int local, std::initializer_list<LineProgress> lines) {
        DocHeaderRecord header;
        header.process = process;
        header.local = local;
        header.doc_type = 1;
        site_.Put(header);
        int seq = 0;
        for (const LineProgress& progress : lines) {
            OrderLine line;
            line.main.seq_number = ++seq;
            AddExtras(line, progress);
            line.WriteExtras(process);
        }
    }
    // Only the progress of a registered document, without its header.
    void ProgressWithoutHeader(int process, LineProgress progress) {
        OrderLine line;
        line.main.seq_number = 1;
        AddExtras(line, progress);
        line.WriteExtras(process);
    }

    // Opens the table with ordered lines and lines still to order.
    Mesa& OpenTable(int number, int process, std::initializer_list<LineProgress> ordered,
                    std::initializer_list<LineProgress> pending = {}) {
        Mesa& table = *FindMesa(number);
        table.Open(5, 2, process);
        for (const LineProgress& progress : ordered)
            AddExtras(*table.lines.Append(Item(kBurger, 1)), progress);
        for (const LineProgress& progress : pending)
            AddExtras(*table.pending_lines.Append(Item(kBeer, 1)), progress);
        table.lines.Number(1, process);
        return table;
    }

    static std::vector<int32_t> Open(const char* call) {
        return OpenProductionRequests(ReadProductionQuery(Call(call)));
    }
    static std::vector<int32_t> Done(const char* call) {
        return DoneProductionRequests(ReadProductionQuery(Call(call)));
    }

    FakeClock clock_;
    std::vector<std::unique_ptr<Table>> day_tables_;
};

}  // namespace

TEST_F(ProductionRequestsTest, AnOrderMovesFromOpenToDoneAndLeavesWhenDelivered) {
    struct Case {
        const char* stage;
        std::initializer_list<LineProgress> lines;
        bool open;
        bool done;
    };
    const Case cases[] = {
        {"three sent, two done", {{60, 30}, {60, 20}, {60}}, true, false},
        {"all three done", {{60, 30}, {60, 20}, {60, 10}}, false, true},
        {"two of three delivered", {{60, 30, 5}, {60, 20, 5}, {60, 10}}, false, true},
        {"all three delivered", {{60, 30, 5}, {60, 20, 5}, {60, 10, 5}}, false, false},
    };
    int process = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        Registered(++process, 1, c.lines);
        const std::vector<int32_t> listed = {process};
        EXPECT_EQ(Open(R"({"maxAge": 600})"), c.open ? listed : Processes({}));
        EXPECT_EQ(Done(R"({"maxAge": 600})"), c.done ? listed : Processes({}));
        (void)Table::Lookup("docdetailextra")->Clear();
    }
}

TEST_F(ProductionRequestsTest, OpenTablesFollowTheRegisteredOrdersAndAreNotChanged) {
    Registered(900, 1, {{30}});
    OpenTable(3, 120, {{40}});
    // Only a line still to order was sent.
    OpenTable(4, 80, {{}}, {{20}});
    // Everything done, or sent too long ago.
    OpenTable(5, 60, {{50, 10}});
    OpenTable(6, 61, {{700}});
    // An employee's consumption account is no order.
    OpenTable(7, 62, {{10}}).employee_consumption = 1;

    EXPECT_EQ(Open(R"({"maxAge": 600})"), Processes({900, 80, 120}));
    EXPECT_EQ(Done(R"({"maxAge": 600})"), Processes({})) << "an open table is no registered document";

    // The live tables never see the provisional documents, and the table keeps its own numbers.
    EXPECT_FALSE(Table::Lookup("fdocheader")->Exists({120}));
    EXPECT_EQ(Table::Lookup("docdetailextra")->Count(), 1);
    EXPECT_EQ(FindMesa(4)->pending_lines.At(0).main.seq_number, 0);
}

TEST_F(ProductionRequestsTest, DoneOrdersComeEarliestDoneFirstAndNeedTheirHeader) {
    Registered(300, 1, {{100, 20}});
    Registered(301, 1, {{100, 50}, {90, 40}});
    Registered(302, 3, {{100, 30}});
    ProgressWithoutHeader(303, {100, 10});
    EXPECT_EQ(Done(R"({"maxAge": 600})"), Processes({301, 302, 300}));
    // The latest line sent decides the age of an order.
    EXPECT_EQ(Done(R"({"maxAge": 95})"), Processes({301}));
}

TEST_F(ProductionRequestsTest, MaxAgeAndLocalsAsTheyCome) {
    Registered(400, 1, {{700}});
    Registered(401, 1, {{30}});
    Registered(402, 3, {{30}});
    OpenTable(91, 403, {{30}});
    struct Case {
        const char* call;
        std::vector<int32_t> open;
    };
    const Case cases[] = {
        {R"({"maxAge": 600})", {401, 402, 403}},
        {R"({"maxAge": 800})", {400, 401, 402, 403}},
        {R"({"maxAge": 600, "locals": [3, "x"]})", {402, 403}},
        {R"({"maxAge": 600, "locals": [1, 3.9]})", {401, 402, 403}},
        {R"({"maxAge": 600, "locals": [7]})", {}},
        {R"({"maxAge": 600, "locals": []})", {401, 402, 403}},
        {R"({"maxAge": 600, "locals": 3})", {401, 402, 403}},
        {R"({"maxAge": 600, "locals": {"a": 3}})", {401, 402, 403}},
        // Without an age nothing was sent after now; an age that is no number is none.
        {R"({})", {}},
        {R"({"maxAge": "600"})", {}},
        {R"({"maxAge": -600})", {}},
        {R"([600])", {}},
        // Beyond what the clock counts: everything, and nothing overflows.
        {R"({"maxAge": 99999999999999999999.5})", {400, 401, 402, 403}},
        {R"({"maxAge": -99999999999999999999.5})", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Open(c.call), c.open) << c.call;
}

TEST_F(ProductionRequestsTest, TheAnswerCountsTheRequests) {
    EXPECT_EQ(ProductionRequestsResult(Processes({401, 7})).ToText(), R"({"count":2,"requests":[401,7]})");
    EXPECT_EQ(ProductionRequestsResult(Processes({})).ToText(), R"({"count":0,"requests":[]})");
}
