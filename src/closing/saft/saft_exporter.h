#pragma once
// The audit file of a period's sales documents for the Portuguese tax authority: a header, the
// customers, products and tax table, then every sales invoice and working document of the period.
//
// One SaftExporter serves one export. Step writes the file in steps of at most one business day, so
// that the single thread stays responsive: the caller keeps the {step, day} place and calls Step
// until it returns false. The pre-pass counts what each day holds (the section headers must state
// the totals first); the writing passes then write exactly the documents that it counted, even when
// more are registered today meanwhile.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/document_records.h"
#include "foundation/text/string.h"
#include "foundation/text/text_sink.h"
#include "foundation/time/calendar.h"

class XmlNode;
class DayDocuments;

// The caller's place in an export: Step advances it; a negative step is the end.
struct SaftRunState {
    int step = 0;
    int day = 0;
};

// The five tax codes, in slot order 1..5; slot 0 means none.
enum class SaftTaxCode : uint8_t { None = 0, Intermediate, Normal, Reduced, Exempt, Other };

// The rate entries of the export parameters, in their order, with their default rates.
struct SaftRateEntry {
    const char* name;
    SaftTaxCode code;
    double default_rate;
};
inline constexpr SaftRateEntry kSaftRateEntries[5] = {
    {"medium_tax", SaftTaxCode::Intermediate, 13}, {"normal_tax", SaftTaxCode::Normal, 23},
    {"reduced_tax", SaftTaxCode::Reduced, 6},      {"exempt_tax", SaftTaxCode::Exempt, 0},
    {"other_tax", SaftTaxCode::Other, 50},
};

// Rates map to codes through 200 half-percent slots (0 to 99.5 %).
class SaftRateMap {
  public:
    static constexpr int kSlots = 200;
    // Enters the rate in its slot; a rate outside 0..99.5 % is refused (false).
    bool Enter(double rate, SaftTaxCode code);
    // Spreads every filled slot into its empty neighbours until no slot changes.
    void Complete();
    void Clear() { slots_.fill(SaftTaxCode::None); }
    // The code of a line's rate; rates outside the slots take the nearest end.
    SaftTaxCode CodeOf(double rate) const;

  private:
    std::array<SaftTaxCode, kSlots> slots_{};
};

const char* SaftTaxCodeText(SaftTaxCode code);
const char* SaftTaxCodeDescription(SaftTaxCode code);

// The value negated for the document types stored with negated quantities (9, 17, 18, 20, 22, 23, 24).
[[nodiscard]] double SaftSignedAmount(const DocHeaderRecord& header, double value);
[[nodiscard]] bool IsNegatedDocumentType(int type);
// With the setting "UseParentClientOnSAFT", the client's parent when it has one; else the code.
[[nodiscard]] int SaftCustomerCode(int client_code);
// The percentage of a "TIVA" code; 23 when it has none.
[[nodiscard]] double VatRateOfCode(int code);
// Text for an element: program page to cp1252, control characters as blanks, at most max_length
// characters (0: no limit), and blank_text when it is blank.
[[nodiscard]] String SaftTextElement(std::string_view text, int max_length = 0,
                                     std::string_view blank_text = {});
// The CustomerID of a tax number: "ETN" and the reference for "#..." references, else "ETI#" and the
// URL-encoded number, cut to 30 characters.
[[nodiscard]] String SaftTaxNumberCustomerId(std::string_view number);

// The audit file's namespace version and optional elements, chosen by the business day.
enum class SaftMode : uint8_t { V101 = 0, V102 = 1, V103 = 2, V104 = 3 };

class SaftExporter {
  public:
    // Chooses the mode from the current business day (or "TestMode"); the period is empty.
    SaftExporter();
    ~SaftExporter();
    SaftExporter(const SaftExporter&) = delete;
    SaftExporter& operator=(const SaftExporter&) = delete;

