#include "data/site/business_day.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/catalogue/cash_records.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

// Runs the test in a folder of its own, which holds files/data/.
class BusinessDay : public ::testing::Test {
  protected:
    BusinessDay() {
        old_ = std::filesystem::current_path();
        dir_ = folder_.Path();
        std::filesystem::create_directories(dir_ / "files" / "data");
        std::filesystem::current_path(dir_);
    }
    ~BusinessDay() override { std::filesystem::current_path(old_); }
    void WriteFile(const char* text) {
        FILE* file = std::fopen("files/data/orvtdata.000", "wb");
        std::fputs(text, file);
        std::fclose(file);
    }
    TempFolder folder_;
    std::filesystem::path old_, dir_;
};

}  // namespace

TEST_F(BusinessDay, TheTableRecordComesFirst) {
    SiteTables tables;
    WriteFile("03/15/2026\r\n");
    BusinessDayRecord day;
    day.data = DateToDay(2025, 12, 31);
    tables.Put(day);
    EXPECT_EQ(CurrentBusinessDay(), DateToDay(2025, 12, 31));
}

TEST_F(BusinessDay, AnEmptyTableReadsTheFile) {
    SiteTables tables;
    tables.Of<BusinessDayRecord>();
    WriteFile("03/15/2026\r\n");
    EXPECT_EQ(CurrentBusinessDay(), DateToDay(2026, 3, 15));
}

TEST_F(BusinessDay, AMissingOrUnreadableFileGives1970) {
    EXPECT_EQ(ReadBusinessDayFile(), kDayOf1970);
    WriteFile("garbage\r\n");
    EXPECT_EQ(ReadBusinessDayFile(), kDayOf1970);
    WriteFile("");
    EXPECT_EQ(ReadBusinessDayFile(), kDayOf1970);
}
