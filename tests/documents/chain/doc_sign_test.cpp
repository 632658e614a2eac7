#include "documents/chain/doc_sign.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/settings/program_settings.h"
#include "support/fake_clock.h"
#include "support/site_tables.h"

namespace {

constexpr int kWithholdingProduct = 900;

struct Line {
    int seq;
    double qnt;
    double price;
    int product = 1;
    const char* description = "Soup";
};

DocDetailRecord DetailOf(int process, const Line& line) {
    DocDetailRecord record;
    record.process = process;
    record.seq_number = line.seq;
    record.operation_type = 1;
    record.product_code = line.product;
    record.qnt = line.qnt;
    record.base_price = line.price;
    record.tax = 23;
    CopyText(record.description, line.description);
    CopyText(record.operation_time, "12:30");
    CopyText(record.relation_time, "00:00");
    record.warehouse_code = 1;
    return record;
}

Table LinesOf(int process, const std::vector<Line>& lines) {
    Table table(TableDef(DocDetailRecord::kTableName, FieldsOf<DocDetailRecord>()));
    for (const Line& line : lines) {
        const DocDetailRecord record = DetailOf(process, line);
        (void)table.Put(&record, false);
    }
    return table;
}

DocHeaderRecord HeaderOf(int process, int type, int number) {
    DocHeaderRecord header;
    header.process = process;
    header.doc_type = type;
    header.doc_number = number;
    CopyText(header.closing_hour, "14:05");
    return header;
}

// The site's key pair in a folder of the suite, a withholding article, a business day and a clock
// on 2024-03-05 10:00 local time.
class DocSign : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = std::filesystem::temp_directory_path() / ("orvanto-chain-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        ASSERT_EQ(EnsureSigningKey((folder_ / "site.key").string(), (folder_ / "site.pub").string()),
                  SigningKeyState::Created);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    DocSign() {
        ProgramSettings.SetText((folder_ / "site.key").c_str(), "DocSignKeyFile");
        ProgramSettings.SetText((folder_ / "site.pub").c_str(), "DocSignPublicKeyFile");
        clock_.realtime_ns = MakeUnixTime(DateToDay(2024, 3, 5), 10, 0, 0) * kNanosPerSecond;
        ProductRecord withholding;
        withholding.code = kWithholdingProduct;
        withholding.product_type = 7;
        tables_.Put(withholding);
        BusinessDayRecord day;
        day.data = DateToDay(2024, 3, 4);
        tables_.Put(day);
    }
    ~DocSign() override {
        ProgramSettings.Remove("DocSignKeyFile");
        ProgramSettings.Remove("DocSignPublicKeyFile");
        CountryFlags = 0;
    }

    static std::filesystem::path folder_;
    FakeClock clock_;
    SiteTables tables_;
};

std::filesystem::path DocSign::folder_;

}  // namespace

TEST_F(DocSign, BuildGivesCodeSeriesAndGrossTotalByType) {
    struct Case {
        int type;
        std::vector<Line> lines;
        const char* code;
        const char* series;
        const char* gross;
        int kind;
    };
    const Case cases[] = {
        {2, {{1, 2, 5.25}}, "FT", "A01", "10.50", kSignSalesDocument},
        {1, {{1, 1, 3}}, "VD", "A01", "3.00", kSignSalesDocument},
        {13, {{1, 1, 3}}, "FS", "A01", "3.00", kSignSalesDocument},
        {9, {{1, -1, 4}}, "TD", "A01", "4.00", kSignSalesDocument},
        // The credit note's lines are negative; its total is shown positive.
        {17, {{1, -1, 12.30}}, "NC", "A01", "12.30", kSignSalesDocument},
        // 0.10 + 0.20 - 0.30 is not exactly zero in doubles, and must not print as "-0.00".
        {17, {{1, 1, 0.10}, {2, 1, 0.20}, {3, -1, 0.30}}, "NC", "A01", "0.00", kSignSalesDocument},
        // Nor does an invoice whose lines sum to a rounding error below zero.
        {2, {{1, 1, 0.30}, {2, -1, 0.10}, {3, -1, 0.20}}, "FT", "A01", "0.00", kSignSalesDocument},
        // A withholding line is not part of the total.
        {2, {{1, 1, 10}, {2, 1, -2.5, kWithholdingProduct}}, "FT", "A01", "10.00", kSignSalesDocument},
        {10, {{1, 1, 1}}, "FT", "MA01", "1.00", kSignSalesDocument},
        {19, {{1, 1, 1}}, "FT", "DA01", "1.00", kSignSalesDocument},
        {22, {{1, -1, 1}}, "NC", "MA01", "1.00", kSignSalesDocument},
        {0, {{1, 1, 7}}, "DC", "A01", "7.00", kSignBill},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const DocHeaderRecord header = HeaderOf(5, c.type, 42);
        const Table lines = LinesOf(5, c.lines);
        const DocSignRecord record =
            BuildDocSignRecord({.header = &header, .lines = &lines, .series = "A01"});
        EXPECT_STREQ(record.invoice_type, c.code);
        EXPECT_STREQ(record.invoice_series, c.series);
        EXPECT_STREQ(record.gross_total, c.gross);
        EXPECT_EQ(record.doc_type, c.kind);
        EXPECT_STREQ(record.invoice_number, "42");
        EXPECT_EQ(record.key_version, 1);
    }
}

