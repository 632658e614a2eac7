/*
 * Checks the changeover of a master's prices to the Euro: first the rounding of single amounts,
 * then whole runs against the parameter and product tables of a CashDayRig. Each fixture test
 * writes its parameters, calls EuroChangeover and reads back the article, BASCUR or the files
 * under config. BASCUR carries the state from one run to the next: 0 lets a run convert, 1 makes
 * it change nothing.
 */
#include "closing/currency/euro_changeover.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cashday/cashiers/cashiers.h"
#include "cashday/support/cash_day_rig.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "foundation/messages/message_queue.h"
#include "support/master_folder.h"

namespace {

TEST(EuroConvertTest, RoundsToTheUnitOfTheRangeThatHoldsTheAmount) {
    EuroConversion plain;
    plain.rate = 200.482;
    EuroConversion ranged = plain;
    // The range is matched against the amount before conversion. 90 / 200.482 = 0.449 goes up to
    // 0.45, while 1000 lies outside 0..100 and is rounded to the cent; matching on the result,
    // 4.988, would give 5.00 instead.
    ranged.method = 2;
    ranged.ranges[0] = {true, 0, 100, 0.05};
    EuroConversion fine = plain;
    fine.default_unit = 0.001;  // never finer than a cent
    EuroConversion down = plain;
    down.method = 1;
    struct Case {
        const char* name;
        const EuroConversion& conversion;
        double amount;
        double euro;
    } cases[] = {
        {"half away from zero", plain, 1000, 4.99},
        {"negative amounts too", plain, -1000, -4.99},
        {"up to the range's unit", ranged, 90, 0.45},
        {"outside the range", ranged, 1000, 4.99},
        {"down", down, 1000, 4.98},
        {"a unit below a cent", fine, 1000, 4.99},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.conversion.Convert(c.amount), c.euro, 1e-9) << c.name;
}

// A master whose business day is after the execution date, with one article at 1000.
class EuroChangeoverTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        rig_ = std::make_unique<CashDayRig>();
        rig_->Param("BASCUR", 0);
        rig_->Param("EURDAT", 0, "01/01/2002");
        rig_->Param("FCEURO", 0, "200.482");
        ProductRecord article{};
        article.code = 20;
        article.price1 = 1000;
        article.price2 = 2000;
        rig_->tables.Put(article);
        rig_->Employee(7, "Eva");
    }
    void TearDown() override {
        rig_.reset();
        MasterFolderTest::TearDown();
    }
    ProductRecord Article() { return *rig_->tables.Of<ProductRecord>().GetByCode<ProductRecord>(20); }
    int BaseCurrency() { return GetParamInt("BASCUR", -1); }

    std::unique_ptr<CashDayRig> rig_;
};

TEST_F(EuroChangeoverTest, ConvertsOnceAndMakesTheEuroTheBase) {
    rig_->Param("EURPV2", 1);  // price 2 takes price 1, copied as it stands
    rig_->Param("EURPT2", 0);
    EuroChangeover();
    EXPECT_NEAR(Article().price1, 4.99, 1e-9);
    // 1000 is price 1 as it was before the run, so the copy must not pick up the 4.99 that the
    // same run stores there.
    EXPECT_NEAR(Article().price2, 1000, 1e-9);
    EXPECT_EQ(BaseCurrency(), 1);

    EuroChangeover();  // a second start changes nothing
    // Converting again would give 4.99 / 200.482, about 0.02.
    EXPECT_NEAR(Article().price1, 4.99, 1e-9);
}

TEST_F(EuroChangeoverTest, WaitsOrRefusesWithoutChangingAnything) {
    rig_->Session(2, 1, kClockIn, 7);  // somebody already clocked in today
    EuroChangeover();
    EXPECT_NEAR(Article().price1, 1000, 1e-9);
    EXPECT_EQ(BaseCurrency(), 0);
    // With the session gone, only the zero rate can hold back the next start.
    rig_->tables.Of<SessionRecord>().Clear();

    rig_->Param("FCEURO", 0, "0");
    EuroChangeover();
    EXPECT_NEAR(Article().price1, 1000, 1e-9);
    EXPECT_EQ(BaseCurrency(), 0);
    EXPECT_EQ(BufferedMessageCount(), 1u);
}

}  // namespace

namespace {

// A file that cannot be opened reads as an empty string, so a lost file fails the comparison.
std::string ReadAll(const char* path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(EuroChangeoverTest, InstallsOnlyADocumentConfigurationThatIsThere) {
    std::filesystem::create_directory("config");
    std::ofstream("config/orvtsc00.799") << "national";
    std::ofstream("config/euro.799") << "euro";
    std::ofstream("outside.799") << "outside";
    // The first name leads to a file that does exist, so it has to be refused for leaving config
    // and not for being absent.
    for (const char* name : {"../outside.799", "missing.799", ""}) {
        // A run that went through leaves 1 here, and the next name would then be passed over
        // without being tried.
        rig_->Param("BASCUR", 0);
        rig_->Param("EURFCD", 0, name);
        EuroChangeover();
        EXPECT_EQ(ReadAll("config/orvtsc00.799"), "national") << name;
        EXPECT_EQ(ReadAll("outside.799"), "outside") << name;
    }

    rig_->Param("BASCUR", 0);
    rig_->Param("EURFCD", 0, "euro.799");
    EuroChangeover();
    EXPECT_EQ(ReadAll("config/orvtsc00.799"), "euro");
    EXPECT_EQ(ReadAll("config/backup.799"), "national");
}

}  // namespace
