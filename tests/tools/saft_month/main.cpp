// Seeds stored documents for audit-file tests and writes audit files from them.
//   saft_month <site> seed                      the fixture month (October 2026, see below), signed and
//                                               chained, in the day archives, with its clients, tax
//                                               numbers, articles and tax codes
//   saft_month <site> bulk <first> <days> <n>   n signed sales spread over the days from first
//   saft_month <site> param <code> <text>    sets a general parameter
//   saft_month <site> tax-rate <code> <rate>  adds the tax code "TIVA" of that rate, without a reason
//   saft_month <site> export <start> <end> <path> [simple]
//                                               writes the audit file of the period to path; prints
//                                               the bytes written and the seconds taken
// The site's orvanto.ini gives "Country", the key files and the company.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/data_startup.h"
#include "closing/saft/saft_exporter.h"
#include "closing/saft/saft_file.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/files/table_file.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/day_documents.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "sales/documents/document_lookups.h"

namespace {

constexpr int kExemptCode = 9;  // tax code of rate 0, with its reason
constexpr int kSoup = 90001;    // 23 %
constexpr int kBread = 90002;   // 13 %
constexpr int kBook = 90003;    // exempt
constexpr int kCoffee = 90004;  // 23 %, on bills

// One archived business day being written.
class ArchiveDay {
  public:
    // Opens one archive table for each of the seven names, with the layout of the program's own
    // table of that name. The lookup result is used unchecked, so main must have opened the
    // program's tables before a day is built.
    explicit ArchiveDay(DayNumber day) : day_(day) {
        for (const char* name :
             {"fdocheader", "fdocdetail", "fdochash", "fdocfooter", "cashier", "subdetail", "subdocdetail"}) {
            Table* registered = Table::Lookup(name);
            auto table = std::make_unique<Table>();
            table->OpenLike(DayDocuments::ArchiveName(registered->TableCode(), day, GetStoreZone()).View(),
                            *registered);
            // Each archive table is taken out of the registry, and this object alone owns it; the
            // rest of the tool reaches it through operator[].
            table->Unregister();
            tables_[name] = std::move(table);
        }
    }
    // A name outside the constructor's list throws std::out_of_range instead of adding an empty
    // entry.
    Table& operator[](const char* name) { return *tables_.at(name); }
    // Stops at the first table that fails; the tables before it in name order are then already
    // saved.
    bool Save() {
        for (auto& [name, table] : tables_)
            if (table->Save(kSaveRewrite) != Table::SaveResult::Saved) return false;
        return true;
    }
    DayNumber day() const { return day_; }

