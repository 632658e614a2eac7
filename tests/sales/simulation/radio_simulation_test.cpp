/*
 * Tests the simulation that plays radio handhelds from a script. Load reads the part meant for one
 * terminal, and Tick, called with a rising clock and the list of existing tables, passes invented
 * requests to the registered handlers until the script's time is up. The fixture collects those
 * requests in one vector. The time is made up by the tests, so thousands of simulated seconds pass
 * without waiting.
 */
#include "sales/simulation/radio_simulation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/catalogue/product_records.h"
#include "foundation/files/file_stream.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

constexpr int64_t kStart = 100000;

class RadioSimulation_ : public ::testing::Test {
  protected:
    void SetUp() override {
        // Articles 1-6: 1, 2 and 5 ordinary, 3 deleted, 4 of type 2, 6 of type 1.
        const int types[] = {0, 0, 0, 2, 5, 1};
        for (int code = 1; code <= 6; ++code) {
            ProductRecord product{};
            product.code = code;
            // The order code differs from the product code, so the tests can tell which of the two
            // a request carries: article 3 would appear as 103.
            product.order_code = 100 + code;
            product.product_type = types[code - 1];
            product.deleted = code == 3;
            tables.Put(product);
        }
        // Table and staff requests end up in the same vector, in the order they are made. The
        // lambdas hold this, so TearDown replaces the handlers before the fixture goes away.
        SetRadioCommandHandlers({.note = nullptr,
                                 .table = [this](const RadioRequestRecord& r) { requests.push_back(r); },
                                 .staff = [this](const RadioRequestRecord& r) { requests.push_back(r); }});
    }
    void TearDown() override { SetRadioCommandHandlers({}); }

    bool Load(RadioSimulation& simulation, const std::string& script, int terminal = 1) {
        TempFolder::Write(folder / "simulate.ini", script);
        FileStream file;
        EXPECT_TRUE(file.Open((folder / "simulate.ini").c_str(), FileMode::Read));
        return simulation.Load(file, terminal, kStart);
    }
    // Ticks the simulation every 100 ms (9 ticks) for seconds.
    bool Run(RadioSimulation& simulation, int seconds, std::vector<int> tables = {1, 2, 3, 40}) {
        bool going = true;
        // A second counts as 91 ticks, so 20 seconds are 1820. The loop also ends as soon as Tick
        // returns false, and that last answer is returned.
        for (int64_t now = kStart; now <= kStart + seconds * 91 && going; now += 9)
            going = simulation.Tick(now, tables);
        return going;
    }

    SiteTables tables;
    TempFolder folder;
    std::vector<RadioRequestRecord> requests;
};

TEST_F(RadioSimulation_, AScriptWithoutSectionsOnlyWaitsForItsEnd) {
    RadioSimulation simulation;
    ASSERT_TRUE(Load(simulation, "0 ; delay\n20\n"));
    EXPECT_FALSE(simulation.HasSection());
    // The second line of the script sets the end at 20 seconds: the simulation is still going
    // after 19 and has finished by 21.
    EXPECT_TRUE(Run(simulation, 19));
    EXPECT_FALSE(Run(simulation, 21));
    EXPECT_TRUE(requests.empty());

    RadioSimulation empty;
    EXPECT_FALSE(Load(empty, ""));
}

TEST_F(RadioSimulation_, OnlyThisTerminalsSectionIsRead) {
    // The two lines before the first section are read for every terminal. Section 2 holds one
    // entry and section 3 two, while terminal 1 has no section and still loads.
    const std::string script = "0\n600\n[2]\nP\n1:3\n1:6\n6\n60\n[3]\nE\n40\n1\n2\n60\nO\n1\n1\n1\n60\n";
    for (int terminal : {1, 2, 3}) {
        RadioSimulation simulation;
        ASSERT_TRUE(Load(simulation, script, terminal));
        std::string letters;
        for (const SimulationEntry& entry : simulation.Entries()) letters += static_cast<char>(entry.letter);
        EXPECT_EQ(letters, terminal == 2 ? "P" : terminal == 3 ? "EO" : "") << terminal;
        EXPECT_EQ(simulation.HasSection(), terminal != 1);
    }
}