TEST_F(DocSign, BuildDatesTheRecordTodayOrByItsOriginal) {
    const DocHeaderRecord header = HeaderOf(5, 2, 1);
    const Table lines = LinesOf(5, {{1, 1, 1}});
    const DocSignRecord today = BuildDocSignRecord({.header = &header, .lines = &lines, .seconds = 7});
    EXPECT_STREQ(today.invoice_date, "2024-03-05");
    EXPECT_STREQ(today.system_entry_date, "2024-03-05T14:05:07");
    EXPECT_EQ(today.doc_date, DateToDay(2024, 3, 4));

    const DocSignRecord recovered = BuildDocSignRecord(
        {.header = &header, .lines = &lines, .original = "X/3", .original_date = "2024-02-28"});
    EXPECT_STREQ(recovered.invoice_date, "2024-02-28");
    EXPECT_STREQ(recovered.original_date, "2024-02-28");
    EXPECT_STREQ(recovered.system_entry_date, "2024-03-05T14:05:00");
}

TEST_F(DocSign, ReferencesAndTheIdentifiersTheyGive) {
    const Table lines = LinesOf(5, {{1, -1, 1}});
    const DocHeaderRecord credit = HeaderOf(5, 17, 8);
    DocSignRecord record = BuildDocSignRecord({.header = &credit,
                                               .lines = &lines,
                                               .series = "A01",
                                               .reference = "FT A01/00123",
                                               .original = "B/7"});
    EXPECT_STREQ(record.reference_series, "FT A01");
    EXPECT_EQ(record.reference_number, 123);
    EXPECT_STREQ(record.manual_series, "00");
    EXPECT_STREQ(record.original_series, "B");
    EXPECT_EQ(record.original_number, 7);
    EXPECT_EQ(FormatSaftDocumentId(record, 17, false), "NC A01/8");

    // A manual invoice keeps its paper reference in the original pair: that is its identifier.
    const DocHeaderRecord manual = HeaderOf(6, 10, 9);
    record = BuildDocSignRecord({.header = &manual, .lines = &lines, .series = "A01", .original = "P/12"});
    EXPECT_STREQ(record.original_series, "P");
    EXPECT_EQ(record.original_number, 12);
    EXPECT_EQ(FormatSaftDocumentId(record, 10, true), "FTM P/12");
    EXPECT_EQ(FormatSaftDocumentId(record, 10, false), "FT MA01/9");
    record.manual_number = 4;
    CopyText(record.manual_series, "Q");
    EXPECT_EQ(FormatSaftDocumentId(record, 10, true), "FTM Q/4");

    // A recovered invoice without an original takes the reference.
    const DocHeaderRecord recovered = HeaderOf(7, 19, 2);
    record = BuildDocSignRecord({.header = &recovered, .lines = &lines, .reference = "R/5"});
    EXPECT_EQ(FormatSaftDocumentId(record, 19, true), "FTD R/5");
}

TEST_F(DocSign, TheLinesDigestCoversTheLinesInKeyOrderWithoutWithholding) {
    EXPECT_EQ(DocumentLinesDigest(LinesOf(5, {{1, 1, 1}})), "") << "only the French rules keep a digest";
    CountryFlags = 0x5000;
    const String digest = DocumentLinesDigest(LinesOf(5, {{1, 1, 2.5}, {2, 3, 1}}));
    EXPECT_EQ(digest.Length(), 28);
    EXPECT_EQ(DocumentLinesDigest(LinesOf(5, {{2, 3, 1}, {1, 1, 2.5}, {3, 1, -1, kWithholdingProduct}})),
              digest);
    EXPECT_NE(DocumentLinesDigest(LinesOf(5, {{1, 1, 2.5}, {2, 3, 1.01}})), digest);
    EXPECT_NE(DocumentLinesDigest(LinesOf(5, {{1, 1, 2.5}, {2, 3, 1, 1, "Soap"}})), digest);

    // The digested text is the lines as the table file writes them.
    const String text = DocumentLinesText(LinesOf(5, {{1, 1, 2.5}}));
    EXPECT_TRUE(text.EndsWith("\r\n"));
    EXPECT_NE(text.View().find("Soup         "), std::string_view::npos);
    EXPECT_NE(text.View().find("    2.5000"), std::string_view::npos);
}

