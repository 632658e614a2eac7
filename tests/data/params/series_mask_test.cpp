#include "data/params/series_mask.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data/catalogue/document_records.h"
#include "foundation/time/calendar.h"
#include "support/fake_clock.h"

namespace {

void SetYear(FakeClock& clock, int year) {
    clock.utc_offset_seconds = 0;
    clock.realtime_ns = DayToUnix(DateToDay(year, 6, 15)) * int64_t{1000000000};
}

}  // namespace

TEST(SeriesMask, ExpandsRunsOfLetters) {
    FakeClock clock;
    SetYear(clock, 2024);
    struct Case {
        const char* mask;
        int employee, area, store;
        const char* series;
    } cases[] = {
        {"sss", 7, 2, 13, "013"},    {"sss", 0, 0, 2, "002"},
        {"Ayyss", 0, 0, 4, "A2404"}, {"yyyyyy", 0, 0, 0, "02024"},  // only the first five characters count
        {"yy", 0, 0, 0, "24"},       {"eeaa", 1234, 5, 0, "3405"},
        {"AxB", 0, 0, 0, "AB"},  // a character that is no letter of the mask writes nothing
        {"9s", 0, 0, 7, "97"},       {"", 1, 2, 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandSeriesMask(c.mask, c.employee, c.area, c.store), c.series) << c.mask;
}

TEST(SeriesMask, TheYearFollowsTheClock) {
    FakeClock clock;
    SetYear(clock, 2031);
    EXPECT_EQ(ExpandSeriesMask("yy", 0, 0, 0), "31");
    SetYear(clock, 2032);
    EXPECT_EQ(ExpandSeriesMask("yy", 0, 0, 0), "32");
}

TEST(SeriesMask, Validity) {
    EXPECT_TRUE(IsValidSeriesMask(""));
    EXPECT_TRUE(IsValidSeriesMask("Ayyss"));
    EXPECT_TRUE(IsValidSeriesMask("X9eas"));
    EXPECT_FALSE(IsValidSeriesMask("Mss"));
    EXPECT_FALSE(IsValidSeriesMask("Dss"));
    EXPECT_FALSE(IsValidSeriesMask("ssx"));
    EXPECT_FALSE(IsValidSeriesMask("s-s"));
    EXPECT_TRUE(IsMaskLetter('y'));
    EXPECT_FALSE(IsMaskLetter('Y'));
}

TEST(SeriesMask, AppendingStopsAtFiveCharacters) {
    String mask = "ss";
    AppendMaskLetter(mask, 'e', 4);
    EXPECT_EQ(mask, "sseee");
    AppendMaskLetter(mask, 'a', 1);
    EXPECT_EQ(mask, "sseee");
}

TEST(SeriesMask, LetterRowsInListOrder) {
    const auto rows = MaskLetters();
    ASSERT_EQ(rows.size(), 4u);
    const char letters[] = {'y', 'e', 'a', 's'};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].letter, letters[i]);
        EXPECT_EQ(rows[i].list_code, 16 * static_cast<int>(i + 1));
    }
    EXPECT_STREQ(MaskLetterName(rows[0]), "Year");
}

TEST(SeriesMask, SeriesOfAStoredDocument) {
    struct Case {
        const char* stored;
        const char* series;
    } cases[] = {{"M0012", "0012"}, {"D9", "9"}, {"X01", "X01"}, {"ABCDEF", "ABCDE"}, {"", ""}};
    for (const Case& c : cases) {
        DocSignRecord record;
        std::strncpy(record.invoice_series, c.stored, sizeof record.invoice_series - 1);
        EXPECT_EQ(SeriesFromHashRecord(record), c.series) << c.stored;
    }
}
