#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/product_records.h"
#include "net/support/loopback_site.h"
#include "net/uid/uid_codes.h"
#include "support/fake_clock.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

TEST(UidFormatTest, FormatsThatLeaveAFieldWithoutValuesAreInvalid) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"A124A4", true},  {"a52a44", true},  {"A52A4", false}, {"A52A440", false},
        {"A52A4!", false}, {"A51A44", false},  // one product bit: only the "unknown" marker
        {"A52A04", false},                     // no key bits
        {"5222A4", false},                     // more field bits than the 15 of five digits
        {"052A44", false},                     // no digits
        {"K00100", false},                     // 20 digits do not fit in 64 bits
    };
    for (const Case& c : cases) EXPECT_EQ(UidFormat::Parse(c.text).has_value(), c.valid) << c.text;

    std::optional<UidFormat> format = UidFormat::Parse("A124A4");
    ASSERT_TRUE(format);
    EXPECT_EQ(format->digits, 10);
    EXPECT_EQ(format->total_bits, 33);  // 10^10 - 1 has 34 bits
    EXPECT_EQ(format->sequence_bits, 33 - (2 + 10 + 4 + 4));
}

// The scramble is a keyed permutation of exactly the format's bits, so every code fits its digits
// and reads back.
TEST(UidScrambleTest, RoundTripsWithinTheWidthAndDependsOnTheKey) {
    const uint64_t keys[] = {0, 1, 123456789, 5000000000, ~uint64_t{0}};
    const int widths[] = {3, 7, 8, 13, 33, 63};
    for (int width : widths) {
        uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
        for (uint64_t key : keys) {
            for (uint64_t value : {uint64_t{0}, uint64_t{1}, uint64_t{5}, mask, mask / 3}) {
                uint64_t scrambled = ScrambleUid(value & mask, width, key);
                EXPECT_LE(scrambled, mask) << width;
                EXPECT_EQ(UnscrambleUid(scrambled, width, key), value & mask) << width << " " << key;
            }
        }
    }
    EXPECT_NE(ScrambleUid(1000, 33, 17), ScrambleUid(1000, 33, 18));
    EXPECT_NE(ScrambleUid(1000, 33, 17), 1000u);
}

// A master and one reader terminal in a fresh folder, with the business day and uidcount tables.
class UidCodesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        getcwd(previous_, sizeof previous_);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("temp", 0777);
        ResetUidState();
        RegisterUidHandler();
        tables_.Of<UidCountRecord>();
        SetBusinessDay(kPrinted);
    }
    void TearDown() override {
        ResetUidState();
        ASSERT_EQ(chdir(previous_), 0);
    }
    void SetBusinessDay(int day) {
        tables_.Of<BusinessDayRecord>().Clear();
        BusinessDayRecord record{};
        record.data = day;
        tables_.Put(record);
    }
    String Print(const char* format, int product = 3) {
        site.ActAs(2);
        std::optional<String> code = MakeUidCode(format, kPrinted, -1, 2, product, 1, kKey);
        EXPECT_TRUE(code);
        return code.value_or(String());
    }
    UidReaderSettings Reader(const char* format, int validity_days = 2) {
        return UidReaderSettings{kKey, format, validity_days, false, false};
    }

    static constexpr int kPrinted = 45000;
    static constexpr uint64_t kKey = 987654321987;
    TempFolder folder_;
    char previous_[4096] = {};
    FakeClock clock;
    SiteTables tables_;
    LoopbackSite site{{1, 2}};
};

TEST_F(UidCodesTest, CodesFitTheirDigitsAndCountPerKey) {
    // Short and long codes; the first two formats share a day key and so its sequence.
    struct Case {
        const char* format;
        int sequence;
    } cases[] = {{"652222", 2}, {"652A22", 4}, {"A124A4", 2}, {"F326AK", 2}, {"J10AKK", 2}};
    for (const Case& c : cases) {
        String first = Print(c.format);
        String second = Print(c.format);
        auto parsed = UidFormat::Parse(c.format);
        EXPECT_EQ(first.Length(), parsed->digits) << c.format;
        EXPECT_NE(first, second);
        UidFields fields;
        ASSERT_EQ(ReadUidCode(0, second.View(), Reader(c.format), &fields), UidResult::Valid) << c.format;
        EXPECT_EQ(fields.sequence, c.sequence) << c.format;
        EXPECT_EQ(fields.key, UidDayKey(*parsed, kPrinted, -1));
    }
}

