#include "documents/chain/producer_identity.h"

#include <gtest/gtest.h>

#include "foundation/settings/program_settings.h"

TEST(ProducerIdentity, DefaultsNameNoCertifiedProductAndTheProductIdKeepsOneSlash) {
    EXPECT_EQ(ProducerTaxNumber(), "999999990");
    EXPECT_EQ(SoftwareCertificateNumber(), "0");
    EXPECT_EQ(ProductId(), "Orvanto/Orvanto developers");

    struct Case {
        const char* setting;
        const char* product_id;
    };
    const Case cases[] = {
        {"Till/Kitchen Ltd", "Till/Kitchen Ltd"},
        {"Till", "Orvanto/Orvanto developers"},
        {"Till/Kitchen/Ltd", "Orvanto/Orvanto developers"},
    };
    for (const Case& c : cases) {
        ProgramSettings.SetText(c.setting, "ProductID");
        EXPECT_EQ(ProductId(), c.product_id) << c.setting;
    }
    ProgramSettings.Remove("ProductID");
    ProgramSettings.SetText("123456789", "ProductCompanyTaxID");
    EXPECT_EQ(ProducerTaxNumber(), "123456789");
    ProgramSettings.Remove("ProductCompanyTaxID");
}
