// The daily report over the live tables of a small business day: its title, the document
// numbering, the sales per hour and the second body for the areas handled by external software.
#include "closing/reports/daily_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "closing/reports/report_money.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

// The open business day of these tests. The constructor stores it in the BusinessDayRecord, and
// kToday - 1 stands for a day that is already past.
constexpr DayNumber kToday = 20000 + 25202;

// Flattens a job to plain text through its XML form, one child node per printed line. Each line
// gets its own newline, so a job that printed nothing gives an empty result, which the sales per
// hour test relies on.
std::string Printed(const PrintJob& job) {
    XmlNode node(String("text"));
    job.ToTextLines(node);
    std::string out;
    for (const auto& child : node.Children()) out += std::string(child->Text().View()) + "\n";
    return out;
}

// Counts hits by restarting the search one character after the previous hit, so overlapping
// matches count too.
int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Gives each test its own folder, its own live tables and one open business day. The live tables
// are found by name through Table::Lookup, while parameters, areas and the business day go through
// site_. The constructor changes state shared by the whole process, which the destructor puts
// back.
class DailyReportTest : public testing::Test {
  protected:
    DailyReportTest() {
        // The old directory has to be read before the switch below, as old_ is the only way back.
        old_ = std::filesystem::current_path();
        std::filesystem::create_directories(std::filesystem::path(folder_.Path()) / "files" / "data");
        std::filesystem::current_path(folder_.Path());
        // Each name has to be declared in the catalogue, because both the definition and the table
        // code are taken from the entry found.
        for (const char* name :
             {"fdocheader", "fdochash", "fdocdetail", "fdocfooter", "cashier", "session"}) {
            const CatalogueTable* declared = FindCatalogueTable(name);
            auto table = std::make_unique<Table>();
            table->Open(declared->Definition());
            table->SetTableCode(0, declared->code[0]);
            // live_ owns the tables, and they stay open until the destructor clears it.
            live_.push_back(std::move(table));
        }
        // Saved before the first change, so that the destructor restores what the test program had
        // and not what this fixture set.
        saved_money_ = CurrentMoneySettings();
        saved_country_ = CountryFlags;
        CountryFlags = 0;
        // Both formats get the same values, so an expected text such as 1234.50 comes out the same
        // whichever of the two is used.
        CurrentMoneySettings().formats[0] = {"", false, false, '.', 2, 0, 3};
        CurrentMoneySettings().formats[1] = {"", false, false, '.', 2, 0, 3};
        CurrentMoneySettings().current_currency = 0;
        // The results are dropped: the tables are asked for here so that they are set up even in
        // tests that put no parameter or area.
        site_.Of<ParamRecord>();
        site_.Of<LocalRecord>();
        BusinessDayRecord day;
        day.data = kToday;
        site_.Put(day);
    }
    ~DailyReportTest() override {
        // The live tables go first, while the current directory is still the temporary folder. The
        // directory is then left before folder_ itself is destroyed, which happens after this
        // body.
        live_.clear();
        std::filesystem::current_path(old_);
        CurrentMoneySettings() = saved_money_;
        CountryFlags = saved_country_;
        // The money mode is not saved by the constructor, so it goes back to the fixed value
        // Current.
        SetReportMoneyMode(ReportMoneyMode::Current);
    }

