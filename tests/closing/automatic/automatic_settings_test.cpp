#include "closing/automatic/automatic_settings.h"

#include <gtest/gtest.h>

#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "support/site_tables.h"

namespace {

// Opened from the cashier setup, the forms store into its open edit: opened again they must show
// what they stored there, or their next OK would store the old values back.
TEST(AutomaticSettings, InsideAnOpenEditTheFormsSeeWhatTheyStoredThere) {
    SiteTables tables;
    Table& params = tables.Of<ParamRecord>();
    params.BeginEdit();
    StoreGeneralParams({{"CXAUTO", 1, std::nullopt}, {"CXTIME", 0, std::string("23:30:00")}});
    StoreOpeningMarks("EMPAUT", {{4, true}});
    StoreRecordValues("CXDEMP", {{4, 2}});
    EXPECT_EQ(PendingParamInt(0, "CXAUTO", 0), 1);
    EXPECT_EQ(PendingParamText("CXTIME").View(), "23:30:00");
    EXPECT_TRUE(MarkedForAutomaticOpening("EMPAUT", 4));
    EXPECT_EQ(PendingParamInt(4, "CXDEMP", 1), 2);
    EXPECT_EQ(GetParamInt("CXAUTO", 0), 0);  // nothing reaches the table before the edit's commit

    params.Rollback();
    EXPECT_EQ(PendingParamInt(0, "CXAUTO", 0), 0);
    EXPECT_FALSE(MarkedForAutomaticOpening("EMPAUT", 4));
    EXPECT_EQ(PendingParamInt(4, "CXDEMP", 1), 1);

    // Without an edit open each store is committed at once.
    StoreGeneralParams({{"CXAUTO", 1, std::nullopt}});
    EXPECT_EQ(GetParamInt("CXAUTO", 0), 1);
    EXPECT_FALSE(params.IsEditing());
}

}  // namespace