// Orders hold 2 to 11 items of 1 to 3 of the articles that may be ordered, as terminal 1 and
// employee 1, on the tables of the entry; six requests a minute come on average every ten seconds,
// and the same script gives the same requests again.
TEST_F(RadioSimulation_, OrdersAreDrawnFromTheEntryAndRepeatFromRunToRun) {
    // The entry draws from tables 1 to 3 and articles 1 to 6 at six requests a minute. 3000
    // seconds are 50 minutes, hence about 300 orders, and the limits below allow a fifth either
    // way.
    const std::string script = "0\n3600\n[1]\nP\n1:3\n1:6\n6\n60\n";
    std::vector<std::vector<RadioRequestRecord>> runs;
    for (int run = 0; run < 2; ++run) {
        requests.clear();
        RadioSimulation simulation;
        ASSERT_TRUE(Load(simulation, script));
        EXPECT_TRUE(Run(simulation, 3000));
        runs.push_back(requests);
    }
    const std::vector<RadioRequestRecord>& orders = runs[0];
    EXPECT_GT(orders.size(), 240u);  // 300 on average
    EXPECT_LT(orders.size(), 360u);
    // Seven counters let articles 1 to 6 be used as indexes directly, with 0 left unused.
    std::vector<int> seen(7);
    for (const RadioRequestRecord& order : orders) {
        EXPECT_EQ(order.type, 'P');
        EXPECT_EQ(order.terminal, 1);
        EXPECT_EQ(order.employee, 1);
        EXPECT_TRUE(order.table >= 1 && order.table <= 3) << order.table;
        EXPECT_LE(order.items.size(), 11u);
        for (const RadioItem& item : order.items) {
            // This has to be an ASSERT: a code outside the range would index past the counters on
            // the next line.
            ASSERT_TRUE(item.code > 100 && item.code <= 106);
            ++seen[item.code - 100];
            EXPECT_TRUE(item.quantity >= 1 && item.quantity <= 3);
        }
    }
    EXPECT_EQ(seen[3], 0);  // deleted
    EXPECT_EQ(seen[4], 0);  // a type that is not ordered
    for (int code : {1, 2, 5, 6}) EXPECT_GT(seen[code], 0) << code;
    // Equal sizes are required before the loop, because it indexes both runs with the same i.
    ASSERT_EQ(runs[1].size(), orders.size());
    for (size_t i = 0; i < orders.size(); ++i) {
        EXPECT_EQ(runs[1][i].table, orders[i].table);
        EXPECT_EQ(runs[1][i].items.size(), orders[i].items.size());
    }
}

// Staff commands go out with no items; entries without a rate, and tables of no table list, make
// no request at all.
TEST_F(RadioSimulation_, StaffCommandsCarryNoItemsAndImpossibleEntriesMakeNone) {
    RadioSimulation simulation;
    // Three entries are written and two are kept, as the one with rate 0 is dropped on loading.
    // The entry for table 900 is kept, since Load never sees the table list, but Run offers just
    // 1, 2, 3 and 40, so it yields no order.
    ASSERT_TRUE(Load(simulation, "0\n600\n[1]\nO\n1:3\n1\n6\n60\nP\n1\n1\n0\n60\nP\n900\n1\n6\n60\n"));
    EXPECT_EQ(simulation.Entries().size(), 2u);
    Run(simulation, 300);
    // Without this check the loop would pass on an empty list and prove nothing.
    ASSERT_FALSE(requests.empty());
    for (const RadioRequestRecord& request : requests) {
        EXPECT_EQ(request.type, 'O');
        EXPECT_TRUE(request.items.empty());
    }
}

}  // namespace
