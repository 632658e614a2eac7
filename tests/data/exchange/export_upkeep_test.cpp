#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/catalogue/client_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/exchange/data_export.h"
#include "data/exchange/day_files.h"
#include "data/exchange/record_text.h"
#include "data/exchange/site_upkeep.h"
#include "data/files/table_file.h"
#include "data/params/parameters.h"
#include "exchange_fixture.h"

namespace {

TypedParamRecord TypedParam(const char* type, const char* code, const char* description, bool changed) {
    TypedParamRecord record{};
    CopyField(record.param_type, type);
    CopyField(record.code, code);
    CopyField(record.description, description);
    record.changed = changed ? 1 : 0;
    return record;
}

void SetGeneralParam(const char* code, int value) {
    ParamRecord record{};
    CopyField(record.tipo, code);
    record.valor = value;
    (void)ParamTable()->Put(&record, true);
}

class Exports : public ExchangeSite {};

// The changed-record file keeps earlier records by their whole key, so typed parameters of other
// types with the same code stay; the export then clears the marks without marking them again.
TEST_F(Exports, ChangedRecordsReplaceTheirOwnKeyOnlyAndLoseTheirMark) {
    SetGeneralParam("EXPRT4", 1);
    Table& params = *Table::Lookup(TypedParamRecord::kTableName);
    const TypedParamRecord earlier[] = {TypedParam("ATR1", "1", "old attr", false),
                                        TypedParam("MPAG", "1", "old cash", false)};
    const void* earlier_records[] = {&earlier[0], &earlier[1]};
    ASSERT_TRUE(
        SaveTableAs(params.Definition(), "files\\export\\orvttprm.002", earlier_records, kSaveRewrite));
    const TypedParamRecord attribute = TypedParam("ATR1", "1", "attr now", false);
    const TypedParamRecord cash = TypedParam("MPAG", "1", "new cash", true);
    (void)params.Put(&attribute, false);
    (void)params.Put(&cash, false);

    ASSERT_EQ(ExportDayFiles(), DayExportResult::Exported);

    std::optional<std::vector<RecordRef>> file =
        ReadTableFileAt(params.Definition(), "files/export/orvttprm.002");
    ASSERT_TRUE(file.has_value());
    std::vector<std::string> descriptions;
    for (const RecordRef& record : *file)
        descriptions.push_back(params.GetStringByName(record.Bytes(), "description").CStr());
    EXPECT_THAT(descriptions, ::testing::ElementsAre("old attr", "new cash"));
    std::optional<TypedParamRecord> after =
        params.Get<TypedParamRecord>({FieldValue("MPAG"), FieldValue("1")});
    EXPECT_EQ(after->changed, 0);
    EXPECT_TRUE(Exists("files/export/a7001010.002"));
}

TEST_F(Exports, SharedPiecesOfTheExports) {
    std::vector<std::string> names{"LOCAL", "X", "param", "LOCALSETTING"};
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return ImportOrderCompare(a, b) < 0; });
    EXPECT_THAT(names, ::testing::ElementsAre("param", "LOCAL", "LOCALSETTING", "X"));

    MakePathDirectories("files", "a\\b\\c.txt");
    EXPECT_TRUE(Exists("files/a/b"));
    EXPECT_FALSE(Exists("files/a/b/c.txt"));

    EXPECT_TRUE(DayMarkerExists(DateToDay(2024, 1, 1)));
    SetGeneralParam("RAVIRO", 1);
    EXPECT_FALSE(DayMarkerExists(DateToDay(2024, 1, 1)));
    WriteFile("temp/_zurud2401010.002", "");
    EXPECT_TRUE(DayMarkerExists(DateToDay(2024, 1, 1)));
}

class Upkeep : public ExchangeSite {};

TEST_F(Upkeep, BringsOldDataToTheCurrentConventionsOnce) {
    Table& products = *Table::Lookup(ProductRecord::kTableName);
    ProductRecord upgraded{}, old{};
    upgraded.code = 1;
    CopyField(upgraded.version, "A");
    old.code = 2;
    ASSERT_EQ(products.Insert(&upgraded), EditResult::Done);
    ASSERT_EQ(products.Insert(&old), EditResult::Done);
    Table& params = *Table::Lookup(TypedParamRecord::kTableName);
    TypedParamRecord on_account = TypedParam("MPAG", "9", "Account", false);
    TypedParamRecord card = TypedParam("MPAG", "2", "Card", false);
    CopyField(card.text, "CCxT");
    (void)params.Put(&on_account, false);
    (void)params.Put(&card, false);
    Table& oldest = *Table::Lookup(OldestFiscalDataRecord::kTableName);
    OldestFiscalDataRecord client{};
    CopyField(client.number, "123456789");
    CopyField(client.name, "Ana");
    ASSERT_EQ(oldest.Insert(&client), EditResult::Done);

    UpgradeDataAtStart();

    EXPECT_EQ(products.GetByCode<ProductRecord>(1)->forsale, 0);  // already upgraded: untouched
    EXPECT_STREQ(products.GetByCode<ProductRecord>(2)->version, "A");
    EXPECT_EQ(products.GetByCode<ProductRecord>(2)->forsale, 1);
    Table& methods = *Table::Lookup(PaymentMethodRecord::kTableName);
    std::optional<PaymentMethodRecord> zero = methods.GetByCode<PaymentMethodRecord>(0);
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->forpay, 0);
    std::optional<PaymentMethodRecord> two = methods.GetByCode<PaymentMethodRecord>(2);
    ASSERT_TRUE(two.has_value());
    EXPECT_STREQ(two->sigla, "CC");
    EXPECT_EQ(two->psymbol[0], 'x');
    EXPECT_EQ(two->autopay, 1);
    EXPECT_FALSE(params.ExistsWhere({{"param_type", FieldValue("MPAG")}}));
    EXPECT_TRUE(params.Exists({FieldValue("USPR"), FieldValue("DFLT")}));
    EXPECT_EQ(GetParamInt("GDPRPE", -1), 1);
    EXPECT_TRUE(oldest.IsEmpty());
    EXPECT_FALSE(Exists("files/data/tfiscald.000"));
    EXPECT_TRUE(Table::Lookup(FiscalDataRecord::kTableName)->Exists({FieldValue("123456789")}));

    std::vector<uint32_t> changes;
    for (const CatalogueTable* table : CatalogueOpenOrder())
        changes.push_back(Table::Lookup(table->name)->ChangeCount());
    UpgradeDataAtStart();
    std::vector<uint32_t> again;
    for (const CatalogueTable* table : CatalogueOpenOrder())
        again.push_back(Table::Lookup(table->name)->ChangeCount());
    EXPECT_EQ(changes, again);
}

TEST_F(Upkeep, RenamesTheLegacyBalanceFileOnlyWhenTheNewOneIsMissing) {
    WriteFile("files/data/ibersald.000", "old");
    RenameLegacyFiles();
    EXPECT_TRUE(Exists("files/data/fcbalance.000"));
    WriteFile("files/data/ibersald.000", "older");
    RenameLegacyFiles();
    EXPECT_TRUE(Exists("files/data/ibersald.000"));
}

}  // namespace
