// The signed day-closure records a closed day stores and the tax period reports that check them,
// against figures made here and signatures checked by openssl.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "closing/reports/daily_report.h"
#include "closing/reports/report_money.h"
#include "closing/reports/tax_periods.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "documents/jobs/print_job.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

// A sale line whose price is per unit and includes the tax, so the VAT has to be taken out of it
// and not added on top.
struct Line {
    int process;
    double qnt;
    double price;
    double tax;
};
// One day's sales at two rates, prices with tax.
const Line kLines[] = {
    {1, 2, 2.45, 21}, {1, 1, 11.90, 10}, {2, 3, 1.15, 21}, {2, 1, 7.35, 10}, {3, 1, 4.99, 21}};

// Rounds to two decimals, with halves going away from zero. The expected figures use it per line,
// before summing.
double Cents(double x) { return std::round(x * 100) / 100; }

std::string Printed(const PrintJob& job) {
    XmlNode node(String("text"));
    job.ToTextLines(node);
    std::string out;
    for (const auto& child : node.Children()) out += std::string(child->Text().View()) + "\n";
    return out;
}

// Copies the signature into a string, so that comparing two of them compares the characters and
// not the addresses of the arrays.
std::string HashOf(const DayClosureRecord& record) { return std::string(record.hash); }

// Each test gets a signing key made in its own folder and the same small set of sales. The sales
// carry no day of their own here: whichever day Close is given, it sums the same lines, so each
// closed day has equal figures.
class DayClosureTaxesTest : public testing::Test {
  protected:
    void SetUp() override {
        saved_money_ = CurrentMoneySettings();
        saved_country_ = CountryFlags;
        CurrentMoneySettings().formats[0] = {"", false, false, '.', 2, 0, 3};
        CurrentMoneySettings().current_currency = 0;
        SetReportMoneyMode(ReportMoneyMode::Current);
        CountryFlags = 0;
        // With this setting absent the VAT is rounded line by line, which the expected sums below
        // assume.
        ProgramSettings.Set("VATRoundPeriod", nullptr);
        // Both paths have to be set before EnsureSigningKey, which then finds no key in the new
        // folder and reports that it created one.
        ProgramSettings.SetText((folder_ / "sign.key").c_str(), "DocSignKeyFile");
        ProgramSettings.SetText((folder_ / "sign.pub").c_str(), "DocSignPublicKeyFile");
        ASSERT_EQ(EnsureSigningKey(), SigningKeyState::Created);
        // Sets up the closure table before the first day is closed.
        site_.Of<DayClosureRecord>();
        for (int process = 1; process <= 3; ++process) {
            DocHeaderRecord header{};
            header.process = process;
            header.doc_type = 1;
            site_.Put(header);
        }
        // The sequence runs on across the documents, so no two lines share a number.
        int seq = 0;
        for (const Line& l : kLines) {
            DocDetailRecord line{};
            line.process = l.process;
            line.seq_number = ++seq;
            line.operation_type = 1;
            line.product_code = 1;
            line.qnt = l.qnt;
            line.base_price = l.price;
            line.tax = l.tax;
            site_.Put(line);
        }
    }
    void TearDown() override {
        CurrentMoneySettings() = saved_money_;
        CountryFlags = saved_country_;
        // The key files vanish with the folder, so later tests must not keep their paths.
        ProgramSettings.Set("DocSignKeyFile", nullptr);
        ProgramSettings.Set("DocSignPublicKeyFile", nullptr);
    }