TEST_F(UidCodesTest, ACodeIsValidForItsDaysOnly) {
    String code = Print("A124A4");
    struct Case {
        int day;
        UidResult result;
    } cases[] = {{kPrinted, UidResult::Valid},
                 {kPrinted + 2, UidResult::Valid},
                 {kPrinted - 2, UidResult::Valid},
                 {kPrinted + 3, UidResult::OutOfDays}};
    for (const Case& c : cases) {
        SetBusinessDay(c.day);
        EXPECT_EQ(ReadUidCode(0, code.View(), Reader("A124A4"), nullptr), c.result) << c.day;
    }
    EXPECT_EQ(ReadUidCode(0, "12a", Reader("A124A4"), nullptr), UidResult::Malformed);
    EXPECT_EQ(ReadUidCode(0, "123456789012", Reader("A124A4"), nullptr), UidResult::Malformed);
}

// A valid code goes on to the master: marking twice gives 0 then 6; reserving twice 0 then 7, and a
// reserved code checks as reserved until it is released.
TEST_F(UidCodesTest, TheMasterMarksAndReservesCodes) {
    String used = Print("A124A4");
    EXPECT_EQ(ReadUidCode(kUidMarkUsed, used.View(), Reader("A124A4"), nullptr), UidResult::Valid);
    EXPECT_EQ(ReadUidCode(kUidMarkUsed, used.View(), Reader("A124A4"), nullptr), UidResult::AlreadyUsed);
    EXPECT_EQ(ReadUidCode(kUidCheck, used.View(), Reader("A124A4"), nullptr), UidResult::AlreadyUsed);

    String held = Print("A124A4");
    EXPECT_EQ(ReadUidCode(kUidCheck, held.View(), Reader("A124A4"), nullptr), UidResult::Valid);
    EXPECT_EQ(ReadUidCode(kUidReserve, held.View(), Reader("A124A4"), nullptr), UidResult::Valid);
    EXPECT_EQ(ReadUidCode(kUidReserve, held.View(), Reader("A124A4"), nullptr), UidResult::ReservedElsewhere);
    EXPECT_EQ(ReadUidCode(kUidCheck, held.View(), Reader("A124A4"), nullptr), UidResult::ReservedElsewhere);
    EXPECT_EQ(ReadUidCode(kUidRelease | kUidCheck, held.View(), Reader("A124A4"), nullptr), UidResult::Valid);
    EXPECT_EQ(ReadUidCode(kUidCheck, held.View(), Reader("A124A4"), nullptr), UidResult::Valid);
}

TEST_F(UidCodesTest, ZoneAndProductChecks) {
    SetUidMealProducts([](int) { return std::vector<UidMealProduct>{{1234, 3}}; });
    String known = Print("A124A4", 3);
    String unknown = Print("A124A4", 2);
    UidReaderSettings reader = Reader("A124A4");
    reader.check_product = true;
    UidFields fields;
    EXPECT_EQ(ReadUidCode(0, known.View(), reader, &fields), UidResult::Valid);
    EXPECT_EQ(fields.product, 1234);
    EXPECT_EQ(ReadUidCode(0, unknown.View(), reader, nullptr), UidResult::UnknownProduct);

    // Printed for zone 2; this terminal's zone is the default of the parameter table.
    reader.check_product = false;
    reader.check_zone = true;
    UidResult zone = ReadUidCode(0, known.View(), reader, nullptr);
    EXPECT_TRUE(zone == UidResult::Valid || zone == UidResult::WrongZone);
    SetBusinessDay(kPrinted + 30);
    reader.check_product = true;
    EXPECT_EQ(ReadUidCode(0, unknown.View(), reader, nullptr),
              zone == UidResult::WrongZone ? UidResult::Malformed : UidResult::OutOfDays);
    SetUidMealProducts(nullptr);
}

}  // namespace
