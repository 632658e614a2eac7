#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/catalogue/client_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/exchange/data_import.h"
#include "data/exchange/packet_table.h"
#include "exchange_fixture.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/calendar.h"

namespace {

struct Field {
    std::string name;
    std::string type;
};

// A table packet whose signature is made with the phrase of the fixture, unless tampered with
// afterwards: tamper replaces the first occurrence of a value text.
std::string Packet(const std::string& name, const std::vector<Field>& fields,
                   const std::vector<std::vector<std::string>>& rows, const std::string& tamper_from = "",
                   const std::string& tamper_to = "") {
    PacketHash hash("green door", "9", "2030-01-01");
    std::string text = "<" + name + "><metadata>";
    for (const Field& field : fields) text += "<" + field.name + ">" + field.type + "</" + field.name + ">";
    text += "</metadata><rowset>";
    for (const auto& row : rows) {
        text += "<row>";
        for (size_t i = 0; i < row.size(); ++i) {
            hash.AddValue(row[i]);
            const std::string& value = row[i] == tamper_from ? tamper_to : row[i];
            text += "<" + fields[i].name + ">" + value + "</" + fields[i].name + ">";
        }
        text += "</row>";
    }
    return text + "</rowset><signature><partnerid>9</partnerid><validthru>2030-01-01</validthru><hash>" +
           std::string(hash.Final().View()) + "</hash></signature></" + name + ">";
}

std::string Dataset(const std::string& packets) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dataset>" + packets + "</dataset>\n";
}

XmlNode Parsed(const std::string& text) {
    std::optional<XmlNode> root = XmlNode::Parse(Dataset(text));
    EXPECT_TRUE(root.has_value());
    return root ? std::move(*root) : XmlNode();
}

std::vector<int> Codes(const Table& table) {
    std::vector<int> codes;
    for (const RecordRef& record : table.Records())
        codes.push_back(table.GetIntByName(record.Bytes(), "code"));
    return codes;
}

class PacketTable : public ::testing::Test {
  protected:
    void SetUp() override { ProgramSettings.Set("PacketPhrase", "green door"); }
    void TearDown() override { ProgramSettings.Set("PacketPhrase", nullptr); }
};

TEST_F(PacketTable, ReadsEachValueAsItsMetadataSays) {
    XmlNode root = Parsed(Packet("sample",
                                 {{"code", "INTEGER"},
                                  {"note", "STRING"},
                                  {"day", "INTEGER"},
                                  {"price", "FLOAT"},
                                  {"name", "STRING(3)"}},
                                 {{"010", "x", "2024-03-05", "1.5", "Caf\xC3\xA9s"},
                                  {"010", "x", "2024-03-05", "1.5", "Caf\xC3\xA9s"}}));
    Table table;
    ASSERT_EQ(LoadDataPacketTable(table, *root.Child(0), true, true), PacketLoad::Loaded);
    // Packet tables have no key: two equal rows are two records.
    ASSERT_EQ(table.Count(), 2);
    const uint8_t* record = table.RecordAt(0);
    EXPECT_EQ(table.GetIntByName(record, "code"), 10);  // decimal: a leading 0 is no octal
    EXPECT_EQ(table.FieldAt(*table.FindField("note"))->size, 64);
    EXPECT_EQ(table.GetIntByName(record, "day"), DateToDay(2024, 3, 5));
    EXPECT_DOUBLE_EQ(table.GetDoubleByName(record, "price"), 1.5);
    EXPECT_EQ(table.GetStringByName(record, "name"), "Caf");
}

TEST_F(PacketTable, NumbersAreDecimalOrHexadecimalAfter0x) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"010", 10},
                 {"-007", -7},
                 {"+12", 12},
                 {" 42 ", 42},
                 {"", 0},
                 {"0x1F", 31},
                 {"0X1f", 31},
                 {"-0x10", -16},
                 {"0xFFFFFFFF", -1},
                 {"2147483647", INT32_MAX},
                 {"-2147483648", INT32_MIN}};
    for (const Case& c : cases) {
        XmlNode root =
            Parsed(Packet("sample", {{"code", "INTEGER"}, {"price", "FLOAT"}}, {{c.text, "2.50"}}));
        Table table;
        ASSERT_EQ(LoadDataPacketTable(table, *root.Child(0), true, false), PacketLoad::Loaded) << c.text;
        ASSERT_EQ(table.Count(), 1) << c.text;
        EXPECT_EQ(table.GetIntByName(table.RecordAt(0), "code"), c.value) << c.text;
    }
    struct Decimal {
        const char* text;
        double value;
    } decimals[] = {{"2.50", 2.5},      {"-3", -3}, {".5", 0.5}, {"1e3", 1000},
                    {"+1.5E-2", 0.015}, {"", 0},    {" 7 ", 7}};
    for (const Decimal& c : decimals) {
        XmlNode root = Parsed(Packet("sample", {{"price", "FLOAT"}}, {{c.text}}));
        Table table;
        ASSERT_EQ(LoadDataPacketTable(table, *root.Child(0), true, false), PacketLoad::Loaded) << c.text;
        ASSERT_EQ(table.Count(), 1) << c.text;
        EXPECT_DOUBLE_EQ(table.GetDoubleByName(table.RecordAt(0), "price"), c.value) << c.text;
    }
}

