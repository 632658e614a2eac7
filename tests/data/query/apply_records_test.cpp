#include <gtest/gtest.h>

#include "data/query/query_language.h"
#include "query_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class ApplyRecordsTest : public testing::Test {
  protected:
    void SetUp() override {
        ClearBufferedMessages();
        target_ = MakeTable(
            "files.data.orvtmemp",
            {{"codigo", 'N', true, 4, 0}, {"nome", 'C', false, 10, 0}, {"passwfo", 'N', false, 8, 0}},
            {{"1", "ana", "111"}, {"2", "rui", "222"}});
        source_ = MakeTable("incoming", {{"x.passwfo", 'N', false, 8, 0}, {"x.codigo", 'N', true, 6, 0}},
                            {{"-1", "1"}, {"999", "3"}});
    }
    void TearDown() override { ClearBufferedMessages(); }

    std::unique_ptr<Table> target_, source_;
};

TEST_F(ApplyRecordsTest, InsertUpdateMatchesFieldsByNameAndProtectsPasswords) {
    ASSERT_EQ(ApplyRecords(*source_, UpdateMode::InsertUpdate, *target_, true), ApplyResult::Applied);
    EXPECT_EQ(Column(*target_, 0), (Strings{"1", "2", "3"}));
    EXPECT_EQ(Column(*target_, 1), (Strings{"ana", "rui", ""}));  // fields the source lacks stay
    EXPECT_EQ(Column(*target_, 2), (Strings{"111", "222", "999"}));
    ASSERT_EQ(ApplyRecords(*source_, UpdateMode::InsertUpdate, *target_, false), ApplyResult::Applied);
    EXPECT_EQ(Column(*target_, 2), (Strings{"-1", "222", "999"}));
}

TEST_F(ApplyRecordsTest, ReplaceAndDelete) {
    ASSERT_EQ(ApplyRecords(*source_, UpdateMode::Replace, *target_, false), ApplyResult::Applied);
    EXPECT_EQ(Column(*target_, 0), (Strings{"1", "3"}));
    EXPECT_EQ(Column(*target_, 1), (Strings{"", ""}));
    ASSERT_EQ(ApplyRecords(*source_, UpdateMode::Delete, *target_, false), ApplyResult::Applied);
    EXPECT_EQ(target_->Count(), 0);
    // Keys that are not there are no error.
    ASSERT_EQ(ApplyRecords(*source_, UpdateMode::Delete, *target_, false), ApplyResult::Applied);
    EXPECT_EQ(TakeMessages(), Strings{});
}

TEST_F(ApplyRecordsTest, MissingKeyFieldIsRefused) {
    auto keyless = MakeTable("keyless", {{"nome", 'C', false, 10, 0}}, {{"eva"}});
    EXPECT_EQ(ApplyRecords(*keyless, UpdateMode::InsertUpdate, *target_, false),
              ApplyResult::MissingKeyFields);
    EXPECT_EQ(TakeMessages(), Strings{"Not enough key fields for operation over table files.data.orvtmemp"});
    EXPECT_EQ(target_->Count(), 2);
}

}  // namespace