    // Stores a record in the live table named by its type. The type has to be one of those opened
    // in the constructor, and the result of the write is ignored.
    template <class Record>
    void PutLive(const Record& record) {
        (void)Table::Lookup(Record::kTableName)->Put(&record, false);
    }
    void PutParam(const char* code, int value) {
        ParamRecord param{};
        CopyText(param.tipo, code);
        param.valor = value;
        site_.Put(param);
    }
    // Only the external flag decides whether the report gives the area's sales a body of their
    // own.
    void PutArea(int code, const char* name, bool external) {
        LocalRecord area{};
        area.code = code;
        CopyText(area.description, name);
        area.mloc_autf = external ? kLocalExternalSoftware : 0;
        site_.Put(area);
    }
    // A document of one line of one article at the rate, closed at the hour.
    void PutSale(int process, int type, int number, double total, const char* hour, int local = 1,
                 bool canceled = false) {
        DocHeaderRecord header{};
        header.process = process;
        header.doc_type = type;
        header.doc_number = number;
        header.total = total;
        header.local = local;
        header.canceled = canceled ? 1 : 0;
        CopyText(header.closing_hour, hour);
        PutLive(header);
        // The single line has quantity 1 and the header's total as its price, so figures taken
        // from the header and from the line agree.
        DocDetailRecord line{};
        line.process = process;
        line.seq_number = 1;
        line.operation_type = 1;
        // Using the process as the operation number keeps each sale a separate operation.
        line.abs_number = process;
        line.product_code = 1;
        line.qnt = 1;
        line.base_price = total;
        line.tax = 10;
        line.source = 1;
        PutLive(line);
    }
    // The signature record carries the process in its number field, not the printed document
    // number. The type is fixed at 1, so this helper fits only sales put with type 1.
    void PutSeries(int process, const char* series) {
        DocSignRecord sign{};
        sign.doc_type = 1;
        sign.number = process;
        CopyText(sign.invoice_series, series);
        PutLive(sign);
    }

    // Declared first and therefore destroyed last, after the tables that were opened while it was
    // the current directory.
    TempFolder folder_;
    std::filesystem::path old_;
    std::vector<std::unique_ptr<Table>> live_;
    SiteTables site_;
    MoneySettings saved_money_;
    uint32_t saved_country_ = 0;
};