// "2,50" read from its start would sell at 2.00: a number field that is not a number in its form
// leaves its row out, and the error names the table, the row and the field.
TEST_F(PacketTable, ANumberNotInItsFieldsFormLeavesItsRowOutWithAnError) {
    struct Case {
        const char* type;
        const char* text;
    } cases[] = {{"FLOAT", "2,50"},          {"FLOAT", "2.50 EUR"}, {"FLOAT", "inf"},
                 {"FLOAT", "0x1p3"},         {"FLOAT", "."},        {"FLOAT", "1e"},
                 {"INTEGER", "2,5"},         {"INTEGER", "2.5"},    {"INTEGER", "12a"},
                 {"INTEGER", "0x"},          {"INTEGER", "0xG1"},   {"INTEGER", "2147483648"},
                 {"INTEGER", "-0x80000001"}, {"INTEGER", "- 3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        ClearBufferedMessages();
        XmlNode root =
            Parsed(Packet("product", {{"code", "INTEGER"}, {"price1", c.type}, {"name", "STRING(9)"}},
                          {{"1", "1", "tea"}, {"2", c.text, "coffee"}, {"3", "3", "gin"}}));
        Table table;
        // The signature still holds: the values of the row left out count for it.
        ASSERT_EQ(LoadDataPacketTable(table, *root.Child(0), true, true), PacketLoad::Loaded);
        EXPECT_EQ(Codes(table), (std::vector<int>{1, 3}));
        ASSERT_EQ(BufferedMessageCount(), 1u);
        const std::optional<BufferedMessage> message = TakeBufferedMessage();
        EXPECT_EQ(std::string(message->text.View()),
                  std::string("Table product, row 2: field price1 holds \"") + c.text + "\", which is not " +
                      (std::string(c.type) == "FLOAT" ? "a decimal number" : "a whole number") +
                      ". The row was not imported.");
    }
    // Many rows left out: the first is named, and how many there were.
    ClearBufferedMessages();
    XmlNode root = Parsed(Packet("product", {{"code", "INTEGER"}, {"price1", "FLOAT"}},
                                 {{"1", "1,5"}, {"2", "2"}, {"x3", "3"}, {"4", "4,5"}}));
    Table table;
    ASSERT_EQ(LoadDataPacketTable(table, *root.Child(0), true, true), PacketLoad::Loaded);
    EXPECT_EQ(Codes(table), (std::vector<int>{2}));
    ASSERT_EQ(BufferedMessageCount(), 1u);
    EXPECT_EQ(
        std::string(TakeBufferedMessage()->text.View()),
        "Table product, row 1: field price1 holds \"1,5\", which is not a decimal number. The row was not "
        "imported.\n3 rows of table product were not imported.");
}

TEST_F(PacketTable, RefusesUnknownTypesAndChangedValues) {
    Table table;
    XmlNode typed = Parsed(Packet("sample", {{"code", "BLOB"}}, {{"1"}}));
    EXPECT_EQ(LoadDataPacketTable(table, *typed.Child(0), false, false), PacketLoad::Refused);
    XmlNode changed =
        Parsed(Packet("sample", {{"code", "INTEGER"}, {"name", "STRING(9)"}}, {{"1", "tea"}}, "tea", "gin"));
    EXPECT_EQ(LoadDataPacketTable(table, *changed.Child(0), true, false), PacketLoad::Refused);
    EXPECT_TRUE(table.IsEmpty());
    XmlNode unsigned_packet = Parsed("<sample><metadata><code>INTEGER</code></metadata><rowset/></sample>");
    EXPECT_EQ(LoadDataPacketTable(table, *unsigned_packet.Child(0), true, false), PacketLoad::Refused);
}

TEST_F(PacketTable, AnUnknownFieldEndsItsRow) {
    XmlNode root = Parsed(Packet(
        "sample", {{"code", "INTEGER"}, {"bogus", "STRING(4)"}, {"name", "STRING(9)"}}, {{"1", "x", "tea"}}));
    // The row's second value names no field of the metadata.
    root.Child(0)->Find("rowset")->Child(0)->Child(1)->SetName("other");
    Table table;
    ASSERT_EQ(LoadDataPacketTable(table, *root.Child(0), false, false), PacketLoad::Loaded);
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.GetIntByName(table.RecordAt(0), "code"), 1);
    EXPECT_EQ(table.GetStringByName(table.RecordAt(0), "name"), "");
}

