/*
 * Runs the exporter over small document tables and searches the XML it produces. The fixture opens
 * the tables in a temporary folder, AddSale and AddReversal fill them with linked rows, and a test
 * then calls Step with one sink and one state until it returns false. That happens on failure as
 * well as at the end, so HasFailed has to tell the two apart. Further tests cover the written file
 * and its name, the check of the tax rates, and the helpers for rate codes, customer ids and
 * texts.
 */
#include "closing/saft/saft_exporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "closing/saft/saft_download.h"
#include "closing/saft/saft_file.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/open_catalogue.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "foundation/files/file_stream.h"
#include "foundation/trees/xml_node.h"
#include "sales/documents/document_lookups.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"
#include "ui/dialogs/tax_rates_dialog.h"

namespace {

// AddSale and the expected texts spell this date out as 2024-03-05, so they have to change
// together with it.
const DayNumber kToday = DateToDay(2024, 3, 5);

// Counts the places where the text occurs. Searching for a tag with its closing bracket matters:
// "<Invoice>" does not match "<InvoiceNo>".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A sink that refuses every byte after the first limit.
class ShortSink final : public TextSink {
  public:
    explicit ShortSink(int limit) : limit_(limit) {}
    using TextSink::Write;
    // A write that does not fit is refused whole, and text stays as it was. With limit 10, a write
    // of 6 bytes is taken, one of 5 refused and one of 4 taken again, so a later success does not
    // undo an earlier failure. The override would hide the other Write overloads of TextSink,
    // hence the using-declaration before it.
    bool Write(const void* bytes, int length) override {
        if (static_cast<int>(text.size()) + length > limit_) return false;
        text.append(static_cast<const char*>(bytes), length);
        return true;
    }
    std::string text;

  private:
    int limit_;
};

// Today's document tables as the catalogue opens them, in a folder of the test's own.
class SaftExporterTest : public testing::Test {
  protected:
    SaftExporterTest() {
        // The folder is created and entered before the tables are opened, so relative paths,
        // including the file names the tests write to, resolve inside it.
        old_ = std::filesystem::current_path();
        std::filesystem::create_directories(std::filesystem::path(folder_.Path()) / "files" / "data");
        std::filesystem::current_path(folder_.Path());
        for (const char* name :
             {"fdocheader", "fdochash", "fdocdetail", "fdocfooter", "cashier", "subdetail"}) {
            const CatalogueTable* declared = FindCatalogueTable(name);
            auto table = std::make_unique<Table>();
            table->Open(declared->Definition());
            ApplyTableCode(*table, declared->code);
            live_.push_back(std::move(table));
        }
        BusinessDayRecord day;
        day.data = kToday;
        site_.Put(day);
        ProductRecord soup;
        soup.code = 1;
        CopyText(soup.name, "Soup");
        site_.Put(soup);
        // Both parameter tables start without records, so an export works with its default
        // settings unless a test puts some in.
        site_.Of<ParamRecord>();
        site_.Of<TypedParamRecord>();
    }
    // The tables are destroyed before the directory is left. folder_, declared first, is destroyed
    // last, when it is no longer the working directory.
    ~SaftExporterTest() override {
        live_.clear();
        std::filesystem::current_path(old_);
    }