// The pre-report title needs both conditions at once: the day is the open one and the report is
// not part of its closing. Changing either one gives the plain title.
TEST_F(DailyReportTest, TitledPreReportOnlyForTheOpenDayBeforeItsClose) {
    struct Case {
        DayNumber day;
        bool closing;
        const char* title;
    };
    const Case cases[] = {
        {kToday, false, "P R E - R E P O R T"},
        {kToday, true, "R E P O R T"},
        {kToday - 1, false, "R E P O R T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day == kToday ? (c.closing ? "today, closing" : "today") : "an earlier day");
        DayDocuments docs;
        docs.OpenDay(c.day);
        DailyReportOptions options;
        options.closing = c.closing;
        const std::string printed = Printed(BuildDailyReport(docs, options).job);
        EXPECT_EQ(Occurrences(printed, "P R E - R E P O R T"), c.title[0] == 'P' ? 1 : 0) << printed;
        // One hit is right for both titles, because the pre-report title contains the plain one
        // exactly once.
        EXPECT_EQ(Occurrences(printed, "R E P O R T"), 1) << printed;
        EXPECT_NE(printed.find("O F   D A Y"), std::string::npos) << printed;
        EXPECT_NE(printed.find("day " + std::string(FormatDate(c.day).View())), std::string::npos) << printed;
    }
}

// The expected section has one heading per document type and under it one range per series, from
// the lowest to the highest number, with the blank series first.
TEST_F(DailyReportTest, NumberingGroupsEachTypeBySeries) {
    for (int n = 12; n <= 40; ++n) {
        PutSale(n, 1, n, 1.00, "10:00");
        PutSeries(n, "A");
    }
    // Here process and document number differ, 103 against 3, so the printed range 3 to 5 can only
    // come from the document number.
    for (int n = 3; n <= 5; ++n) {
        PutSale(100 + n, 1, n, 1.00, "10:00");
        PutSeries(100 + n, "B");
    }
    PutSale(200, 1, 7, 1.00, "10:00");  // its signature record is missing
    PutSale(201, 0, 1, 0.00, "10:00");  // type 0 is never listed
    DayDocuments docs;
    docs.OpenDay(kToday);

    DayTotalsOptions options;
    // Without the ADNUMD parameter the numbering section is left out altogether.
    PrintJob without;
    PrintDayTotals(without, docs, options, false);
    EXPECT_EQ(Printed(without).find("Cash Sale"), std::string::npos);

    // The day was opened before this parameter was stored and is not opened again, so the
    // parameter has to be read when the totals are printed.
    PutParam("ADNUMD", 1);
    PrintJob job;
    PrintDayTotals(job, docs, options, false);
    const std::string printed = Printed(job);
    // The text is cut at the title of the next section. That title is centred, so its 15 leading
    // blanks stay at the end of the expected piece: (40 - 10) / 2.
    EXPECT_EQ(printed.substr(0, printed.find("NET TOTALS")),
              "Cash Sale\n"
              "                           7 to  7\n"
              "           A              12 to  40\n"
              "           B               3 to  5\n"
              "----------------------------------------\n"
              "               ")
        << printed;
}

TEST_F(DailyReportTest, SalesPerHourRunFromTheFirstToTheLastHourOfTheBusinessDay) {
    PutSale(1, 1, 1, 40.00, "07:30");
    // A sale at 01:15 belongs to the late end of this business day, so its row comes after 23 and
    // 00, not before 07.
    PutSale(2, 1, 2, 20.00, "01:15");
    PutSale(3, 1, 3, 15.00, "07:45");
    PutSale(4, 1, 4, 50.00, "12:00", 1, true);  // cancelled
    PutSale(5, 21, 5, 90.00, "13:00");          // not an invoiced type
    PutSale(6, 2, 6, -5.00, "09:10");           // a refund
    DayDocuments docs;
    docs.OpenDay(kToday);
    const HourlySales sales = SalesByHour(docs, false);
    // The hour adds up 40.00 and 15.00, the sales of 07:30 and 07:45.
    EXPECT_NEAR(sales.total[7], 55.00, 1e-9);
    // A cancelled sale and a type that is not invoiced leave their hours unused, not merely at a
    // low total.
    EXPECT_FALSE(sales.used[12]);
    EXPECT_FALSE(sales.used[13]);

    PrintJob job;
    PrintSalesPerHour(job, sales);
    std::string expected = "\n             SALES PER HOUR\n";
    // The best hour gets the full bar of 24 marks, and the other bars are scaled against it.
    expected += "07        55.00 " + std::string(24, '#') + "\n";
    // An hour without sales between the first and the last one still gets its row, so the table
    // has no gaps.
    expected += "08         0.00 \n";
    // A refund lowers its hour below zero, and a negative total draws no bar.
    expected += "09        -5.00 \n";
    // Hours 12 and 13 are among these zero rows, which shows again that their two sales were left
    // out.
    for (int hour = 10; hour <= 23; ++hour)
        expected += (hour < 10 ? "0" : "") + std::to_string(hour) + "         0.00 \n";
    expected += "00         0.00 \n";
    expected += "01        20.00 " + std::string(9, '#') + "\n";  // 20 x 24 / 55, rounded
    expected += "\n";
    EXPECT_EQ(Printed(job), expected);

    // One hour at half the best gets half the bar; no sales print nothing.
    HourlySales half;
    half.total[22] = 10;
    half.used[22] = true;
    half.total[23] = 5;
    half.used[23] = true;
    PrintJob halves;
    PrintSalesPerHour(halves, half);
    // 5 against a best of 10 gives 5 x 24 / 10 = 12 marks.
    EXPECT_NE(Printed(halves).find("23         5.00 " + std::string(12, '#') + "\n"), std::string::npos);
    PrintJob none;
    // With no hour marked as used, even the title is left out.
    PrintSalesPerHour(none, HourlySales{});
    EXPECT_EQ(Printed(none), "");
}

// Builds the report twice over the same documents, first without and then with an area marked as
// external, to show what the second body adds and what the first keeps out.
TEST_F(DailyReportTest, ExternalAreasGetTheirOwnBodyWithoutTaxTable) {
    PutArea(1, "Hall", false);
    PutSale(1, 1, 1, 12.00, "12:00", 1);
    PutSale(2, 1, 2, 8.00, "13:00", 1);
    // Area 2 has no record yet. This sale of type 8 is already missing from the first report,
    // whose net total is 20.00 and not 50.00.
    PutSale(3, 8, 1, 30.00, "14:00", 2);
    DayDocuments docs;
    docs.OpenDay(kToday);
    DailyReportOptions options;
    options.family_level = 1;
    options.sales_per_hour = true;

    const std::string normal = Printed(BuildDailyReport(docs, options).job);
    EXPECT_EQ(normal.find("Records treated with external software:"), std::string::npos);
    EXPECT_NE(normal.find("TOTAL NET TOTALS                   20.00"), std::string::npos) << normal;

    // The area is added after the day was opened, so the areas have to be read while the report is
    // being built.
    PutArea(2, "Shop", true);
    const std::string printed = Printed(BuildDailyReport(docs, options).job);
    const size_t split = printed.find("Records treated with external software:");
    // Must stop the test on failure, since the split position is used to cut the text right after.
    ASSERT_NE(split, std::string::npos) << printed;
    const std::string own = printed.substr(0, split);
    const std::string external = printed.substr(split);
    EXPECT_NE(own.find("TOTAL NET TOTALS                   20.00"), std::string::npos) << printed;
    EXPECT_NE(own.find("TAX TABLE"), std::string::npos);
    EXPECT_NE(own.find("12        12.00"), std::string::npos);
    EXPECT_NE(external.find("TOTAL NET TOTALS                   30.00"), std::string::npos) << printed;
    EXPECT_EQ(external.find("TAX TABLE"), std::string::npos);
    // The external body scales its bars by its own best hour, so 30.00 gets all 24 marks.
    EXPECT_NE(external.find("14        30.00 " + std::string(24, '#')), std::string::npos) << printed;
    // The hours of the normal sales must not return in the external body.
    EXPECT_EQ(external.find("12        12.00"), std::string::npos);
}

TEST_F(DailyReportTest, DiscountsDetailedAddsDiscountAndOfferTotals) {
    DocHeaderRecord header{};
    header.process = 1;
    header.doc_type = 1;
    // 9.00 is what the two lines below leave to pay: 10.00 - 1.00 from the first and 4.00 - 4.00
    // from the second.
    header.total = 9.00;
    CopyText(header.closing_hour, "12:00");
    PutLive(header);
    // Builds a line of quantity 1, so the discount and offer per unit are also the amounts of the
    // whole line.
    auto line = [](int seq, double price, double discount, double offer) {
        DocDetailRecord l{};
        l.process = 1;
        l.seq_number = seq;
        l.operation_type = 1;
        l.abs_number = seq;
        l.product_code = 1;
        l.qnt = 1;
        l.base_price = price;
        l.discount = discount;
        l.offer = offer;
        l.tax = 10;
        return l;
    };
    PutLive(line(1, 10.00, 1.00, 0));  // 1.00 off
    PutLive(line(2, 4.00, 0, 4.00));   // given away
    DayDocuments docs;
    docs.OpenDay(kToday);
    DayTotalsOptions options;
    options.discounts_detailed = true;
    PrintJob job;
    PrintDayTotals(job, docs, options, false);
    const std::string printed = Printed(job);
    EXPECT_NE(printed.find("TOTAL NET TOTALS                    9.00"), std::string::npos) << printed;
    // Only the first line counts here, as it still has a value of 9.00 after its discount. The
    // second line has nothing left to pay and goes to the offer totals.
    EXPECT_NE(printed.find("TOTAL DISCOUNT TOTALS               1.00"), std::string::npos) << printed;
    EXPECT_NE(printed.find("TOTAL OFFER TOTALS                  4.00"), std::string::npos) << printed;
    EXPECT_NE(printed.find("VAT MAP FROM DISCOUNTS"), std::string::npos) << printed;
    // With the discounts detailed, the first tax table stops after its rates.
    EXPECT_EQ(printed.find("Total without discounts"), std::string::npos) << printed;
}

// No sale is stored today, so both figures follow from the previous day's record alone: serial 41
// makes this report 42, and the grand total stays at 1234.50.
TEST_F(DailyReportTest, TemplateDataCarriesTheReportNumberAndGrandTotal) {
    // Set before the report is built; the destructor puts the saved flags back.
    CountryFlags = kDailyGrandTotal;
    DailyReportRecord earlier;
    earlier.date = kToday - 1;
    earlier.serial = 41;
    earlier.value = 1234.5;
    site_.Put(earlier);
    DayDocuments docs;
    docs.OpenDay(kToday);
    const DailyReport report = BuildDailyReport(docs, DailyReportOptions{});
    EXPECT_EQ(std::string(report.data.document_number.View()), "42");
    EXPECT_NEAR(report.data.total.value, 1234.5, 1e-9);
    EXPECT_EQ(std::string(report.data.total.text.View()), "1234.50");
    EXPECT_NE(std::string(report.data.document_type_name.View()).find("DAILY REPORT"), std::string::npos);
}

}  // namespace