class PacketImport : public ExchangeSite {};

TEST_F(PacketImport, ClientsMergeOtherTablesAreReplacedAndATamperedPacketChangesNothing) {
    Table& products = *Table::Lookup(ProductRecord::kTableName);
    Table& clients = *Table::Lookup(ClientRecord::kTableName);
    Table& families = *Table::Lookup(FamilyRecord::kTableName);
    ProductRecord old_product{};
    old_product.code = 9;
    ASSERT_EQ(products.Insert(&old_product), EditResult::Done);
    ClientRecord old_client{};
    old_client.code = 5;
    ASSERT_EQ(clients.Insert(&old_client), EditResult::Done);
    FamilyRecord family{};
    family.code = 100;
    ASSERT_EQ(families.Insert(&family), EditResult::Done);

    WriteFile(
        "files/import/import.002",
        Dataset(Packet("orvtmart", {{"code", "INTEGER"}, {"name", "STRING(40)"}}, {{"1", "Tea"}}) +
                Packet("orvtmfam", {{"code", "INTEGER"}}, {{"200"}}, "200", "300") +
                Packet("orvtmcli", {{"code", "INTEGER"}}, {{"6"}}) +
                Packet("paymentmethod", {{"code", "INTEGER"}, {"name", "STRING(30)"}}, {{"1", "Cash"}})));
    ImportPendingFiles(true);

    EXPECT_FALSE(Exists("files/import/import.002"));
    EXPECT_THAT(Codes(products), ::testing::ElementsAre(1));
    EXPECT_THAT(Codes(clients), ::testing::ElementsAre(5, 6));
    EXPECT_THAT(Codes(families), ::testing::ElementsAre(100));
    // An imported payment-method table carries its marker; the import pass upgrades the products.
    EXPECT_THAT(Codes(*Table::Lookup(PaymentMethodRecord::kTableName)), ::testing::ElementsAre(1, 100000));
    EXPECT_STREQ(products.GetByCode<ProductRecord>(1)->version, "A");
}

TEST_F(PacketImport, ScheduledPacketsWaitForTheirTime) {
    const std::string packet = Dataset(Packet("orvtmcli", {{"code", "INTEGER"}}, {{"6"}}));
    for (const char* name :
         {"files/import/scheduled_20010101T000000Z.002", "files/import/scheduled_20990101T000000Z.002",
          "files/import/scheduled_soon.002", "files/import/other.002"})
        WriteFile(name, packet);
    ImportPendingFiles(false);
    EXPECT_FALSE(Exists("files/import/scheduled_20010101T000000Z.002"));
    EXPECT_TRUE(Exists("files/import/scheduled_20990101T000000Z.002"));
    EXPECT_TRUE(Exists("files/import/scheduled_soon.002"));
    EXPECT_TRUE(Exists("files/import/other.002"));
    EXPECT_THAT(Codes(*Table::Lookup(ClientRecord::kTableName)), ::testing::ElementsAre(6));
}

std::string ArchiveRecord(uint32_t second, uint32_t check, const std::string& data) {
    std::string bytes;
    for (uint32_t word : {1u, second, 3u, static_cast<uint32_t>(data.size()), check})
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((word >> shift) & 0xFF);
    return bytes + data;
}

TEST_F(PacketImport, DocumentArchiveFilesStoreTheirRecordsUpToABadHeader) {
    const std::string file = ArchiveRecord(5, 0xDEADBE01, "job one") +
                             ArchiveRecord(6, 0xDEADBE02, "job two") + ArchiveRecord(7, 0x12345678, "bad") +
                             ArchiveRecord(8, 0xDEADBE03, "after");
    WriteFile("files/import/f2405010.002", file);
    // Without the documents' store the file waits in the folder and is not taken for a packet.
    ImportPendingFiles(true);
    EXPECT_TRUE(Exists("files/import/f2405010.002"));

    std::vector<std::string> stored;
    SetArchivedDocumentStore([&](const ArchivedDocument& document, const char*) {
        stored.push_back(std::to_string(document.header[1]) + ":" + std::string(document.data));
    });
    ImportPendingFiles(true);
    SetArchivedDocumentStore(nullptr);
    EXPECT_THAT(stored, ::testing::ElementsAre("5:job one", "6:job two"));
    EXPECT_FALSE(Exists("files/import/f2405010.002"));
}