    // Reads "start_date", "end_date", "simple_version", "tax_region" and the five rate entries of
    // the parameters (children by name, texts as given). A missing, empty or out-of-range rate takes
    // its default; a missing date takes the default that gives an empty period.
    void Configure(const XmlNode& parameters);
    void SetPeriod(DayNumber first, DayNumber last);
    void SetSimpleVersion(bool simple) { simple_version_ = simple; }
    void SetTaxRegion(std::string_view region) { tax_region_ = String(region); }
    void SetActivityCode(std::string_view code) { activity_code_ = String(code); }
    // Fills the rate map from the five rates (in entry order) and completes it.
    void SetRates(const std::array<double, 5>& rates);
    // Called with 1..100 while the file is written.
    void SetProgress(std::function<void(int)> progress) { progress_ = std::move(progress); }

    // Performs the next step into sink; true while work remains. A write that fails ends the run
    // with HasFailed set.
    [[nodiscard]] bool Step(TextSink& sink, SaftRunState& state);

    SaftMode mode() const { return mode_; }
    DayNumber FirstDay() const { return first_day_; }
    DayNumber LastDay() const { return last_day_; }
    int64_t BytesWritten() const { return bytes_written_; }
    bool HasFailed() const { return failed_; }
    int SalesInvoiceCount() const { return invoice_count_; }
    int WorkingDocumentCount() const { return working_count_; }
    double TotalDebit() const { return total_debit_; }
    double TotalCredit() const { return total_credit_; }

  private:
    // Steps of the run.
    void Reset();
    void PrePass(DayNumber day);
    void WriteHeader();
    void WriteMasterFiles();
    void WriteCustomers();
    void WriteClientCustomers();
    void WriteCustomer(const String& id, std::string_view tax_number, std::string_view name,
                       std::string_view address, std::string_view city, std::string_view postal_code,
                       std::string_view phone);
    void WriteProducts();
    void WriteTaxTable();
    void WriteDayInvoices(DayNumber day);
    void WriteInvoice(const DocHeaderRecord& header, const std::vector<DocDetailRecord>& lines,
                      const DayDocuments& set);
    void WriteDayWorkDocuments(DayNumber day);
    void WriteWorkDocument(const DocSignRecord& record, const std::vector<SubDetailRecord>& lines);
    // The exemption reason and code of a line of rate 0; nothing for any other rate.
    void WriteExemption(int tax_code, double rate);
    String InvoiceCustomerId(const DocHeaderRecord& header) const;

    // Output.
    void Out(std::string_view text);
    void Element(std::string_view name, std::string_view text);
    void Number(std::string_view name, double value);
    void Open(std::string_view name);
    void Close(std::string_view name);
    bool AnyEntry() const { return invoice_count_ + working_count_ > 0; }
    void SetDayProgress(DayNumber day, int base, int span);

    SaftMode mode_ = SaftMode::V104;
    bool simple_version_ = true;
    DayNumber first_day_ = 0;
    DayNumber last_day_ = 0;
    String tax_region_ = "PT";
    String activity_code_;
    SaftRateMap rate_map_;

    int invoice_count_ = 0;
    int working_count_ = 0;
    double total_debit_ = 0;
    double total_credit_ = 0;
    double working_debit_ = 0;
    double working_credit_ = 0;
    std::set<double> rates_used_;
    // Fiscal-data records (by number) and client codes to write as customers.
    std::map<std::string, FiscalDataRecord> customers_;
    std::set<int> clients_;
    std::set<std::string> written_ids_;
    // (document class, document number) -> tax number of the document's till movement, for one day.
    std::map<std::pair<int, int>, String> document_tax_numbers_;
    // (process, line) -> the signed bills that the line was ordered on, as (identifier, date), for one day.
    std::map<std::pair<int, int>, std::vector<std::pair<String, String>>> order_references_;
    // What the pre-pass counted for the days open live: only those documents are written.
    std::map<DayNumber, std::set<int>> counted_invoices_;
    std::map<DayNumber, std::set<int>> counted_work_documents_;

    TextSink* sink_ = nullptr;
    int64_t bytes_written_ = 0;
    bool failed_ = false;
    std::function<void(int)> progress_;
    std::string buffer_;
};
