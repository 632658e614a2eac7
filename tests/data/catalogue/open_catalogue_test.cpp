#include "data/catalogue/open_catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "data/catalogue/catalogue.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/journal/journal.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "support/temp_folder.h"

namespace {

int access_changes = 0;
void CountAccessChange() { ++access_changes; }

// The catalogue opened as the master terminal in a folder whose only table file is that of the
// products, holding one product.
class OpenCatalogue : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        mkdir("files/data", 0755);
        mkdir("temp", 0755);
        ThisTerminal.number = 1;
        Journal::Instance().Reset();
        RecoverLostTransactions();
        {
            Table products;
            products.Open(TableDef(ProductRecord::kTableName, FieldsOf<ProductRecord>()));
            ProductRecord product;
            product.code = 7;
            std::strcpy(product.name, "Bica");
            ASSERT_EQ(products.Insert(&product), EditResult::Done);
            ASSERT_EQ(products.Save(), Table::SaveResult::Saved);
        }
        access_changes = 0;
        AddCatalogueListener("orvtaccs", CountAccessChange);
        OpenTableCatalogue();
    }
    void TearDown() override {
        // The catalogue's tables outlive the test; other tests must not find them.
        for (const CatalogueTable* table : CatalogueOpenOrder()) {
            if (Table* open = Table::Lookup(table->name)) open->Unregister();
        }
        Journal::Instance().Reset();
        ClearBufferedMessages();
        ASSERT_EQ(chdir(previous_), 0);
    }

    TempFolder folder_;
    char previous_[4096];
};

TEST_F(OpenCatalogue, TablesAreFoundByNamePrefixAndAlias) {
    Table* products = Table::Lookup("orvtmart");
    ASSERT_NE(products, nullptr);
    EXPECT_EQ(Table::Lookup("product"), products);
    EXPECT_EQ(Table::Lookup("files.data.product"), products);
    EXPECT_EQ(Table::Lookup("param"), Table::Lookup("orvttprm"));
    EXPECT_EQ(Table::Lookup("tax"), Table::Lookup("files.iva_dat"));
    EXPECT_STREQ(products->GetByCode<ProductRecord>(7)->name, "Bica");

    // Tables without a file are open and empty.
    ASSERT_NE(Table::Lookup("orvtmfam"), nullptr);
    EXPECT_TRUE(Table::Lookup("orvtmfam")->IsFileTable());
    EXPECT_TRUE(Table::Lookup("orvtmfam")->IsEmpty());
    ASSERT_NE(Table::Lookup("explodedproductpart"), nullptr);
    EXPECT_FALSE(Table::Lookup("explodedproductpart")->IsFileTable());
    EXPECT_EQ(Table::Lookup("listdoc"), nullptr);

    EXPECT_STREQ(Table::Lookup("fdocheader")->TableCode(), "c");
    EXPECT_STREQ(Table::Lookup("docdetailinfo")->TableCode(), "1d");
    EXPECT_STREQ(Table::Lookup("orvtmart")->TableCode(), "");
}

TEST_F(OpenCatalogue, ListenersRunAtOnceAndOncePerSave) {
    EXPECT_EQ(access_changes, 1);
    Table* access = Table::Lookup("orvtaccs");
    ASSERT_NE(access, nullptr);
    std::vector<uint8_t> record(access->RecordSize());
    access->SetInt(record.data(), 0, 3);
    ASSERT_EQ(access->Insert(record.data()), EditResult::Done);
    access->SetInt(record.data(), 1, 4);
    ASSERT_EQ(access->Insert(record.data()), EditResult::Done);
    ASSERT_EQ(access->Save(), Table::SaveResult::Saved);
    EXPECT_EQ(access_changes, 2);
}

TEST_F(OpenCatalogue, FaceValueParametersAreNoted) {
    EXPECT_FALSE(AnyFaceValueParameter());
    Table* params = Table::Lookup("param");
    TypedParamRecord param;
    std::strcpy(param.param_type, "FCVL");
    std::strcpy(param.code, "1");
    param.param_value = 5;
    ASSERT_EQ(params->Insert(&param), EditResult::Done);
    ASSERT_EQ(params->Save(), Table::SaveResult::Saved);
    EXPECT_TRUE(AnyFaceValueParameter());
}

TEST_F(OpenCatalogue, AChangeOfTheProductPartsRebuildsTheExplodedParts) {
    Table* parts = Table::Lookup("productpart");
    ASSERT_NE(parts, nullptr);
    ProductPartRecord part;
    part.product_code = 7;
    part.part_code = 8;
    part.qnt = 2;
    ASSERT_EQ(parts->Insert(&part), EditResult::Done);
    EXPECT_TRUE(Table::Lookup("explodedproductpart")->IsEmpty());
    ASSERT_EQ(parts->Save(), Table::SaveResult::Saved);
    const Table* exploded = Table::Lookup("explodedproductpart");
    ASSERT_EQ(exploded->Count(), 1);
    EXPECT_EQ(exploded->GetAt<ExplodedProductPartRecord>(0)->qnt, 2);
}

}  // namespace