    // A sale of today: type 1 (or a credit note, 17, stored negative) of one soup at 4.50, 23 %, paid
    // in cash at 12:00.
    void AddSale(int process, int type = 1, bool cancelled = false) {
        // process links header, line and payment, and it also serves as the document number in the
        // signature record and the till movement. One number thus identifies the sale in all five
        // tables, and using it twice would make two sales collide.
        DocHeaderRecord header;
        header.process = process;
        header.doc_type = type;
        header.canceled = cancelled;
        header.doc_number = process;
        header.doc_date = kToday;
        CopyText(header.closing_hour, "12:00");
        (void)Table::Lookup("fdocheader")->Put(&header, false);
        DocDetailRecord line;
        line.process = process;
        line.seq_number = 1;
        line.operation_type = 1;
        line.product_code = 1;
        // The sign of a credit note sits in the quantity and the payment, while the unit price
        // stays positive. The price includes the tax: 4.50 / 1.23 = 3.6585, which the export shows
        // as 3.66.
        line.qnt = type == 17 ? -1 : 1;
        line.base_price = 4.50;
        line.tax = 23;
        (void)Table::Lookup("fdocdetail")->Put(&line, false);
        // The key is document type 1 with the process number, for credit notes too, so Get with
        // {1, 4} finds note 4. Type, series and number make up the exported name: "FS A/1" for
        // sale 1, "NC A/4" for note 4.
        DocSignRecord record;
        record.doc_type = 1;
        record.number = process;
        CopyText(record.invoice_date, "2024-03-05");
        CopyText(record.system_entry_date, "2024-03-05T12:00:00");
        CopyText(record.invoice_type, type == 17 ? "NC" : "FS");
        CopyText(record.invoice_series, "A");
        CopyText(record.invoice_number, std::to_string(process));
        CopyText(record.gross_total, "4.50");
        record.key_version = 1;
        (void)Table::Lookup("fdochash")->Put(&record, false);
        DocFooterRecord payment;
        payment.process = process;
        payment.pay_method = 1;
        payment.pay_value = type == 17 ? -4.50 : 4.50;
        (void)Table::Lookup("fdocfooter")->Put(&payment, false);
        CashMovement movement;
        movement.doc_type = DocumentClass(type);
        movement.doc_number = process;
        movement.pay_method = 1;
        movement.cashier_date = kToday;
        CopyText(movement.cashier_hour, "12:00");
        movement.cashier_value = payment.pay_value;
        (void)Table::Lookup("cashier")->Put(&movement, false);
    }
    // The till movement that took a sale's money back at hh:mm, as the registers book it.
    void AddReversal(int process, const char* hour) {
        // Adding 900 keeps the movement's number apart from those of the sales: the reversal of
        // sale 1 is 901. What links it to the sale is the description, "#Tick A/1", with series
        // and number. The date stays the business day even when the hour lies after midnight.
        CashMovement movement;
        movement.doc_type = 33;
        movement.doc_number = 900 + process;
        movement.pay_method = 1;
        movement.cashier_date = kToday;
        CopyText(movement.cashier_hour, hour);
        movement.cashier_value = -4.50;
        CopyText(movement.description, "#Tick A/" + std::to_string(process));
        (void)Table::Lookup("cashier")->Put(&movement, false);
    }
    // The text of one exported invoice.
    static std::string InvoiceOf(const std::string& text, const std::string& number) {
        // The piece runs from the invoice number to the end of that invoice, so a match cannot
        // come from a neighbour. An unknown number gives an empty string, in which a search for an
        // expected element fails.
        const size_t at = text.find("<InvoiceNo>" + number + "</InvoiceNo>");
        if (at == std::string::npos) return std::string();
        return text.substr(at, text.find("</Invoice>", at) - at);
    }

