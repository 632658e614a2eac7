// The stored preparation of the currency changeover: what the configuration dialog writes is what
// the changeover reads, and storing it again after the changeover does not run it a second time.
#include "closing/currency/euro_configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cashday/support/cash_day_rig.h"
#include "closing/currency/euro_changeover.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "support/master_folder.h"

namespace {

// SetUp stores the rate alone among the changeover's parameters, so the day, the base currency and
// the price choices that the first test starts from are the ones FromParameters falls back on.
class EuroConfigurationTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        rig_ = std::make_unique<CashDayRig>();
        rig_->Param("FCEURO", 0, "200.482");
        ProductRecord article{};
        article.code = 20;
        article.price1 = 1000;
        article.price2 = 50;
        rig_->tables.Put(article);
    }
    void TearDown() override {
        rig_.reset();
        MasterFolderTest::TearDown();
    }
    ProductRecord Article() { return *rig_->tables.Of<ProductRecord>().GetByCode<ProductRecord>(20); }
    // Looks for the record itself and not for its value, so a parameter that was never written is
    // told apart from one that holds an empty or default value.
    bool Stored(const char* code) { return ParamTable()->ExistsWhere({{"codigo", 0}, {"tipo", code}}); }

    std::unique_ptr<CashDayRig> rig_;
};

TEST_F(EuroConfigurationTest, WhatIsStoredIsWhatTheChangeoverDoesOnce) {
    EuroConfiguration configuration = EuroConfiguration::FromParameters();
    EXPECT_EQ(configuration.execution_day, DateToDay(2002, 1, 1));
    EXPECT_EQ(configuration.base_currency, 0);
    EXPECT_EQ(configuration.price_source[2], 2);
    EXPECT_TRUE(configuration.price_converted[2]);

    configuration.method = 2;
    configuration.ranges[0] = {"0", "100", "0.05"};
    configuration.ranges[1] = {"5", "", "0.1"};  // incomplete: not stored
    configuration.price_source[3] = 1;           // price 3 takes price 1 as it stands
    configuration.price_converted[3] = false;
    configuration.Store();
    EXPECT_EQ(GetParamInt("EURRND", -1), 2);
    EXPECT_EQ(GetParamInt("EURPV3", -1), 1);
    EXPECT_EQ(GetParamInt("EURPT3", -1), 0);
    EXPECT_EQ(GetParamInt("EURPT2", -1), 1);
    // The test set neither this date nor the 0.01 below: Store also writes the values that
    // FromParameters had filled in.
    EXPECT_EQ(GetParamText("EURDAT"), "01/01/2002");
    EXPECT_EQ(GetParamText("EURRV0"), "0.01");
    EXPECT_TRUE(Stored("EURP02"));
    // Range 1 lacks its upper bound, so not even its lower bound of 5 gets a record.
    EXPECT_FALSE(Stored("EURP10"));

    EuroChangeover();
    // 1000 is outside range 0, so 4.988 is rounded to the cent; the range's unit of 0.05 would
    // make it 5.00.
    EXPECT_NEAR(Article().price1, 4.99, 1e-9);
    EXPECT_NEAR(Article().price2, 0.25, 1e-9);  // 50 / rate = 0.2494, up to the range's 0.05
    // Price 3 receives the unconverted 1000 that price 1 held before the run.
    EXPECT_NEAR(Article().price3, 1000, 1e-9);

    // The dialog opened again after the changeover shows the Euro and stores it as the integer the
    // changeover reads, so the next start converts nothing.
    EuroConfiguration again = EuroConfiguration::FromParameters();
    EXPECT_EQ(again.base_currency, 1);
    EXPECT_EQ(again.method, 2);
    EXPECT_EQ(again.ranges[0].unit, "0.05");
    EXPECT_FALSE(again.price_converted[3]);
    again.Store();
    EXPECT_EQ(GetParamInt("BASCUR", -1), 1);
    EuroChangeover();
    // A second conversion would leave about 0.02 here.
    EXPECT_NEAR(Article().price1, 4.99, 1e-9);
}

TEST_F(EuroConfigurationTest, ADocumentFileIsMadeOnlyUnderConfigAndOnlyWhenWanted) {
    std::filesystem::create_directory("config");
    std::ofstream("config/orvtsc00.799") << "current";
    std::ofstream("config/there.799") << "there";
    std::vector<std::string> asked;
    bool answer = false;
    // Captures by reference, so each case sets the reply through answer, and asked collects the
    // questions put for that case.
    const auto ask = [&](const char* question) {
        asked.emplace_back(question);
        return answer;
    };
    struct Case {
        const char* name;
        bool answer;
        DocumentFileCheck check;
        size_t questions;
    };
    // The refused names carry a yes, so a question wrongly asked shows in the count and could
    // leave a file for the checks after the loop to find. Declined has to come before Created:
    // once euro.799 exists, the same name would give Exists. The backslash counts as a folder
    // separator, although POSIX allows it in a file name.
    const Case cases[] = {
        {"", true, DocumentFileCheck::NoFile, 0},
        {"../outside.799", true, DocumentFileCheck::Invalid, 0},
        {"sub\\inside.799", true, DocumentFileCheck::Invalid, 0},
        {"there.799", true, DocumentFileCheck::Exists, 0},
        {"euro.799", false, DocumentFileCheck::Declined, 1},
        {"euro.799", true, DocumentFileCheck::Created, 1},
    };
    for (const Case& c : cases) {
        asked.clear();
        answer = c.answer;
        EXPECT_EQ(CheckDocumentConfigurationFile(c.name, ask), c.check) << c.name;
        EXPECT_EQ(asked.size(), c.questions) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists("outside.799"));
    EXPECT_FALSE(std::filesystem::exists("config/sub"));
    std::ifstream made("config/euro.799");
    // A created file starts as a copy of the configuration in use, orvtsc00.799, and not empty.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(made), {}), "current");
}

}  // namespace