    // Closes a day over all headers and lines stored at that moment. A test that clears the lines
    // first therefore closes a day without sales.
    DayClosureResult Close(DayNumber day) {
        return WriteDayClosureTaxes(day, &site_.Of<DocHeaderRecord>(), &site_.Of<DocDetailRecord>());
    }
    // True when openssl accepts the record's hash as the signature of text.
    bool OpensslVerifies(const std::string& text, const DayClosureRecord& record) {
        TempFolder::Write(folder_ / "text", text);
        TempFolder::Write(folder_ / "sig.b64", HashOf(record) + "\n");
        const std::string dir = folder_.Path();
        const std::string command =
            "cd " + dir + " && openssl base64 -d -A -in sig.b64 -out sig.bin && " +
            "openssl dgst -sha1 -verify sign.pub -signature sig.bin text >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    TempFolder folder_;
    SiteTables site_;
    MoneySettings saved_money_;
    uint32_t saved_country_ = 0;
};

TEST_F(DayClosureTaxesTest, AClosedDayStoresOneChainedSignedRecordPerRate) {
    const DayNumber day = DateToDay(2024, 3, 5);
    ASSERT_EQ(Close(day), DayClosureResult::Written);

    // At 21 % the line totals are 4.90 + 3.45 + 4.99 = 13.34, with VAT 0.85 + 0.60 + 0.87 = 2.32.
    // At 10 % they are 11.90 + 7.35 = 19.25, with VAT 1.08 + 0.67 = 1.75.
    std::map<double, std::pair<double, double>> expected;  // rate -> total, VAT rounded per line
    for (const Line& l : kLines) {
        const double total = Cents(l.qnt * l.price);
        expected[l.tax].first += total;
        expected[l.tax].second += Cents(total - total / (1 + l.tax / 100));
    }
    const std::vector<DayClosureRecord> records = site_.All<DayClosureRecord>();
    // The records are read by index below, so a wrong count has to end the test here.
    ASSERT_EQ(records.size(), 2u);
    // The records of one day come in ascending order of rate, and the chain follows that order.
    EXPECT_DOUBLE_EQ(records[0].tax, 10);
    EXPECT_DOUBLE_EQ(records[1].tax, 21);
    for (const DayClosureRecord& record : records) {
        const double rate = record.tax;  // packed: read by value
        SCOPED_TRACE(rate);
        EXPECT_EQ(record.date, day);
        EXPECT_NEAR(record.tax_value, expected[rate].second, 1e-6);
        // Base and VAT must add up to the total exactly as sold, so the base is what remains after
        // the rounded VAT.
        EXPECT_NEAR(record.base + record.tax_value, expected[rate].first, 1e-6);
        // 172 base64 characters, the last one padding, hold a signature of 128 bytes.
        EXPECT_EQ(std::strlen(record.hash), 172u);
    }

    // The first record of all is chained to nothing, the second to the first's signature.
    char first_text[160];
    // The signed text is the date with the month first, then rate, VAT, base and timestamp, each
    // closed by a semicolon. Changing the order or the number of decimals would make stored
    // signatures fail.
    std::snprintf(first_text, sizeof first_text, "03/05/2024;10.00;%0.2f;%0.2f;%d;", records[0].tax_value,
                  records[0].base, records[0].rec_timestamp);
    EXPECT_TRUE(OpensslVerifies(first_text, records[0]));
    char second_text[400];
    // The same layout, with the previous record's signature added after the last semicolon. This
    // is what ties a record to the one before it.
    std::snprintf(second_text, sizeof second_text, "03/05/2024;21.00;%0.2f;%0.2f;%d;%s", records[1].tax_value,
                  records[1].base, records[1].rec_timestamp, records[0].hash);
    EXPECT_TRUE(OpensslVerifies(second_text, records[1]));
    // A signature belongs to one text only, so the check above is not passing by accident.
    EXPECT_FALSE(OpensslVerifies(first_text, records[1]));

    // Closing the same day again is refused and leaves the stored records alone.
    EXPECT_EQ(Close(day), DayClosureResult::Refused);
    const std::vector<DayClosureRecord> again = site_.All<DayClosureRecord>();
    ASSERT_EQ(again.size(), 2u);
    // An unchanged signature shows that the refused closing did not sign the record anew.
    EXPECT_EQ(HashOf(again[1]), HashOf(records[1]));

    // An earlier day closed later chains to the last record written: the latest date's highest rate.
    ASSERT_EQ(Close(DateToDay(2024, 3, 4)), DayClosureResult::Written);
    const std::vector<DayClosureRecord> all = site_.All<DayClosureRecord>();
    ASSERT_EQ(all.size(), 4u);
    // The records come back by date, so the first one is now the 10 % record of 4 March. Its
    // predecessor is the 21 % record of 5 March, and it does not verify when that signature is
    // left out.
    EXPECT_TRUE(DayClosureVerifies(all[0], HashOf(records[1])));
    EXPECT_FALSE(DayClosureVerifies(all[0], ""));

    // Without a signing key a day adds nothing to the chain.
    ProgramSettings.SetText((folder_ / "missing.key").c_str(), "DocSignKeyFile");
    // 7 March has not been closed yet, so the outcome comes from the missing key and not from a
    // repeated day.
    EXPECT_EQ(Close(DateToDay(2024, 3, 7)), DayClosureResult::NotSigned);
    EXPECT_EQ(site_.All<DayClosureRecord>().size(), 4u);

    // A day without taxed sales writes nothing.
    site_.Of<DocDetailRecord>().Clear();
    // The key path still points to the missing file, so the lack of taxed sales is noticed before
    // the lack of a key.
    EXPECT_EQ(Close(DateToDay(2024, 3, 6)), DayClosureResult::NoTaxedSale);
    EXPECT_EQ(site_.All<DayClosureRecord>().size(), 4u);
}

TEST_F(DayClosureTaxesTest, PeriodReportsMarkOnlyTheRecordsWhoseChainBreaks) {
    // Day 30 is in January and the others in February. They are closed in date order, so each
    // record's predecessor in the chain is also the one before it by date.
    for (int day : {30, 1, 2, 3})
        ASSERT_EQ(Close(DateToDay(2024, day == 30 ? 1 : 2, day)), DayClosureResult::Written);

    // A date in the middle of the month selects the whole month.
    const std::string clean =
        Printed(*BuildTaxPeriodReport(TaxPeriodKind::Month, PackedDate::Of(2024, 2, 14)));
    // The legend itself contains the mark. If the first mark found is the legend, no record is
    // marked.
    EXPECT_EQ(clean.find("(x)", 0), clean.find("(x) - Invalid signature in record"));
    EXPECT_NE(clean.find("01/02/2024-29/02/2024"), std::string::npos);
    EXPECT_NE(clean.find("Date 03/02/2024"), std::string::npos);
    EXPECT_EQ(clean.find("30/01/2024"), std::string::npos);

    // Per rate the period summary sums three days; the grand total takes in January too.
    double vat10 = 0, base10 = 0;
    for (const DayClosureRecord& r : site_.All<DayClosureRecord>()) {
        if (r.tax == 10) vat10 += r.tax_value, base10 += r.base;
    }
    const String summary = String::Format("%5.2f %17s %18s", 10.0, FormatMoney(base10 * 3 / 4).CStr(),
                                          FormatMoney(vat10 * 3 / 4).CStr());
    EXPECT_NE(clean.find(summary.CStr()), std::string::npos) << clean;

    // Removing the records of 2 February breaks the first record of the 3rd, and only that one.
    Table& closures = site_.Of<DayClosureRecord>();
    for (const DayClosureRecord& r : site_.All<DayClosureRecord>()) {
        // Both rates of the day go. The 10 % record of the 3rd was signed over the last signature
        // of the 2nd and now follows one of the 1st. The 21 % record of the 3rd follows that 10 %
        // record, whose stored signature is unchanged, and so still verifies.
        if (r.date == DateToDay(2024, 2, 2)) (void)closures.Erase(&r, false);
    }
    const std::string broken =
        Printed(*BuildTaxPeriodReport(TaxPeriodKind::Month, PackedDate::Of(2024, 2, 1)));
    const size_t mark = broken.find("(x)");
    ASSERT_NE(mark, std::string::npos);
    EXPECT_LT(broken.find("Date 03/02/2024"), mark);
    // The next mark after the broken record is already the legend, so no second record is marked.
    EXPECT_EQ(broken.find("(x)", mark + 1), broken.find("(x) - Invalid signature in record"));

    // The year report marks the month instead.
    const std::string year = Printed(*BuildTaxPeriodReport(TaxPeriodKind::Year, PackedDate::Of(2024, 1, 1)));
    // One broken record is enough to mark its whole month.
    EXPECT_NE(year.find("(x)February 2024"), std::string::npos) << year;
    EXPECT_NE(year.find("January 2024"), std::string::npos);
    EXPECT_EQ(year.find("(x)January"), std::string::npos);

    // A month without closure records gives no report at all.
    EXPECT_FALSE(BuildTaxPeriodReport(TaxPeriodKind::Month, PackedDate::Of(2024, 5, 1)).has_value());
}

TEST(TaxPeriodTest, AYearEndsTheDayBeforeTheSameDateAYearLater) {
    struct Case {
        TaxPeriodKind kind;
        PackedDate date;
        const char* first;
        const char* last;
    };
    // A year from 1 March 2023 ends on 29 February 2024, as that February has 29 days. Starting on
    // 29 February 2024 or a day later gives the same end, 28 February 2025. A month runs from its
    // first to its last day, whatever day is given.
    const Case cases[] = {
        {TaxPeriodKind::Year, PackedDate::Of(2023, 1, 1), "01/01/2023", "31/12/2023"},
        {TaxPeriodKind::Year, PackedDate::Of(2023, 3, 1), "01/03/2023", "29/02/2024"},
        {TaxPeriodKind::Year, PackedDate::Of(2024, 1, 1), "01/01/2024", "31/12/2024"},
        {TaxPeriodKind::Year, PackedDate::Of(2024, 2, 29), "29/02/2024", "28/02/2025"},
        {TaxPeriodKind::Year, PackedDate::Of(2024, 3, 1), "01/03/2024", "28/02/2025"},
        {TaxPeriodKind::Year, PackedDate::Of(2023, 7, 15), "15/07/2023", "14/07/2024"},
        {TaxPeriodKind::Month, PackedDate::Of(2024, 2, 10), "01/02/2024", "29/02/2024"},
        {TaxPeriodKind::Month, PackedDate::Of(2023, 2, 10), "01/02/2023", "28/02/2023"},
        {TaxPeriodKind::Month, PackedDate::Of(2023, 12, 31), "01/12/2023", "31/12/2023"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        const std::optional<TaxPeriod> period = TaxPeriodOf(c.kind, c.date);
        // Has to stop the case, because the period is read directly afterwards.
        ASSERT_TRUE(period.has_value());
        EXPECT_STREQ(period->first_text.CStr(), c.first);
        EXPECT_STREQ(period->last_text.CStr(), c.last);
    }
    // A month that does not exist gives no period instead of rolling over into the next year.
    EXPECT_FALSE(TaxPeriodOf(TaxPeriodKind::Month, PackedDate::Of(2024, 13, 1)).has_value());
}

}  // namespace
