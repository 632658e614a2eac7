#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/exchange/backup.h"
#include "data/exchange/data_export.h"
#include "data/exchange/day_files.h"
#include "data/exchange/doc_archives.h"
#include "data/exchange/site_upkeep.h"
#include "data/files/table_file.h"
#include "data/params/parameters.h"
#include "exchange_fixture.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/clocks.h"

namespace {

TypedParamRecord TypedParam(const char* type, const char* code, const char* description, bool changed) {
    TypedParamRecord record{};
    SetFixedText(record.param_type, type);
    SetFixedText(record.code, code);
    SetFixedText(record.description, description);
    record.changed = changed ? 1 : 0;
    return record;
}

void SetGeneralParam(const char* code, int value) {
    ParamRecord record{};
    SetFixedText(record.tipo, code);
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

TEST_F(Exports, TheExportQueriesWriteTheirResultsAsOneDataset) {
    Table& families = *Table::Lookup(FamilyRecord::kTableName);
    for (int code : {100, 200}) {
        FamilyRecord family{};
        family.code = code;
        SetFixedText(family.name, code == 100 ? "Bebidas" : "Cozinha");
        ASSERT_EQ(families.Insert(&family), EditResult::Done);
    }
    WriteFile("files/data/export.cfg",
              "<?xml version=\"1.0\"?>\n<exports><config><compress>1</compress></config>"
              "<families><query>Select(orvtmfam,code,name)</query><name>fam</name></families></exports>\n");
    ExportQueries();
    std::optional<XmlNode> written = XmlNode::LoadFile("files/export/q7001010.002");
    ASSERT_TRUE(written.has_value());
    const XmlNode* rows = written->Find("fam.rowset");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->ChildCount(), 2);
    EXPECT_EQ(rows->Child(1)->GetText("name", ""), "Cozinha");
    EXPECT_EQ(written->GetText("fam.metadata.code", ""), "INTEGER");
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

TEST_F(Exports, ArchivesOfTwentyBytesAreRebuiltAndPrintedTextsAreStored) {
    const DayNumber first = DateToDay(2024, 5, 1);
    WriteFile("files/export/f2405010.002", std::string(20, 'x'));
    WriteFile("files/export/f2405020.002", std::string(100, 'x'));
    std::vector<DayNumber> rebuilt;
    SetDayArchiveWriter([&](DayNumber day, const String&) { rebuilt.push_back(day); });
    RebuildDocumentArchives(first, first + 2, true, String("files\\export"), true);
    SetDayArchiveWriter(nullptr);
    EXPECT_THAT(rebuilt, ::testing::ElementsAre(first, first + 2));

    SetCounterService([](const String&, int, int32_t) { return std::optional<int32_t>(41); });
    ArchivedText receipt;
    receipt.doc_class = 4;
    receipt.full_number = String(std::string(60, '7'));
    EXPECT_TRUE(StoreDocArchiveLines({String("APPROVED"), String(std::string(200, '-'))}, receipt));
    SetCounterService(nullptr);
    std::optional<DocArchiveHeaderRecord> header =
        Table::Lookup(DocArchiveHeaderRecord::kTableName)->GetByCode<DocArchiveHeaderRecord>(41);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(std::string(header->full_doc_number).size(), 50u);
    Table& details = *Table::Lookup(DocArchiveDetailRecord::kTableName);
    ASSERT_EQ(details.Count(), 2);
    EXPECT_EQ(details.GetStringByName(details.RecordAt(1), "text").Length(), 127);
}

// Answers the reminder with period 2 and declines the backup.
class CountingDialogs : public BackupDialogs {
  public:
    std::unique_ptr<BackupProgress> OpenProgress(const char*) override { return nullptr; }
    void Warn(const char*) override {}
    bool Confirm(const char*) override { return false; }
    int AskReminderPeriod(std::optional<DayNumber> last) override {
        ++asked;
        last_backup = last;
        return 2;
    }
    int asked = 0;
    std::optional<DayNumber> last_backup;
};

TEST_F(Exports, TheBackupReminderWaitsForItsPeriod) {
    CountingDialogs dialogs;
    SetBackupDialogs(&dialogs);
    const DayNumber today = UnixToDay(LocalTimeSeconds());
    BackupReminder();  // no backup yet
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_FALSE(dialogs.last_backup.has_value());
    EXPECT_EQ(GetParamTextInt("BCKRMD", -1), 2);
    struct Case {
        const char* period;
        int days_ago;
        bool asks;
    };
    for (const Case& c :
         {Case{"9", 200, false}, Case{"9", 366, true}, Case{"-3", 1, true}, Case{"-3", 0, false}}) {
        SetParamText("BCKRMD", c.period);
        SetParamInt("LSTBCK", today - c.days_ago);
        const int before = dialogs.asked;
        BackupReminder();
        EXPECT_EQ(dialogs.asked - before, c.asks ? 1 : 0) << c.period << " " << c.days_ago;
    }
    SetBackupDialogs(nullptr);
}

class Upkeep : public ExchangeSite {};

TEST_F(Upkeep, BringsOldDataToTheCurrentConventionsOnce) {
    Table& products = *Table::Lookup(ProductRecord::kTableName);
    ProductRecord upgraded{}, old{};
    upgraded.code = 1;
    SetFixedText(upgraded.version, "A");
    old.code = 2;
    ASSERT_EQ(products.Insert(&upgraded), EditResult::Done);
    ASSERT_EQ(products.Insert(&old), EditResult::Done);
    Table& params = *Table::Lookup(TypedParamRecord::kTableName);
    TypedParamRecord on_account = TypedParam("MPAG", "9", "Account", false);
    TypedParamRecord card = TypedParam("MPAG", "2", "Card", false);
    SetFixedText(card.text, "CCxT");
    (void)params.Put(&on_account, false);
    (void)params.Put(&card, false);
    Table& oldest = *Table::Lookup(OldestFiscalDataRecord::kTableName);
    OldestFiscalDataRecord client{};
    SetFixedText(client.number, "123456789");
    SetFixedText(client.name, "Ana");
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
