#include "data/params/doc_series.h"

#include <gtest/gtest.h>

#include "data/catalogue/document_records.h"
#include "data/catalogue/parameter_records.h"
#include "support/fake_clock.h"
#include "support/site_tables.h"

TEST(DocSeries, WithoutAMaskTheStoreInThreeDigits) {
    SiteTables tables;
    tables.Of<TypedParamRecord>();
    EXPECT_FALSE(HasDocSeriesMask());
    EXPECT_EQ(GetDocSeriesMask(), "sss");
    EXPECT_EQ(FormatDocSeries(7, 2, 13), "013");
    EXPECT_EQ(DefaultDocSeries(), "002");  // no "ZONABO": store zone 2
}

TEST(DocSeries, AStoredMaskIsCutToFiveAndUsed) {
    FakeClock clock;
    clock.realtime_ns = DayToUnix(DateToDay(2024, 3, 1)) * kNanosPerSecond;
    SiteTables tables;
    tables.Of<TypedParamRecord>();
    SetDocSeriesMask("Ayyssee");
    EXPECT_TRUE(HasDocSeriesMask());
    EXPECT_EQ(GetDocSeriesMask(), "Ayyss");
    EXPECT_EQ(FormatDocSeries(1, 2, 4), "A2404");
    const auto record = tables.Of<TypedParamRecord>().Get<TypedParamRecord>({"DSMK", ""});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->param_value, 0);
    SetDocSeriesMask("");
    EXPECT_FALSE(HasDocSeriesMask());
}

TEST(DocSeries, SeriesOfADocumentNumber) {
    SiteTables tables;
    DocSignRecord sign;
    sign.doc_type = 1;
    sign.number = 55;
    CopyText(sign.invoice_series, "M0012");
    tables.Put(sign);
    EXPECT_EQ(DocSeriesForCode(55), "0012");
    EXPECT_EQ(DocSeriesForCode(56), "002");
    sign.doc_type = 2;
    sign.number = 56;
    tables.Put(sign);
    EXPECT_EQ(DocSeriesForCode(56), "002");  // a signed bill is no sales document
}