    TempFolder folder_;
    std::filesystem::path old_;
    SiteTables site_;
    std::vector<std::unique_ptr<Table>> live_;
};

// Sale 3 is in the tables by the time the invoices are written, but the header has already stated
// two entries. The invoices written have to agree with that number, not with what the tables hold
// later.
TEST_F(SaftExporterTest, WritesOnlyWhatThePrePassCounted) {
    AddSale(1);
    AddSale(2, 17);
    SaftExporter exporter;
    exporter.SetPeriod(kToday, kToday);
    StringTextSink sink;
    SaftRunState state;
    // Up to the header, which states the counts.
    while (state.step < 2) ASSERT_TRUE(exporter.Step(sink, state));
    AddSale(3);  // registered between the counting and the writing
    while (exporter.Step(sink, state)) {
    }
    ASSERT_FALSE(exporter.HasFailed());
    const std::string text(sink.Text().View());
    EXPECT_NE(text.find("<NumberOfEntries>2</NumberOfEntries>"), std::string::npos) << text;
    EXPECT_EQ(Count(text, "<Invoice>"), 2);
    EXPECT_EQ(text.find("FS A/3"), std::string::npos);
    // The credit note's line is a debit, the sale's a credit, both 3.66 without tax.
    EXPECT_NE(text.find("<TotalDebit>3.66</TotalDebit>\n<TotalCredit>3.66</TotalCredit>"), std::string::npos);
    EXPECT_NE(text.find("<DebitAmount>3.66</DebitAmount>"), std::string::npos);
    // The exporter's own byte count has to match what arrived in the sink.
    EXPECT_EQ(exporter.BytesWritten(), sink.Text().Length());
}

// A cancelled sale takes its status date from the till movement that reversed it. Without such a
// movement, as for sale 2, the entry time 12:00:00 stands in. For sale 3 the hour 00:10 on
// business day 5 March becomes 6 March on the calendar.
TEST_F(SaftExporterTest, StatusDatesAndReferencesOfCorrectedDocuments) {
    AddSale(1, 1, true);
    AddReversal(1, "15:20");
    AddSale(2, 1, true);  // its cancellation named no cashier, so booked no movement
    AddSale(3, 1, true);
    AddReversal(3, "00:10");  // after midnight, still in the business day
    AddSale(4, 17);
    // Entered at 12:00:14: cancelled in the same minute, and three minutes later.
    for (const auto& [process, hour] : {std::pair{5, "12:00"}, std::pair{6, "12:03"}}) {
        AddSale(process, 1, true);
        AddReversal(process, hour);
        // Get hands back a copy, so the changed record has to be put again, this time with true
        // because the key already exists.
        std::optional<DocSignRecord> sale = Table::Lookup("fdochash")->Get<DocSignRecord>({1, process});
        ASSERT_TRUE(sale);
        CopyText(sale->system_entry_date, "2024-03-05T12:00:14");
        (void)Table::Lookup("fdochash")->Put(&*sale, true);
    }
    std::optional<DocSignRecord> note = Table::Lookup("fdochash")->Get<DocSignRecord>({1, 4});
    ASSERT_TRUE(note);
    // Series and number are stored apart and joined in the export: "FS A" and 1 become the
    // reference "FS A/1".
    CopyText(note->reference_series, "FS A");
    note->reference_number = 1;
    (void)Table::Lookup("fdochash")->Put(&*note, true);
    SaftExporter exporter;
    exporter.SetPeriod(kToday, kToday);
    StringTextSink sink;
    SaftRunState state;
    while (exporter.Step(sink, state)) {
    }
    ASSERT_FALSE(exporter.HasFailed());
    const std::string text(sink.Text().View());
    // Joining the two elements checks the status and the date right after it in one search. The
    // "<" added to each date makes sure that nothing follows the seconds.
    const std::string status = "<InvoiceStatus>A</InvoiceStatus>\n<InvoiceStatusDate>";
    EXPECT_NE(InvoiceOf(text, "FS A/1").find(status + "2024-03-05T15:20:00<"), std::string::npos) << text;
    EXPECT_NE(InvoiceOf(text, "FS A/2").find(status + "2024-03-05T12:00:00<"), std::string::npos);
    EXPECT_NE(InvoiceOf(text, "FS A/3").find(status + "2024-03-06T00:10:00<"), std::string::npos);
    // The movement has no seconds, so 12:00 would lie 14 seconds before the entry at 12:00:14. The
    // entry time is expected instead, and not a jump to the next day as for 00:10.
    EXPECT_NE(InvoiceOf(text, "FS A/5").find(status + "2024-03-05T12:00:14<"), std::string::npos);
    EXPECT_NE(InvoiceOf(text, "FS A/6").find(status + "2024-03-05T12:03:00<"), std::string::npos);
    const std::string credit = InvoiceOf(text, "NC A/4");
    // A credit note is a valid document, so it has status N and keeps its entry time.
    EXPECT_NE(credit.find("<InvoiceStatus>N</InvoiceStatus>\n<InvoiceStatusDate>2024-03-05T12:00:00<"),
              std::string::npos);
    EXPECT_NE(credit.find("<References>\n<Reference>FS A/1</Reference>\n</References>"), std::string::npos)
        << credit;
}

TEST_F(SaftExporterTest, AFailedWriteFailsTheExport) {
    AddSale(1);
    // With 10 bytes the export breaks off within the XML declaration, which is longer than that;
    // with 3000 it gets further first. The second case relies on the export of one sale being
    // larger than 3000 bytes.
    for (int limit : {10, 3000}) {
        SaftExporter exporter;
        exporter.SetPeriod(kToday, kToday);
        ShortSink sink(limit);
        SaftRunState state;
        // The bound turns an export that never ends after a refused write into a failed test
        // instead of a hang.
        int steps = 0;
        while (exporter.Step(sink, state)) ASSERT_LT(++steps, 100);
        EXPECT_TRUE(exporter.HasFailed()) << limit;
        // A negative step marks the run as broken off, so the state shows the failure as well as
        // the exporter.
        EXPECT_LT(state.step, 0);
    }
}

TEST_F(SaftExporterTest, AnEmptyPeriodHasNoSourceDocuments) {
    SaftExporter exporter;
    // Day numbers count single days, so this is 25 January to 24 February 2024. No sale is stored,
    // and the file is expected to go straight from the master files to its end.
    exporter.SetPeriod(kToday - 40, kToday - 10);
    StringTextSink sink;
    SaftRunState state;
    while (exporter.Step(sink, state)) {
    }
    const std::string text(sink.Text().View());
    EXPECT_EQ(text.find("SourceDocuments"), std::string::npos);
    EXPECT_TRUE(text.ends_with("</MasterFiles>\n</AuditFile>\n")) << text;
}

TEST_F(SaftExporterTest, TheFileIsCheckedReadBackAndMayBeCompressed) {
    AddSale(1);
    for (const bool compress : {false, true}) {
        // The leading blank of the tax number is dropped and the inner ones become underscores.
        // The 1 is padded to 001, the dates are written as year, month and day with two digits
        // each, and compression adds ".gz".
        const String name = SaftFileName(String(" 508 025 338"), 1, kToday, kToday, compress);
        EXPECT_EQ(name, compress ? "saftpt-508_025_338-001-240305-240305.xml.gz"
                                 : "saftpt-508_025_338-001-240305-240305.xml");
        SaftExporter exporter;
        exporter.SetPeriod(kToday, kToday);
        ASSERT_EQ(WriteSaftFile(exporter, name.CStr(), compress), SaftFileResult::Written);
        const std::optional<String> stored = String::LoadFile(name.CStr());
        ASSERT_TRUE(stored);
        const String text = compress ? stored->Gunzip() : *stored;
        // BytesWritten counts the XML text before compression, so the same comparison holds for
        // both runs once the file has been unpacked.
        EXPECT_EQ(text.Length(), exporter.BytesWritten());
        EXPECT_TRUE(text.StartsWith("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"));
        // A gzip stream begins with these two bytes, so they have to be there exactly when
        // compression was asked for.
        EXPECT_EQ(compress, stored->StartsWith("\x1f\x8b"));
    }
    // Folders that do not exist are not created; the result tells this apart from a written file.
    SaftExporter exporter;
    EXPECT_EQ(WriteSaftFile(exporter, "missing/folder/file.xml", false), SaftFileResult::NotCreated);
}

TEST_F(SaftExporterTest, ExemptRatesNeedTheirReason) {
    // Stores one typed parameter. The steps below build on each other: a second put with the same
    // type and code replaces the first, which is how the reason code is added at the end.
    auto put = [&](const char* type, const char* code, const char* description, double value,
                   const char* text) {
        TypedParamRecord record;
        CopyText(record.param_type, type);
        CopyText(record.code, code);
        CopyText(record.description, description);
        record.param_value = value;
        CopyText(record.text, text);
        site_.Put(record);
    };
    put("TIVA", "8", "Normal", 23, "");
    EXPECT_TRUE(EditTaxRates(TaxRatesUse::Check));
    // A rate of 0 under code 9 needs a MIVA record with the same code, and that record needs its
    // text filled in. Until both are there the check fails.
    put("TIVA", "9", "Isento", 0, "");
    EXPECT_FALSE(EditTaxRates(TaxRatesUse::Check));
    put("MIVA", "9", "Artigo 9", 0, "");
    EXPECT_FALSE(EditTaxRates(TaxRatesUse::Check));  // the reason code is missing
    put("MIVA", "9", "Artigo 9", 0, "M07");
    EXPECT_TRUE(EditTaxRates(TaxRatesUse::Check));
    EXPECT_EQ(VatRateOfCode(8), 23);
    // Code 77 has no record, and the answer is 23 rather than 0 or an error.
    EXPECT_EQ(VatRateOfCode(77), 23);
}

TEST_F(SaftExporterTest, ClientsAreCustomersWithTheirCountry) {
    // A known country prefix is split off and becomes the country, while XX is none and stays in
    // the number. For 503504564 the weights 9 down to 2 give 139, the remainder by 11 is 7, and 11
    // - 7 = 4 is the check digit. A final 5 therefore fails: the number is kept, but the country
    // is unknown. An empty number becomes 999999990 in PT.
    const struct {
        int code;
        const char* tax_number;
        const char* tax_id;
        const char* country;
    } cases[] = {
        {1, "ES12345678", "12345678", "ES"},           {2, "PT503504564", "503504564", "PT"},
        {3, "503504565", "503504565", "Desconhecido"},  // fails the check digit
        {4, "XX12345", "XX12345", "Desconhecido"},     {5, "", "999999990", "PT"},
    };
    for (const auto& c : cases) {
        ClientRecord client;
        client.code = c.code;
        CopyText(client.name, "Client");
        CopyText(client.tax_number, c.tax_number);
        site_.Put(client);
    }
    // No sale is stored, so the customers looked for below have to come from the client table.
    SaftExporter exporter;
    exporter.SetPeriod(kToday, kToday);
    exporter.SetSimpleVersion(false);
    StringTextSink sink;
    SaftRunState state;
    while (exporter.Step(sink, state)) {
    }
    const std::string text(sink.Text().View());
    for (const auto& c : cases) {
        // The whole element is searched for, so that a code cannot match as part of a longer one.
        const std::string customer = "<CustomerID>" + std::to_string(c.code) + "</CustomerID>";
        const size_t at = text.find(customer);
        ASSERT_NE(at, std::string::npos) << c.code;
        const std::string block = text.substr(at, text.find("</Customer>", at) - at);
        EXPECT_NE(block.find(std::string("<CustomerTaxID>") + c.tax_id + "</CustomerTaxID>"),
                  std::string::npos)
            << block;
        EXPECT_NE(block.find(std::string("<Country>") + c.country + "</Country>"), std::string::npos)
            << block;
    }
}

TEST_F(SaftExporterTest, RatesFromTheQueryFallBackToTheirDefaults) {
    AddSale(1);
    // A second line of the same sale, at rate 0, so that the one invoice carries both a normal and
    // an exempt rate.
    DocDetailRecord exempt;
    exempt.process = 1;
    exempt.seq_number = 2;
    exempt.operation_type = 1;
    exempt.product_code = 1;
    exempt.qnt = 1;
    exempt.base_price = 2;
    exempt.tax = 0;
    (void)Table::Lookup("fdocdetail")->Put(&exempt, false);
    XmlNode parameters(String("parameters"));
    (void)parameters.AddText(String("start_date"), "2024-03-05");
    (void)parameters.AddText(String("end_date"), "2024-03-05");
    // An empty other rate, an out-of-range normal one and a word take their defaults: the empty one
    // does not turn the exempt rate into "OUT", the others do not reach outside the map.
    (void)parameters.AddText(String("other_tax"), "");
    (void)parameters.AddText(String("normal_tax"), "250");
    (void)parameters.AddText(String("reduced_tax"), "x");
    SaftExporter exporter;
    // The period comes from the parameters here, so SetPeriod is not called.
    exporter.Configure(parameters);
    StringTextSink sink;
    SaftRunState state;
    while (exporter.Step(sink, state)) {
    }
    const std::string text(sink.Text().View());
    EXPECT_NE(text.find("<TaxCode>NOR</TaxCode>\n<TaxPercentage>23</TaxPercentage>"), std::string::npos)
        << text;
    EXPECT_NE(text.find("<TaxCode>ISE</TaxCode>\n<TaxPercentage>0</TaxPercentage>"), std::string::npos)
        << text;
    // Were the empty text read as the number 0, the other rate would claim the line at 0 % and
    // this code would appear.
    EXPECT_EQ(text.find("OUT"), std::string::npos);
}

TEST(SaftRates, EachRateTakesTheCodeOfTheNearestConfiguredOne) {
    // The rates are entered unsorted, so their order must not matter. Complete follows the last
    // Enter and precedes the first CodeOf.
    SaftRateMap map;
    ASSERT_TRUE(map.Enter(13, SaftTaxCode::Intermediate));
    ASSERT_TRUE(map.Enter(23, SaftTaxCode::Normal));
    ASSERT_TRUE(map.Enter(6, SaftTaxCode::Reduced));
    ASSERT_TRUE(map.Enter(0, SaftTaxCode::Exempt));
    ASSERT_TRUE(map.Enter(50, SaftTaxCode::Other));
    EXPECT_FALSE(map.Enter(120, SaftTaxCode::Other));
    EXPECT_FALSE(map.Enter(-1, SaftTaxCode::Other));
    map.Complete();
    // The borders lie halfway between neighbouring rates: 3, 9.5, 18 and 36.5. A rate exactly on a
    // border goes to the lower neighbour: 18 is 5 away from both 13 and 23 and counts as
    // Intermediate. Rates that Enter would refuse still get a code, that of the nearest end: 500
    // is Other and -3 is Exempt.
    const struct {
        double rate;
        SaftTaxCode code;
    } cases[] = {
        {0, SaftTaxCode::Exempt},    {2.5, SaftTaxCode::Exempt},      {3.5, SaftTaxCode::Reduced},
        {9.5, SaftTaxCode::Reduced}, {10, SaftTaxCode::Intermediate}, {18, SaftTaxCode::Intermediate},
        {18.5, SaftTaxCode::Normal}, {36, SaftTaxCode::Normal},       {37, SaftTaxCode::Other},
        {99.5, SaftTaxCode::Other},  {500, SaftTaxCode::Other},       {-3, SaftTaxCode::Exempt},
    };
    for (const auto& c : cases) EXPECT_EQ(map.CodeOf(c.rate), c.code) << c.rate;
}

TEST(SaftTexts, IdsAndNames) {
    // Tax numbers keep their digits, so numbers that differ in the last one stay apart.
    EXPECT_EQ(SaftTaxNumberCustomerId("123456789"), "ETI#123456789");
    EXPECT_EQ(SaftTaxNumberCustomerId("123456788"), "ETI#123456788");
    // A value that starts with "#" takes the other prefix, and its own "#" is not doubled.
    EXPECT_EQ(SaftTaxNumberCustomerId("#42"), "ETN#42");
    // The id is cut to 30 characters, prefix included, which leaves room for 26 of the 40 digits.
    EXPECT_EQ(SaftTaxNumberCustomerId(std::string(40, '7')).Length(), 30);
    // The tab becomes a blank and the markup characters are escaped; a text of blanks alone counts
    // as empty and gives way to the default.
    EXPECT_EQ(SaftTextElement("a\tb & <c>"), "a b &amp; &lt;c&gt;");
    EXPECT_EQ(SaftTextElement("  ", 10, "Desconhecido"), "Desconhecido");
    // Only the date at the front is kept; the line break, slashes and quote after it must not end
    // up in a name. Without a date, or without a string at all, the result is "Unknown".
    const String raw("2026-10-01\r\nX: y/../\"");
    EXPECT_EQ(SaftNameDate(&raw), "2026-10-01");
    const String nothing("abc");
    EXPECT_EQ(SaftNameDate(&nothing), "Unknown");
    EXPECT_EQ(SaftNameDate(nullptr), "Unknown");
}

}  // namespace