// Rule targets keep what their rule does not cover: automatic products and happy-hour entries share
// a table by the sign of the code, exclusions keep the kinds that the packet does not carry, and
// local types set only their own option bits.
TEST_F(PacketImport, RuleTargetsReplaceOnlyTheirShare) {
    Table& automatic = *Table::Lookup(AutoProductRecord::kTableName);
    for (int code : {-4, 3}) {
        AutoProductRecord record{};
        record.code = code;
        record.product_code = 50;
        ASSERT_EQ(automatic.Insert(&record), EditResult::Done);
    }
    Table& exclusions = *Table::Lookup(ExclusionRecord::kTableName);
    for (int type : {0, 1, 3}) {
        ExclusionRecord record{};
        record.ex_type = type;
        record.entity = 7;
        ASSERT_EQ(exclusions.Insert(&record), EditResult::Done);
    }
    Table& locals = *Table::Lookup(LocalRecord::kTableName);
    LocalRecord room{};
    room.code = 2;
    room.mloc_autf = 0x10000 | 0x4;
    ASSERT_EQ(locals.Insert(&room), EditResult::Done);

    std::string actions =
        "<tableactions><metadata><source>STRING(20)</source><action>STRING(20)</action>"
        "<target>STRING(20)</target></metadata><rowset>";
    for (const char* row :
         {"<source>auto</source><action>REPLACE</action><target>AUTOPRODUCT</target>",
          "<source>happy</source><action>REPLACE</action><target>HAPPYHOUR_PRODUCT</target>",
          "<source>barred</source><action>REPLACE</action><target>EXCLUSION</target>",
          "<source>rooms</source><action>REPLACE</action><target>LOCAL</target>",
          "<source>names</source><action>DELETE</action><target>TABLENAME</target>"})
        actions += std::string("<row>") + row + "</row>";
    actions += "</rowset></tableactions>";
    const std::vector<Field> exclusion_fields{{"local_code", "INTEGER"}, {"ex_type", "INTEGER"},
                                              {"entity", "INTEGER"},     {"entity_type", "INTEGER"},
                                              {"entity_aux", "INTEGER"}, {"entity_type_aux", "INTEGER"}};
    WriteFile(
        "files/import/import.002",
        Dataset(
            actions +
            Packet("auto", {{"code", "INTEGER"}, {"product_code", "INTEGER"}}, {{"1", "60"}, {"2", "61"}}) +
            Packet("happy", {{"code", "INTEGER"}, {"product_code", "INTEGER"}, {"qnt", "FLOAT"}},
                   {{"5", "70", "2.5"}}) +
            Packet("barred", exclusion_fields, {{"0", "2", "9", "0", "0", "0"}}) +
            Packet("rooms", {{"code", "INTEGER"}, {"description", "STRING(31)"}, {"local_type", "INTEGER"}},
                   {{"2", "Sala", "4"}, {"3", "Bar", "0"}}) +
            Packet("names", {{"local", "INTEGER"}, {"nome", "STRING(31)"}}, {{"1", "Um"}})));
    ImportPendingFiles(true);

    EXPECT_THAT(Codes(automatic), ::testing::ElementsAre(-5, 1, 2));
    EXPECT_DOUBLE_EQ(automatic.GetByCode<AutoProductRecord>(-5)->qnt, 2.5);
    std::vector<int> kinds;
    for (const RecordRef& record : exclusions.Records())
        kinds.push_back(exclusions.GetIntByName(record.Bytes(), "ex_type"));
    std::sort(kinds.begin(), kinds.end());
    EXPECT_THAT(kinds, ::testing::ElementsAre(0, 2, 3));
    EXPECT_THAT(Codes(locals), ::testing::ElementsAre(2, 3));
    EXPECT_EQ(locals.GetByCode<LocalRecord>(2)->mloc_autf, 0x100 | 0x4);
    EXPECT_STREQ(locals.GetByCode<LocalRecord>(2)->description, "Sala");
    // A table-name packet may only replace.
    EXPECT_TRUE(Table::Lookup(TableNameRecord::kTableName)->IsEmpty());
    EXPECT_GT(BufferedMessageCount(), 0u);
}

}  // namespace
