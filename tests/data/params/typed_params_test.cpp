#include "data/params/typed_params.h"

#include <gtest/gtest.h>

#include "data/catalogue/parameter_records.h"
#include "support/site_tables.h"

namespace {

TypedParamRecord Number(const char* type, const char* code, double value, bool deleted = false) {
    TypedParamRecord record{};
    CopyText(record.param_type, type);
    CopyText(record.code, code);
    record.param_value = value;
    record.deleted = deleted;
    return record;
}

TEST(TypedParams, TheNumberOfTypeZeroElseTheFallback) {
    EXPECT_EQ(GetTypedParamNumber("SVTT", 5), 5);  // no table
    SiteTables tables;
    tables.Put(Number("0", "SVON", 1));
    tables.Put(Number("0", "SVID", 12.5));
    tables.Put(Number("0", "SVTT", 9, true));  // deleted
    tables.Put(Number("1", "SVXX", 7));        // another list
    EXPECT_EQ(GetTypedParamNumber("SVON", 0), 1);
    EXPECT_EQ(GetTypedParamNumber("SVID", 0), 12.5);
    EXPECT_EQ(GetTypedParamNumber("SVTT", 5), 5);
    EXPECT_EQ(GetTypedParamNumber("SVXX", 3), 3);
    EXPECT_EQ(GetTypedParamNumber("NONE", -1), -1);
}

}  // namespace