TEST_F(DocSign, AChainSignedUnderTheFrenchRulesVerifiesLinkByLink) {
    CountryFlags = 0x5000;
    String stored = "none";
    std::vector<DocSignRecord> chain;
    std::vector<Table> details;
    for (int i = 0; i < 3; ++i) {
        const DocHeaderRecord header = HeaderOf(10 + i, 2, 0);
        details.push_back(LinesOf(10 + i, {{1, 1, 2.0 + i}}));
        DocSignRecord record =
            BuildDocSignRecord({.header = &header, .lines = &details.back(), .series = "A"});
        CopyText(record.doc_fingerprint, DocumentLinesDigest(details.back()).View());
        const std::optional<String> signature = SignDocSignRecord(record, i + 1, 2, stored.View());
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->Length(), kSignatureLength);
        EXPECT_STREQ(record.hash, signature->CStr());
        EXPECT_STREQ(record.invoice_number, std::to_string(i + 1).c_str());
        stored = *signature;
        chain.push_back(record);
    }
    // The first link was chained to nothing: "none" is not a signature.
    EXPECT_TRUE(VerifyDocSignRecord(chain[0], 2, "", details[0]));
    EXPECT_TRUE(VerifyDocSignRecord(chain[1], 2, chain[0].hash, details[1]));
    EXPECT_TRUE(VerifyDocSignRecord(chain[2], 2, chain[1].hash, details[2]));
    EXPECT_FALSE(VerifyDocSignRecord(chain[2], 2, chain[0].hash, details[2])) << "wrong predecessor";

    DocSignRecord changed = chain[1];
    CopyText(changed.gross_total, "3.10");
    EXPECT_FALSE(VerifyDocSignRecord(changed, 2, chain[0].hash, details[1]));

    // A changed price is found through the digest, in the first document of a series as well.
    const Table altered = LinesOf(10, {{1, 1, 2.01}});
    EXPECT_FALSE(VerifyDocSignRecord(chain[0], 2, "", altered, true));
    EXPECT_TRUE(VerifyDocSignRecord(chain[0], 2, "", details[0], true));
}

TEST_F(DocSign, PortugueseRecordsSignFiveFieldsAndAreNotCheckedByTheFrenchRule) {
    CountryFlags = 0x9420;
    const DocHeaderRecord header = HeaderOf(20, 2, 0);
    const Table lines = LinesOf(20, {{1, 2, 1.5}});
    DocSignRecord record =
        BuildDocSignRecord({.header = &header, .lines = &lines, .seconds = 9, .series = "A"});
    const String previous(std::string(kSignatureLength, 'p'));
    ASSERT_TRUE(SignDocSignRecord(record, 5, 2, previous.View()));
    const String text = "2024-03-05;2024-03-05T14:05:09;FT A/5;3.00;" + previous;
    EXPECT_EQ(DocSignText(record, 2, previous.View()), text);
    EXPECT_TRUE(VerifyDocumentSignature(text.View(), record.hash));
    // Without the French rule there is nothing to check here.
    EXPECT_TRUE(VerifyDocSignRecord(record, 2, "", lines));
}

TEST_F(DocSign, OnlyAWholeSignatureIsChainedTo) {
    EXPECT_EQ(ChainPreviousHash("none"), "");
    EXPECT_EQ(ChainPreviousHash(std::string(kSignatureLength - 1, 'a')), "");
    EXPECT_EQ(ChainPreviousHash(std::string(kSignatureLength + 1, 'a')), "");
    EXPECT_EQ(ChainPreviousHash(std::string(kSignatureLength, 'a')),
              String(std::string(kSignatureLength, 'a')));
}

TEST_F(DocSign, SigningWithoutAKeyFails) {
    ProgramSettings.SetText((folder_ / "missing.key").c_str(), "DocSignKeyFile");
    const DocHeaderRecord header = HeaderOf(20, 2, 0);
    const Table lines = LinesOf(20, {{1, 1, 1}});
    DocSignRecord record = BuildDocSignRecord({.header = &header, .lines = &lines});
    EXPECT_FALSE(SignDocSignRecord(record, 1, 2, "none"));
    EXPECT_STREQ(record.hash, "");
}

TEST(DocSignTexts, SeriesNumbersDatesAndSeries) {
    struct Case {
        const char* text;
        bool parsed;
        const char* series;
        int number;
        const char* zeros;
    };
    const Case cases[] = {
        {"FT A/1/0042", true, "FT A/1", 42, "00"},
        {"A01/123", true, "A01", 123, ""},
        {"A/000", true, "A", 0, "00"},
        {"/7", true, "", 7, ""},
        {"no slash", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<SeriesNumber> parsed = ParseSeriesNumber(c.text);
        ASSERT_EQ(parsed.has_value(), c.parsed);
        if (!parsed) continue;
        EXPECT_EQ(parsed->series, c.series);
        EXPECT_EQ(parsed->number, c.number);
        EXPECT_EQ(parsed->leading_zeros, c.zeros);
    }

    EXPECT_EQ(SignRecordDate("2024-03-07"), DateToDay(2024, 3, 7));
    EXPECT_EQ(SignRecordDate("07/03/24"), std::nullopt);

    DocSignRecord record;
    CopyText(record.invoice_series, "MA01");
    EXPECT_EQ(SeriesOfSignRecord(record), "A01");
    CopyText(record.invoice_series, "A01");
    EXPECT_EQ(SeriesOfSignRecord(record), "A01");
}
