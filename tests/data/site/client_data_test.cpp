#include <gtest/gtest.h>

#include "data/catalogue/client_records.h"
#include "data/catalogue/payment_records.h"
#include "data/site/client_fiscal_data.h"
#include "data/site/payment_methods.h"
#include "support/site_tables.h"

TEST(ClientFiscalData, CheckNormalisesAndFindsKnownData) {
    SiteTables tables;
    tables.Of<FiscalDataRecord>();
    ClientRecord client;
    client.code = 4;
    CopyText(client.name, "Ana Lopes");
    CopyText(client.address, "Rua A");
    CopyText(client.tax_number, "123456789");
    tables.Put(client);

    ClientTaxCheck check = CheckClientTaxNumber(" 123 456 789 ");
    EXPECT_TRUE(check.valid);
    EXPECT_EQ(check.tax_number, "123456789");
    EXPECT_EQ(check.name, "Ana Lopes");
    EXPECT_EQ(check.address, "Rua A");
    EXPECT_FALSE(CheckClientTaxNumber("123456788").valid);
    EXPECT_TRUE(CheckClientTaxNumber("esb12345678").valid);
    EXPECT_EQ(CheckClientTaxNumber("esb12345678").tax_number, "ESB12345678");
    EXPECT_FALSE(CheckClientTaxNumber("12-34").valid);
    EXPECT_FALSE(CheckClientTaxNumber("").valid);

    // Fiscal data stored for the number comes before the client file.
    EXPECT_EQ(RegisterClientFiscalData("123456789", "Ana L.", "Rua B", 900, true), "123456789");
    EXPECT_EQ(CheckClientTaxNumber("123456789").name, "Ana L.");
}

TEST(ClientFiscalData, ReferencesOfRegisteredData) {
    SiteTables tables;
    tables.Of<FiscalDataRecord>();
    EXPECT_EQ(RegisterClientFiscalData("##501964843", "Casa", "Rua", 12, false), "501964843");
    EXPECT_EQ(RegisterClientFiscalData("", "Casa", "", 12, false), "#12");
    EXPECT_EQ(RegisterClientFiscalData("  ", "", "", 13, false), "");
    const Table& fiscal = tables.Of<FiscalDataRecord>();
    EXPECT_EQ(fiscal.Count(), 2);
    const auto record = fiscal.Get<FiscalDataRecord>({"#12"});
    ASSERT_TRUE(record);
    EXPECT_STREQ(record->name, "Casa");
}

TEST(PaymentMethods, TreeOfOfferedMethodsInCodeOrder) {
    SiteTables tables;
    auto method = [&](int code, int parent, bool forpay = true, bool deleted = false) {
        PaymentMethodRecord record;
        record.code = code;
        record.parent = parent;
        record.forpay = forpay;
        record.deleted = deleted;
        CopyText(record.name, "m" + std::to_string(code));
        tables.Put(record);
    };
    method(0, 0);
    method(5, 5);
    method(1, 1);
    method(7, 5);
    method(8, 5, false);
    method(9, 5, true, true);
    method(12, 40);  // parent not offered: shown at the top
    XmlNode root("root");
    BuildPaymentMethodTree(root);
    ASSERT_EQ(root.ChildCount(), 3);
    EXPECT_EQ(root.Child(0)->GetText("code", ""), "1");
    EXPECT_EQ(root.Child(1)->GetText("name", ""), "m5");
    EXPECT_EQ(root.Child(2)->GetText("code", ""), "12");
    const XmlNode* childs = root.Child(1)->Find("childs");
    ASSERT_TRUE(childs);
    ASSERT_EQ(childs->ChildCount(), 1);
    EXPECT_EQ(childs->Child(0)->GetText("code", ""), "7");
}
