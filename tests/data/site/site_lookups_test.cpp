/*
 * Checks lookups that answer from table records, from the program settings or from their arguments
 * alone. The table tests build a SiteTables and put records into it, and the lookups then see
 * those records although no table is passed to them. The company test works through the global
 * ProgramSettings instead, so it empties them at its end. The tax key, tax number and text tests
 * need no set-up.
 */
#include "data/site/site_lookups.h"

#include <gtest/gtest.h>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/site/company.h"
#include "data/site/tax_numbers.h"
#include "foundation/settings/program_settings.h"
#include "support/site_tables.h"

namespace {

// The type says how the place is read: 1 makes it a local, 0 a terminal. In these tests entity
// type 0 is a product, 2 a family and 3 an operation. The aux pair narrows an exclusion to one
// employee and stays 0 when it holds for everyone.
ExclusionRecord Exclusion(int place, int type, int entity, int entity_type, int aux = 0, int aux_type = 0) {
    ExclusionRecord record;
    record.local_code = place;
    record.ex_type = type;
    record.entity = entity;
    record.entity_type = entity_type;
    record.entity_aux = aux;
    record.entity_type_aux = aux_type;
    return record;
}

}  // namespace

TEST(SiteLookups, AreaParamOrItsDefault) {
    SiteTables tables;
    EXPECT_EQ(GetAreaParam(1, 46, -1), -1);
    LocalSettingRecord setting;
    setting.local_code = 1;
    setting.conf_id = 46;
    setting.value = 3;
    tables.Put(setting);
    EXPECT_EQ(GetAreaParam(1, 46, -1), 3);
    // Local 2 has no record, so the caller's default comes back and the value of local 1 does not
    // leak.
    EXPECT_EQ(GetAreaParam(2, 46, 0), 0);
}

TEST(SiteLookups, OriginOfTerminalOrHandheld) {
    SiteTables tables;
    EXPECT_EQ(FindOrigin(OriginKind::Terminal, 3), 0);
    ParamRecord origin;
    origin.codigo = 7;
    CopyText(origin.tipo, "ORIGPC");
    // The list holds the single number 1 and the range 3 to 5, so 4 matches and 2 falls into the
    // gap.
    CopyText(origin.dscr, "1,3:5");
    tables.Put(origin);
    origin.codigo = 8;
    CopyText(origin.tipo, "ORIGRM");
    CopyText(origin.dscr, "3");
    tables.Put(origin);
    EXPECT_EQ(FindOrigin(OriginKind::Terminal, 4), 7);
    EXPECT_EQ(FindOrigin(OriginKind::Terminal, 2), 0);
    // Terminal list 7 covers number 3 as well; the kind decides which of the two lists is
    // searched.
    EXPECT_EQ(FindOrigin(OriginKind::Handheld, 3), 8);
    EXPECT_EQ(FindOrigin(OriginKind::Handheld, 4), 0);
}

TEST(SiteLookups, OperationExclusions) {
    SiteTables tables;
    tables.Put(Exclusion(2, 0, 3, 3));         // billing barred at terminal 2
    tables.Put(Exclusion(5, 1, 2, 3, 25, 1));  // transfer barred at local 5 for employee 25
    EXPECT_TRUE(IsOperationExcluded(ExcludedOperation::Billing, 1, 2, 9));
    EXPECT_FALSE(IsOperationExcluded(ExcludedOperation::Billing, 1, 3, 9));
    EXPECT_TRUE(IsOperationExcluded(ExcludedOperation::Transfer, 5, 3, 25));
    EXPECT_FALSE(IsOperationExcluded(ExcludedOperation::Transfer, 5, 3, 26));
    EXPECT_FALSE(IsOperationExcluded(ExcludedOperation::Transfer, 4, 3, 25));
}

TEST(SiteLookups, ProductExclusions) {
    SiteTables tables;
    tables.Put(Exclusion(1, 1, 77, 0));   // product 77 at local 1
    tables.Put(Exclusion(4, 0, 300, 2));  // family 300 at terminal 4
    EXPECT_TRUE(ProductExcluded(77, 120, 1, 9));
    EXPECT_FALSE(ProductExcluded(77, 120, 2, 9));
    EXPECT_TRUE(ProductExcluded(78, 300, 2, 4));
    // 315 is barred through 300, while 415 below lies in another hundred.
    EXPECT_TRUE(ProductExcluded(78, 315, 2, 4));  // sub-family of 300
    EXPECT_FALSE(ProductExcluded(78, 415, 2, 4));
}

TEST(SiteLookups, TaxKeys) {
    EXPECT_EQ(FormatTaxKey(1, 3), "13");
    EXPECT_EQ(FormatTaxKey(2, 9), "29");
    // The second number becomes one character counted up from '0': 10 gives ':' and 17 gives 'A'.
    // The first is written in decimal.
    EXPECT_EQ(FormatTaxKey(2, 10), "2:");
    EXPECT_EQ(FormatTaxKey(12, 17), "12A");
}

TEST(SiteLookups, PortugueseTaxNumbers) {
    // The ninth digit is a check digit. Weights 9 down to 2 over 12345678 sum to 156, which leaves
    // 2 modulo 11, and 11 - 2 = 9.
    EXPECT_TRUE(CheckPtTaxNumber("123456789"));
    EXPECT_TRUE(CheckPtTaxNumber("PT 123456789"));
    EXPECT_TRUE(CheckPtTaxNumber("501964843"));
    EXPECT_FALSE(CheckPtTaxNumber("123456788"));
    EXPECT_FALSE(CheckPtTaxNumber("12345678"));
    EXPECT_FALSE(CheckPtTaxNumber("1234567890"));
    EXPECT_FALSE(CheckPtTaxNumber("12345678A"));
    EXPECT_FALSE(CheckPtTaxNumber(""));
}

TEST(SiteLookups, TextRecordPrefersANonBlankCustomText) {
    EXPECT_EQ(TextRecord("Own", "Standard"), "Own");
    EXPECT_EQ(TextRecord("   ", "Standard"), "Standard");
    EXPECT_EQ(TextRecord("", "Standard"), "Standard");
}

TEST(SiteLookups, CompanyIdentityFromTheSettings) {
    ProgramSettings.LoadText("[Company]\r\nName=Casa Verde\r\nTaxNumber=501964843\r\nText36=Thanks\r\n");
    const CompanyIdentity company = LoadCompanyIdentity();
    EXPECT_EQ(company.name, "Casa Verde");
    EXPECT_EQ(company.Text(11), "501964843");
    EXPECT_EQ(company.Text(36), "Thanks");
    EXPECT_EQ(company.Text(3), "");
    EXPECT_EQ(company.Text(20), "");
    // A changed setting is the one read next.
    ProgramSettings.SetText("Casa Azul", "Company.Name");
    EXPECT_EQ(LoadCompanyIdentity().name, "Casa Azul");
    ProgramSettings.Clear();
    EXPECT_EQ(LoadCompanyIdentity().name, "");
}
