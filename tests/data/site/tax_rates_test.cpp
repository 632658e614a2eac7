/*
 * Checks that tax rates can be read into a list, edited and written back without harm to the
 * records behind them, and that exempt rates are tested for a reason and a code. A rate lives in a
 * TIVA record, and its reason in the MIVA record with the same code. Each test starts from the
 * fixture's records.
 */
#include "data/site/tax_rates.h"

#include <gtest/gtest.h>

#include "data/catalogue/parameter_records.h"
#include "support/site_tables.h"

namespace {

// In a TIVA record the description is the rate's identifier; in a MIVA record it is the exemption
// reason, and the text is the reason code.
TypedParamRecord Param(const char* type, const char* code, const char* description, double value,
                       const char* text = "") {
    TypedParamRecord record;
    CopyText(record.param_type, type);
    CopyText(record.code, code);
    CopyText(record.description, description);
    CopyText(record.text, text);
    record.param_value = value;
    return record;
}

class TaxRatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TypedParamRecord normal = Param("TIVA", "2", "A", 21);
        normal.reserved1 = 77;  // a field the editor does not show
        // Code 2 goes in before code 1, so the read shows code order and not the order of
        // insertion.
        site.Put(normal);
        site.Put(Param("TIVA", "1", "B", 10));
        TypedParamRecord gone = Param("TIVA", "4", "D", 5);
        gone.deleted = true;
        site.Put(gone);
        site.Put(Param("NACS", "1", "Waiter", 0));
    }

    SiteTables site;
};

TEST_F(TaxRatesTest, EditedRatesReadBackAndKeepWhatTheEditorDoesNotShow) {
    std::vector<TaxRate> rates = ReadTaxRates();
    ASSERT_EQ(rates.size(), 2u);  // the deleted rate and other lists are left out, in code order
    EXPECT_EQ(rates[0].code, 1);
    EXPECT_EQ(rates[1].identifier, "A");

    rates[0].rate = 13;
    rates.push_back({5, "E", 0, "Artigo 9 do codigo do imposto", "M07"});
    WriteTaxRates(rates);

    const std::vector<TaxRate> read = ReadTaxRates();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_DOUBLE_EQ(read[0].rate, 13);
    EXPECT_EQ(read[2].code, 5);
    EXPECT_TRUE(read[2].IsExempt());
    EXPECT_EQ(read[2].reason, "Artigo 9 do codigo d");  // the field's 20 characters
    EXPECT_EQ(read[2].reason_code, "M07");
    // The write has to update the stored record: one built afresh from a TaxRate would lose the
    // 77.
    EXPECT_EQ(site.Of<TypedParamRecord>().Get<TypedParamRecord>({"TIVA", "2"})->reserved1, 77);
    EXPECT_EQ(site.Of<TypedParamRecord>().Get<TypedParamRecord>({"NACS", "1"})->description,
              std::string("Waiter"));
}

TEST_F(TaxRatesTest, AnExemptRateNeedsBothItsReasonAndItsCode) {
    struct Case {
        const char* reason;
        const char* code;
        bool complete;
    };
    for (const Case& c : {Case{"Isento", "M07", true}, Case{"", "M07", false}, Case{"Isento", "", false}}) {
        // Each case puts the same two keys again, replacing the records of the case before.
        site.Put(Param("TIVA", "3", "C", 0));
        site.Put(Param("MIVA", "3", c.reason, 0, c.code));
        EXPECT_EQ(ExemptRatesHaveReasons(ReadTaxRates()), c.complete) << c.reason << "/" << c.code;
    }
    // A rate that is not exempt needs no reason.
    site.Put(Param("TIVA", "3", "C", 6));
    site.Put(Param("MIVA", "3", "", 0, ""));
    EXPECT_TRUE(ExemptRatesHaveReasons(ReadTaxRates()));
}

}  // namespace