  private:
    DayNumber day_;
    std::map<std::string, std::unique_ptr<Table>> tables_;
};

// One article line as the fixtures give it: qnt is negative on a credit, and tax is the rate in
// percent.
struct Line {
    int product;
    double qnt;
    double price;
    double tax;
};

// The chain state of each (code, series).
std::map<std::pair<std::string, std::string>, std::pair<int, String>> chains;

// Numbers and signs the record as the next of its type and series. The record must already carry
// both, since they select the chain. The counter moves even when signing fails, so callers give up
// on the first failure.
std::optional<String> Sign(DocSignRecord& record, int header_type) {
    // Both names refer into the map, so the changes below carry over to the next document. A new
    // key starts at number 0 with an empty signature; nothing is read from disk, so each run
    // starts its chains afresh.
    auto& [number, stored] = chains[{record.invoice_type, record.invoice_series}];
    // The first document of a chain has no predecessor, and "none" stands in for the previous
    // signature.
    if (stored.IsEmpty()) stored = "none";
    ++number;
    std::optional<String> signature = SignDocSignRecord(record, number, header_type, stored.View());
    if (signature) stored = *signature;
    return signature;
}

// Runs on across the days of a run, so no two documents from AddDocument share a process. Seed
// relies on the first one being 1.
int next_process = 1;

// A document of the day, closed at hh:mm of the calendar day entry (0: the business day).
bool AddDocument(ArchiveDay& day, int type, const std::vector<Line>& lines, const char* time, DayNumber entry,
                 int client, const char* nif, bool cancelled, const char* reference) {
    DocHeaderRecord header;
    header.process = next_process++;
    header.doc_type = type;
    header.doc_date = day.day();
    header.client_code = client;
    header.closing_emp = 1;
    header.canceled = cancelled;
    SetFixedText(header.closing_hour, time);
    SetFixedText(header.opening_hour, time);
    Table& details = day["fdocdetail"];
    int seq = 0;
    for (const Line& l : lines) {
        DocDetailRecord line;
        line.process = header.process;
        line.seq_number = ++seq;
        // The lines of a cancelled document get operation type 2 and point at their own sequence
        // number; those of other documents get type 1 and point at 0.
        line.operation_type = cancelled ? 2 : 1;
        line.relation_seq_number = cancelled ? seq : 0;
        line.product_code = l.product;
        line.qnt = l.qnt;
        line.base_price = l.price;
        line.tax = l.tax;
        SetFixedText(line.description, "Item");
        SetFixedText(line.operation_time, time);
        SetFixedText(line.relation_time, "00:00");
        line.employee_code = 1;
        line.warehouse_code = 1;
        (void)details.Put(&line, true);
    }
    // The day's detail table also holds the lines of the documents added before, so the sign
    // record and the digest are built from this document's lines alone.
    const Table own = details.FilterInt("process", 1, header.process);
    // The seconds come from the process number, which makes them repeatable and tells apart
    // neighbouring documents of one minute: process 61 gives second 1. The entry day differs from
    // the business day only for sales after midnight.
    DocSignRecord record = BuildDocSignRecord({.header = &header,
                                               .lines = &own,
                                               .seconds = header.process % 60,
                                               .entry_day = entry ? entry : day.day(),
                                               .series = "A",
                                               .reference = reference ? reference : ""});
    record.number = header.process;
    SetFixedText(record.doc_fingerprint, DocumentLinesDigest(own).View());
    // On failure the detail lines are already in the day's table but no header, signature or
    // payment is. Seed and Bulk therefore leave such a day unsaved.
    if (!Sign(record, type)) return false;
    // The document number is read back from the signed record, so the header can only be completed
    // after Sign.
    header.doc_number = std::atoi(record.invoice_number);
    // The total is parsed from the record's own text, so that header, till movement and payment
    // all carry the amount that was signed rather than a sum computed a second time.
    double total = 0;
    std::sscanf(record.gross_total, "%lf", &total);
    header.total = total;
    (void)day["fdocheader"].Put(&header, true);
    (void)day["fdochash"].Put(&record, true);
    // The till movement names its document by class and number, whereas the payment row further
    // down names it by process.
    CashMovement movement;
    movement.doc_type = DocumentClass(type);
    movement.doc_number = header.doc_number;
    movement.cashier_date = day.day();
    SetFixedText(movement.cashier_hour, time);
    movement.pay_method = 1;
    movement.cashier_value = header.total;
    SetFixedText(movement.nif, nif ? nif : "");
    (void)day["cashier"].Put(&movement, true);
    DocFooterRecord payment;
    payment.process = header.process;
    payment.pay_value = header.total;
    payment.pay_method = 1;
    payment.client_code = 999999;
    (void)day["fdocfooter"].Put(&payment, true);
    return true;
}

// The till movement that took the money of sale VD A/number back at hh:mm, as the registers book it.
bool AddReversal(ArchiveDay& day, int number, const char* time) {
    CashMovement movement;
    movement.doc_type = 33;
    // Sale 4 gives movement 904 with the text "#Tick A/4"; the text is where the number of the
    // sale itself stays readable.
    movement.doc_number = 900 + number;
    movement.cashier_date = day.day();
    SetFixedText(movement.cashier_hour, time);
    movement.pay_method = 1;
    SetFixedText(movement.description, String::Format("#Tick A/%d", number).View());
    (void)day["cashier"].Put(&movement, true);
    // Returns true in every case, so that the call can stand in Seed's chain of conditions.
    return true;
}

// A signed bill of the day (a table consultation) with its lines.
bool AddBill(ArchiveDay& day, int number, const std::vector<Line>& lines, const char* time) {
    // This header only feeds the sign record and is not put into fdocheader. What the day keeps of
    // a bill is its subdetail lines and its fdochash record.
    DocHeaderRecord header;
    header.process = number;
    header.doc_type = 0;
    header.doc_date = day.day();
    SetFixedText(header.closing_hour, time);
    Table& subdetail = day["subdetail"];
    // A working table with the layout of fdocdetail, because the sign record is built from lines
    // of that shape. It is dropped on return, so the bill adds nothing to the day's fdocdetail.
    Table own_lines(day["fdocdetail"].SharedDefinition());
    int at = 0;
    for (const Line& l : lines) {
        SubDetailRecord line;
        line.number = number;
        line.line = ++at;
        line.product_code = l.product;
        line.qnt = l.qnt;
        // The value of the whole line, not of one unit: 2 coffees at 0.80 give 1.60.
        line.net_value = l.qnt * l.price;
        (void)subdetail.Put(&line, true);
        DocDetailRecord detail;
        detail.process = number;
        detail.seq_number = at;
        detail.operation_type = 1;
        detail.qnt = l.qnt;
        detail.base_price = l.price;
        (void)own_lines.Put(&detail, true);
    }
    DocSignRecord record = BuildDocSignRecord(
        {.header = &header, .lines = &own_lines, .seconds = 7, .entry_day = day.day(), .series = "A"});
    // These two fields are set after the record is built and before it is signed. The number here
    // is the bill's own, which Seed's order row refers to, while the invoice number comes from the
    // chain.
    record.doc_type = kSignBill;
    record.number = number;
    if (!Sign(record, 0)) return false;
    (void)day["fdochash"].Put(&record, true);
    return true;
}

// Fills the four master tables and then saves them. Seed and Bulk both call it first, so the
// articles and tax codes their documents use are there for the export.
bool SaveMasterData() {
    Table* params = Table::Lookup(TypedParamRecord::kTableName);
    auto param = [&](const char* type, int code, const char* description, double value, const char* text) {
        TypedParamRecord record;
        SetFixedText(record.param_type, type);
        SetFixedText(record.code, String::Format("%d", code).View());
        SetFixedText(record.description, description);
        record.param_value = value;
        SetFixedText(record.text, text);
        (void)params->Put(&record, true);
    };
    // The exempt code needs two rows under the same number: TIVA holds the rate 0, MIVA the reason
    // and its code.
    param("TIVA", kExemptCode, "Isento", 0, "");
    param("MIVA", kExemptCode, "Artigo 9.o do CIVA", 0, "M07");
    // The products below refer to these codes, not to the rates: soup has tax code 8, which stands
    // for 23 %. The rates in the fixture lines must agree with them.
    param("TIVA", 8, "Normal", 23, "");
    param("TIVA", 7, "Intermedia", 13, "");

    Table* products = Table::Lookup(ProductRecord::kTableName);
    auto product = [&](int code, const char* name, int tax_code) {
        ProductRecord record;
        record.code = code;
        SetFixedText(record.name, name);
        SetFixedText(record.short_name, name);
        record.family_code = 0;
        record.table_tax = tax_code;
        record.product_type = 0;
        (void)products->Put(&record, true);
    };
    // The name contains characters that XML has to escape, so the audit file shows whether they
    // are written properly.
    product(kSoup, "Soup of the day & <bread>", 8);
    product(kBread, "Bread", 7);
    product(kBook, "Guide book", kExemptCode);
    product(kCoffee, "Coffee", 8);

    Table* clients = Table::Lookup(ClientRecord::kTableName);
    ClientRecord client;
    client.code = 5;
    // The literal is UTF-8 and the tables hold the program's code page, so InitCodePages has to
    // run before this.
    SetFixedText(client.name, String("Pastelaria S\xc3\xa3o Jo\xc3\xa3o Lda")
                                  .ConvertCodePage(kUtf8CodePage, kProgramCodePage)
                                  .View());
    SetFixedText(client.address, "");
    SetFixedText(client.city, "Lisboa");
    SetFixedText(client.postal_code, "1000-001");
    SetFixedText(client.tax_number, "PT503504564");
    (void)clients->Put(&client, true);

    Table* fiscal = Table::Lookup(FiscalDataRecord::kTableName);
    // The sales of 13:05 and 13:20 carry these numbers. The check digit of 12345678 is 9 (weighted
    // sum 156, remainder 2 by 11, 11 - 2), so the first number is valid and the second is not.
    for (const char* number : {"123456789", "123456788"}) {
        FiscalDataRecord record;
        SetFixedText(record.number, number);
        SetFixedText(record.name, String::Format("Contribuinte %s", number).View());
        SetFixedText(record.address, "Rua Direita 1");
        (void)fiscal->Put(&record, true);
    }
    for (Table* table : {params, products, clients, fiscal})
        if (table->Save(kSaveRewrite) != Table::SaveResult::Saved) return false;
    return true;
}

// Returns the exit code. The order of the calls fixes the numbers that later calls quote, so a
// document inserted in between shifts them.
int Seed() {
    if (!SaveMasterData()) return 1;
    const DayNumber fifth = DateToDay(2026, 10, 5);
    ArchiveDay day5(fifth);
    // The first failure skips the rest of the chain. The cash sales become A/1 to A/4, which makes
    // the cancelled one the 4 given to AddReversal, and the only invoice is the FT A/1 that the
    // credit refers to.
    bool ok = AddDocument(day5, 1, {{kSoup, 2, 4.50, 23}, {kBread, 1, 1.20, 13}}, "12:10", 0, 0, nullptr,
                          false, nullptr) &&
              AddDocument(day5, 2, {{kSoup, 3, 4.50, 23}, {kBook, 1, 12.00, 0}}, "12:40", 0, 5, nullptr,
                          false, nullptr) &&
              AddDocument(day5, 1, {{kSoup, 1, 4.50, 23}}, "13:05", 0, 0, "123456789", false, nullptr) &&
              AddDocument(day5, 1, {{kBread, 2, 1.20, 13}}, "13:20", 0, 0, "123456788", false, nullptr) &&
              AddDocument(day5, 17, {{kSoup, -1, 4.50, 23}}, "14:00", 0, 5, nullptr, false, "FT A/1") &&
              AddDocument(day5, 1, {{kSoup, 1, 4.50, 23}, {kBread, 1, 1.20, 13}}, "14:30", 0, 0, nullptr,
                          true, nullptr) &&
              // Cancelled in the minute it was sold: its money went back at 14:30.
              AddReversal(day5, 4, "14:30") &&
              AddBill(day5, 1, {{kCoffee, 2, 0.80, 23}, {kBread, 1, 1.20, 13}}, "15:00");
    // The first sale's soup was ordered on that bill.
    SubDocDetailRecord order;
    order.process = 1;
    order.line = 1;
    order.subnumber = 1;
    (void)day5["subdocdetail"].Put(&order, true);
    ok = ok && day5.Save();
    // The month's last day tests the edge of the period: its second sale is entered on 1 November
    // but has the business date 31 October. The chains continue, so the two sales become A/5 and
    // A/6.
    const DayNumber last = DateToDay(2026, 10, 31);
    ArchiveDay day31(last);
    ok = ok && AddDocument(day31, 1, {{kSoup, 1, 4.50, 23}}, "23:50", 0, 0, nullptr, false, nullptr) &&
         // After midnight, still in the business day of the 31st.
         AddDocument(day31, 1, {{kBread, 3, 1.20, 13}}, "00:30", last + 1, 0, nullptr, false, nullptr) &&
         day31.Save();
    return ok ? 0 : 1;
}

// With zero or negative days the loop does not run, and only the master data is written.
int Bulk(DayNumber first, int days, int documents) {
    if (!SaveMasterData()) return 1;
    for (int d = 0; d < days; ++d) {
        ArchiveDay day(first + d);
        // The first days take the remainder: 10 documents over 3 days give 4, 3 and 3.
        const int count = documents / days + (d < documents % days ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            // One document a minute from 10:00: i = 75 gives 11:15. After 720 documents, at 21:59,
            // the clock starts again at 10:00, so the times do not go past the day.
            const String time = String::Format("%02d:%02d", 10 + i / 60 % 12, i % 60);
            if (!AddDocument(day, 1, {{kSoup, double(1 + i % 3), 4.50, 23}, {kBread, 1, 1.20, 13}},
                             time.CStr(), 0, 0, nullptr, false, nullptr))
                return 1;
        }
        // Each day is saved and released before the next one is opened, so memory does not grow
        // with the number of days; a later failure leaves the earlier days on file.
        if (!day.Save()) return 1;
    }
    return 0;
}

int Export(const char* start, const char* end, const char* path, bool simple) {
    SaftExporter exporter;
    exporter.SetPeriod(ParseDateDashed(start), ParseDateDashed(end));
    exporter.SetSimpleVersion(simple);
    // Only the writing is timed, not the start-up or the parsing of the dates.
    const auto begun = std::chrono::steady_clock::now();
    const SaftFileResult result = WriteSaftFile(exporter, path, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    // The figures are printed even when the writing failed; the exit code tells the difference.
    std::printf("%lld %.6f\n", static_cast<long long>(exporter.BytesWritten()), seconds);
    return result == SaftFileResult::Written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // From here on relative paths start at the site folder, the export path included.
    if (argc < 3 || chdir(argv[1]) != 0) {
        std::fprintf(
            stderr,
            "usage: saft_month <site> seed | bulk <first> <days> <n> | export <start> <end> <path>\n");
        return 64;
    }
    LoadProgramSettings();
    ThisTerminal.number = 1;
    ApplyTerminalSettings(1);
    InitCodePages();
    OpenTerminalTables();
    LoadTables();
    RecoverTransactions();
    // The site's own data arrives as packets: take them first, as the program does.
    MasterDataUpkeep();
    // Checked for every command, also for those that sign nothing, so a site without a usable key
    // stops here.
    if (EnsureSigningKey() == SigningKeyState::Failed) {
        std::fprintf(stderr, "no signing key\n");
        return 1;
    }
    const std::string command = argv[2];
    if (command == "seed") return Seed();
    // A wrong number of words matches no branch and ends as an unknown command. A rate that is not
    // a number is stored as 0.
    if (command == "tax-rate" && argc == 5) {
        Table* params = Table::Lookup(TypedParamRecord::kTableName);
        TypedParamRecord record;
        SetFixedText(record.param_type, "TIVA");
        SetFixedText(record.code, argv[3]);
        SetFixedText(record.description, "Taxa");
        record.param_value = std::atof(argv[4]);
        (void)params->Put(&record, true);
        return params->Save(kSaveRewrite) == Table::SaveResult::Saved ? 0 : 1;
    }
    if (command == "param" && argc == 5) {
        SetParamText(argv[3], argv[4]);
        return 0;
    }
    if (command == "bulk" && argc == 6)
        return Bulk(ParseDateDashed(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    // Any further word selects the simple version; its text is not looked at.
    if (command == "export" && argc >= 6) return Export(argv[3], argv[4], argv[5], argc > 6);
    std::fprintf(stderr, "unknown command\n");
    return 64;
}
