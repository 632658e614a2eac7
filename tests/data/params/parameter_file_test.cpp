#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/catalogue/parameter_records.h"
#include "data/files/table_fixture.h"
#include "data/params/applied_parameters.h"
#include "data/params/doc_series.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"

namespace {

class ParameterFile : public TableFolderTest {
  protected:
    void SetUp() override {
        TableFolderTest::SetUp();
        mkdir("config", 0755);
    }
    void TearDown() override {
        CurrentParameters() = AppliedParameters();
        TableFolderTest::TearDown();
    }
};

}  // namespace

TEST_F(ParameterFile, AChangeReachesTheFileAndTheListener) {
    {
        Table params;
        params.Open(TableDef(ParamRecord::kTableName, FieldsOf<ParamRecord>()));
        params.AddListener(ApplyParameters);
        EXPECT_TRUE(CurrentParameters().remembered_values);
        SetParamText("SMARTC", "off");
        // The listener ran: the record's integer is 0, which switches remembered values off.
        EXPECT_FALSE(CurrentParameters().remembered_values);
        SetParamInt("LSTBCK", 5);
        params.RemoveListener(ApplyParameters);
    }
    const std::string file = Read("config/orvtsc01.000");
    EXPECT_NE(file.find("LSTBCK5"), std::string::npos) << file;
    EXPECT_NE(file.find("SMARTCoff"), std::string::npos) << file;

    Table reopened;
    reopened.Open(TableDef(ParamRecord::kTableName, FieldsOf<ParamRecord>()));
    EXPECT_EQ(GetParamTextInt("LSTBCK", 0), 5);
    EXPECT_EQ(GetParamInt("LSTBCK", -1), 0);
}

TEST_F(ParameterFile, TheSeriesMaskIsSavedThroughTheJournal) {
    {
        Table typed;
        typed.Open(TableDef(TypedParamRecord::kTableName, FieldsOf<TypedParamRecord>()));
        SetDocSeriesMask("Ass");
    }
    Table reopened;
    reopened.Open(TableDef(TypedParamRecord::kTableName, FieldsOf<TypedParamRecord>()));
    EXPECT_EQ(GetDocSeriesMask(), "Ass");
}
