#include "data/catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "data/catalogue/data_dictionary.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/product_records.h"
#include "data/catalogue/sensor_records.h"
#include "support/source_tree.h"

namespace {

std::string Name(const FieldSpec& field) { return std::string(field.name); }

}  // namespace

TEST(Catalogue, EveryDeclarationBuildsADefinitionOfItsRecordSize) {
    std::set<std::string> names;
    for (const CatalogueTable& table : CatalogueTables()) {
        SCOPED_TRACE(table.name);
        EXPECT_TRUE(names.insert(table.name).second) << "declared twice";
        const TableDef def = table.Definition();
        EXPECT_EQ(def.RecordSize(), table.record_size);
        EXPECT_EQ(def.FieldCount(), static_cast<int>(table.fields.size()));
        EXPECT_GE(def.KeyCount(), 1);
        std::set<std::string> fields;
        for (const FieldSpec& field : table.fields)
            EXPECT_TRUE(fields.insert(Name(field)).second) << Name(field);
    }
    EXPECT_EQ(names.size(), 96u);
    EXPECT_EQ(FindCatalogueTable("orvtmart")->Definition().Name(), "files.data.orvtmart");
    EXPECT_EQ(FindCatalogueTable("files.iva_dat")->Definition().Name(), "files.iva_dat");
}

TEST(Catalogue, RelationsNameDeclaredTablesAndFields) {
    for (const CatalogueTable& table : CatalogueTables()) {
        for (const FieldSpec& field : table.fields) {
            if (!field.relation.table) continue;
            SCOPED_TRACE(std::string(table.name) + "." + Name(field));
            const CatalogueTable* foreign = FindCatalogueTable(field.relation.table);
            ASSERT_NE(foreign, nullptr);
            const TableDef def = foreign->Definition();
            EXPECT_TRUE(def.FindFieldExact(field.relation.field));
            if (field.relation.on_field) {
                EXPECT_TRUE(def.FindFieldExact(field.relation.on_field));
                EXPECT_NE(field.relation.on_value, nullptr);
            }
        }
    }
}

TEST(Catalogue, OpenOrderAliasesAndLookupByAnyName) {
    const auto order = CatalogueOpenOrder();
    ASSERT_EQ(order.size(), 94u);
    EXPECT_STREQ(order.front()->name, "fdocheader");
    EXPECT_STREQ(order.back()->name, "cttreceipts");
    std::set<std::string> opened;
    for (const CatalogueTable* table : order) opened.insert(table->name);
    EXPECT_EQ(opened.size(), 94u);
    EXPECT_FALSE(opened.count("orvttpos"));
    EXPECT_FALSE(opened.count("config.orvtsc01"));

    for (const CatalogueAlias& alias : CatalogueAliases()) {
        SCOPED_TRACE(alias.alias);
        const CatalogueTable* table = FindCatalogueTable(alias.table);
        ASSERT_NE(table, nullptr);
        ASSERT_NE(table->alias, nullptr);
        EXPECT_EQ(std::string("files.data.") + table->alias, alias.alias);
        EXPECT_EQ(FindCatalogueTable(alias.alias), table);
    }
    const CatalogueTable* product = FindCatalogueTable("orvtmart");
    EXPECT_EQ(FindCatalogueTable("product"), product);
    EXPECT_EQ(FindCatalogueTable("files.data.product"), product);
    EXPECT_EQ(FindCatalogueTable("files.data.orvtmart"), product);
    EXPECT_EQ(FindCatalogueTable("tax"), FindCatalogueTable("files.iva_dat"));
    EXPECT_EQ(FindCatalogueTable("listdoc"), nullptr);
    EXPECT_EQ(FindCatalogueTable("fdocorder"), nullptr);
    EXPECT_FALSE(FindCatalogueTable("explodedproductpart")->stored);
    EXPECT_STREQ(FindCatalogueTable("docdetailinfo")->code, "1d");
    EXPECT_STREQ(FindCatalogueTable("orvtmart")->code, "");
}

TEST(Catalogue, TypedRecordsMatchTheirDefinitions) {
    const TableDef product = FindCatalogueTable("product")->Definition();
    EXPECT_EQ(product.FieldOffset("price1"), static_cast<int>(offsetof(ProductRecord, price1)));
    EXPECT_EQ(product.FieldOffset("class"), static_cast<int>(offsetof(ProductRecord, class_)));
    EXPECT_EQ(product.Fields()[*product.FindField("price1")].memory_type, MemoryType::Double);
    EXPECT_EQ(sizeof(ProductRecord::name), 41u);

    ProductRecord record;
    for (size_t i = 0; i < sizeof record; ++i) EXPECT_EQ(reinterpret_cast<const uint8_t*>(&record)[i], 0);

    // The document header keeps its own layout: the two hours side by side.
    const TableDef header = FindCatalogueTable("fdocheader")->Definition();
    EXPECT_EQ(header.RecordSize(), 88);
    EXPECT_EQ(header.FieldOffset("closing_hour"), 22);
    EXPECT_EQ(header.FieldName(8), "closing_hour");
    EXPECT_EQ(header.FieldOffset("total"), 52);

    const TableDef measure = FindCatalogueTable("measure")->Definition();
    EXPECT_EQ(measure.KeyCount(), 5);
    EXPECT_EQ(measure.FieldCount(), 11);
    const TableDef limits = FindCatalogueTable("arealimit")->Definition();
    ASSERT_EQ(limits.KeyCount(), 2);
    EXPECT_EQ(limits.FieldName(limits.KeyFields()[1]), "type");
}

TEST(Catalogue, KeyOrderOfADeclaredTableSortsTypedRecords) {
    const TableDef def = FindCatalogueTable("fdocdetail")->Definition();
    DocDetailRecord a, b;
    a.process = 7;
    a.seq_number = 9;
    b.process = 8;
    b.seq_number = 1;
    EXPECT_TRUE(std::is_lt(def.CompareKeys(&a, &b)));
    b.process = 7;
    EXPECT_TRUE(std::is_gt(def.CompareKeys(&a, &b)));
}

TEST(DataDictionary, DocsCopyIsUpToDate) {
    std::string path = SourceTreePath("docs/data-dictionary.md");
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_TRUE(text.str() == DataDictionaryMarkdown().View())
        << "docs/data-dictionary.md is out of date: run build/tools/datadict docs/data-dictionary.md";
}

TEST(DataDictionary, ListsTablesFieldsAndRelations) {
    const String text = DataDictionaryMarkdown();
    EXPECT_NE(text.Find("\n### orvtmart (alias product; key code; 40 fields; "), -1);
    EXPECT_NE(text.Find("- `atr1 N 6` @68; free attribute; → param ATR1\n"), -1);
    EXPECT_NE(text.Find("- `price1 M 10.4` @"), -1);
    EXPECT_NE(text.Find("- 4 further fields, unused\n"), -1);
    EXPECT_NE(text.Find("\n## Tables that are only kept\n"), -1);
    EXPECT_NE(text.Find("Held in memory only; no file."), -1);
}
