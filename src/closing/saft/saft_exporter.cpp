/*
 * Writes the Portuguese SAF-T audit file as XML, a step or a day at a time, so that the caller can
 * go on with other work between calls to Step. The document days are walked up to three times:
 * PrePass gathers counts, totals, rates and customers, and two later walks write the sales and
 * then the bills. The file needs this order because totals and master data stand ahead of the
 * documents they describe. The walks share the sets of counted documents and of written customer
 * ids, which keep the later output in agreement with what is already in the file.
 */
#include "closing/saft/saft_exporter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "closing/saft/saft_countries.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/company.h"
#include "data/site/tax_numbers.h"
#include "data/tables/table.h"
#include "documents/chain/doc_sign.h"
#include "documents/chain/producer_identity.h"
#include "documents/day/day_documents.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/core/version.h"
#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/clocks.h"
#include "foundation/trees/xml_node.h"
#include "sales/documents/document_lookups.h"
#include "sales/pricing/prices.h"
#include "sales/registers/document_revision.h"

namespace {

// Tolerance for amounts, quantities and rates held as doubles: a magnitude at or near this counts
// as zero when choosing an exemption, a unit price or a settlement amount.
constexpr double kZero = 1e-6;
constexpr int kWithholdingProduct = 7;  // `product_type` of a withholding-tax article
constexpr const char* kUnknown = "Desconhecido";
constexpr const char* kFinalConsumerId = "999999";
constexpr const char* kFinalConsumerTaxId = "999999990";
constexpr const char* kFinalConsumerName = "Consumidor final";
// Till movements of this type are passed over in both places that read tax numbers, PrePass and
// WriteDayInvoices. The two must agree, or an invoice would look for a customer that the master
// files do not hold.
constexpr int kTransferMovement = 35;

// Steps of the run; the numbers are the caller's.
enum RunStep : int {
    kStart = 0,
    kPrePass = 1,
    kHeader = 2,
    kMasterFiles = 3,
    kInvoices = 4,
    kCloseInvoices = 5,
    kWorkDocuments = 8,
    kEnd = 9,
};

const Table* Lookup(const char* name) { return Table::Lookup(name); }

// A missing table and a missing article give the same empty result, so callers have one fallback
// to handle.
std::optional<ProductRecord> FindProduct(int code) {
    const Table* products = Lookup(ProductRecord::kTableName);
    return products ? products->GetByCode<ProductRecord>(code) : std::nullopt;
}

// A record marked as deleted counts as absent. Callers then use their defaults: 23 for a VAT rate,
// "M99" for an exemption code.
std::optional<TypedParamRecord> FindTypedParam(std::string_view type, int code) {
    const Table* params = Lookup(TypedParamRecord::kTableName);
    if (!params) return std::nullopt;
    std::optional<TypedParamRecord> record = params->GetWhere<TypedParamRecord>(
        {{"param_type", String(type)}, {"code", String::Format("%d", code)}});
    if (record && record->deleted) return std::nullopt;
    return record;
}

String Trimmed(std::string_view text) {
    String s(text);
    s.Trim();
    return s;
}

bool IsBlank(std::string_view text) { return Trimmed(text).IsEmpty(); }

// Types 0, 4, 7 and 8 stay out of the file. DayView applies this test while loading, so the
// pre-pass and the writing walk see the same documents.
bool IsExportedType(int type) { return type != 0 && type != 4 && type != 7 && type != 8; }

// Manual and recovered types: their source billing is "M" and their hash control names the paper.
bool IsManualType(int type) { return type == 10 || type == 19 || type == 20 || type == 22; }

bool IsWithholding(int product_code) {
    const std::optional<ProductRecord> product = FindProduct(product_code);
    return product && product->product_type == kWithholdingProduct;
}

// The lines of a document that the file holds: sold lines, or the cancelled lines of a cancelled
// document.
bool IsExportedLine(const DocHeaderRecord& header, const DocDetailRecord& line) {
    if (line.operation_type == 1) return true;
    // In a cancelled document, a line whose relation number is its own sequence number is exported
    // too, whatever its operation type. Lines that point to another line stay out unless their
    // operation type is 1.
    return header.canceled && line.relation_seq_number == line.seq_number;
}

// The signed value includes tax. The tax is taken out of it and rounded, and the net is the
// remainder, so net and tax add up to the signed value again and rounding loses nothing between
// them.
struct LineAmounts {
    double signed_value = 0;  // the net value with the sign the file shows
    double tax = 0;
    double net = 0;  // signed_value - tax
    // The net as stored: credit notes are stored negative, and their lines are debits.
    bool is_debit = false;
};

// The sign is turned for negated types and turned back for the debit test. A credit note line
// stored as -12.30 at 23% gives a signed value of 12.30, tax 12.30 * 0.23 / 1.23 = 2.30 and net
// 10.00; its stored net is -10.00, so it is a debit. A negative line in an ordinary sale is a
// debit as well, but keeps its negative net.
LineAmounts AmountsOf(const DocHeaderRecord& header, const DocDetailRecord& line) {
    LineAmounts a;
    const double rate = line.tax / 100.0;
    a.signed_value = SaftSignedAmount(header, DetailNetValue(line));
    a.tax = RoundMoney(a.signed_value * rate / (1 + rate));
    a.net = a.signed_value - a.tax;
    const double stored = IsNegatedDocumentType(header.doc_type) ? -a.net : a.net;
    a.is_debit = stored < 0;
    return a;
}

String FormatAmount(double value) { return String::Format("%0.2f", value); }

// Keeps the first seven digits, ignores every other character and fills up with zeros, so the
// result always has the form 0000-000. "1000" becomes "1000-000", "1000-12" becomes "1000-120" and
// blank text becomes "0000-000".
String FormatPostalCode(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9' && digits.size() < 7) digits += c;
    while (digits.size() < 7) digits += '0';
    return String::Format("%.4s-%.3s", digits.c_str(), digits.c_str() + 4);
}

// The tax number without a country prefix, and the country the file gives it.
struct CustomerTax {
    String tax_id;
    String country;
};

// Two leading letters are taken as a country prefix: "ES B12" gives country "ES" and number "B12".
// If the letters are no ISO country code they stay part of the number. Without two leading letters
// the country is taken to be Portugal.
CustomerTax SplitTaxNumber(std::string_view raw) {
    CustomerTax result;
    String number = Trimmed(raw);
    result.country = "PT";
    if (number.Length() >= 2 && std::isalpha(static_cast<unsigned char>(number[0])) &&
        std::isalpha(static_cast<unsigned char>(number[1]))) {
        const String letters = number.Mid(0, 2).ToUpper();
        result.country = letters;
        if (IsIso3166Alpha2(letters.View())) {
            number = number.Mid(2, number.Length() - 2);
            number.Trim();
        }
    }
    // A blank number is the final consumer's, which is a valid Portuguese number.
    result.tax_id = number.IsEmpty() ? String(kFinalConsumerTaxId) : number;
    // The number itself is written even when it fails the check; what changes is the country,
    // which becomes "Desconhecido". The Portuguese check digit test applies to "PT" numbers only,
    // as other countries have their own rules.
    if (!IsIso3166Alpha2(result.country.View()) ||
        (result.country == "PT" && !CheckPtTaxNumber(result.tax_id.View())))
        result.country = kUnknown;
    return result;
}

}  // namespace

// ---------------------------------------------------------------- rates and look-ups

bool SaftRateMap::Enter(double rate, SaftTaxCode code) {
    // Each slot stands for half a percent: 23 goes to slot 46, 6.2 rounds to slot 12 and 99.5 to
    // slot 199. The range check comes first because the slot indexes the array directly. Two rates
    // that round to one slot leave the code entered last.
    if (!std::isfinite(rate) || rate < 0 || rate > 99.5 + kZero) return false;
    slots_[static_cast<int>(std::lround(2 * rate))] = code;
    return true;
}

// Spreads the entered codes into the empty slots, one slot further in each pass, so every rate
// gets the code of its nearest entered rate. A tie goes to the lower rate: with entries at 6 (slot
// 12) and 13 (slot 26), slot 19 for 9.5 is equally far from both and takes the code of 6. With no
// entries at all the first pass changes nothing and the loop ends.
void SaftRateMap::Complete() {
    bool changed = true;
    while (changed) {
        changed = false;
        // The pass reads the old slots and writes a copy. Filling in place would let the first
        // code run through the whole gap to its right within one pass, and the nearest rate would
        // no longer decide.
        std::array<SaftTaxCode, kSlots> next = slots_;
        for (int i = 0; i < kSlots; ++i) {
            if (slots_[i] != SaftTaxCode::None) continue;
            if (i > 0 && slots_[i - 1] != SaftTaxCode::None) {
                next[i] = slots_[i - 1];
            } else if (i + 1 < kSlots && slots_[i + 1] != SaftTaxCode::None) {
                next[i] = slots_[i + 1];
            }
            changed = changed || next[i] != SaftTaxCode::None;
        }
        slots_ = next;
    }
}

// Unlike Enter, this accepts any rate: one that is out of range is clamped to the first or last
// slot, and one that is not finite takes the code of rate 0.
SaftTaxCode SaftRateMap::CodeOf(double rate) const {
    if (!std::isfinite(rate)) return slots_[0];
    const long slot = std::lround(2 * rate);
    return slots_[std::clamp<long>(slot, 0, kSlots - 1)];
}

// The text is picked by the numeric value of the code, here and in the description below, so both
// tables must keep the order of the enumeration and grow with it.
const char* SaftTaxCodeText(SaftTaxCode code) {
    static constexpr const char* kTexts[] = {"NOR", "INT", "NOR", "RED", "ISE", "OUT"};
    return kTexts[static_cast<int>(code)];
}

const char* SaftTaxCodeDescription(SaftTaxCode code) {
    static constexpr const char* kTexts[] = {"Normal",   "Intermedia", "Normal",
                                             "Reduzida", "Isenta",     "Outras"};
    return kTexts[static_cast<int>(code)];
}

// Types listed here have their amounts turned round by SaftSignedAmount, and WriteInvoice gives
// their lines a reference to the original document. Adding a type therefore changes signs, debit
// and credit totals and the XML of its lines together.
bool IsNegatedDocumentType(int type) {
    switch (type) {
        case 9:
        case 17:
        case 18:
        case 20:
        case 22:
        case 23:
        case 24:
            return true;
        default:
            return false;
    }
}

double SaftSignedAmount(const DocHeaderRecord& header, double value) {
    return IsNegatedDocumentType(header.doc_type) ? -value : value;
}

// With the setting on, a client that has an associate is replaced by that associate. PrePass and
// InvoiceCustomerId both go through here, so the client collected for the master files is the one
// the invoice names. The replacement is a single step; the associate's own associate is not
// followed.
int SaftCustomerCode(int client_code) {
    if (ProgramSettings.GetInt("UseParentClientOnSAFT") == 0) return client_code;
    const Table* clients = Lookup(ClientRecord::kTableName);
    const std::optional<ClientRecord> client =
        clients ? clients->GetByCode<ClientRecord>(client_code) : std::nullopt;
    return client && client->associate > 0 ? client->associate : client_code;
}

// A code without a usable record counts as 23%, so a bill line whose article is gone still gets a
// rate.
double VatRateOfCode(int code) {
    const std::optional<TypedParamRecord> record = FindTypedParam("TIVA", code);
    return record ? record->param_value : 23;
}

// Prepares text for Element, which writes it as it stands. The cut comes before the escaping, so
// the limit counts the text's own characters and cannot split an entity: an ampersand counts as
// one, though five characters are written. The blank text is put in after the cut and is not
// shortened. Control characters become spaces, as XML 1.0 forbids most of them.
String SaftTextElement(std::string_view text, int max_length, std::string_view blank_text) {
    String s = Trimmed(text);
    if (max_length > 0 && s.Length() > max_length) s = s.Mid(0, max_length);
    if (s.IsEmpty()) s = String(blank_text);
    // The conversion must match the windows-1252 encoding that WriteHeader declares in the first
    // line of the file.
    String converted = s.ConvertCodePage(kProgramCodePage, "cp1252");
    std::string out;
    out.reserve(converted.Length());
    for (char c : converted.View()) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32) {
            out += ' ';
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return String(out);
}

// Keys that begin with "#" refer to a document, the rest are tax numbers: "#123" gives "ETN#123"
// and "999999990" gives "ETI#999999990". Customers and invoices must both build their ids this
// way, since invoices find their customer by comparing the finished id. The limit of 30 is the one
// WriteCustomer applies to the element.
String SaftTaxNumberCustomerId(std::string_view number) {
    const String trimmed = Trimmed(number);
    String id = trimmed.StartsWith("#") ? String("ETN") + trimmed : String("ETI#") + trimmed.UrlEncode();
    return id.Length() > 30 ? id.Mid(0, 30) : id;
}

// ---------------------------------------------------------------- set-up

SaftExporter::SaftExporter() {
    const DayNumber today = CurrentBusinessDay();
    // The layout follows today's business day and not the exported period, so an old period
    // exported today is written in the newest layout. Test mode takes the newest layout whatever
    // the day.
    if (ProgramSettings.GetInt("TestMode") != 0 || today >= DateToDay(2017, 7, 1)) {
        mode_ = SaftMode::V104;
    } else if (today >= DateToDay(2013, 10, 1)) {
        mode_ = SaftMode::V103;
    } else if (today >= DateToDay(2013, 7, 1)) {
        mode_ = SaftMode::V102;
    } else {
        mode_ = SaftMode::V101;
    }
    // The last day lies before the first, which makes an empty period: until a real one is set, a
    // run writes the header and the master files but no documents.
    SetPeriod(ParseDateDashed("2001-01-01"), ParseDateDashed("2000-12-31"));
    std::array<double, 5> rates{};
    for (int i = 0; i < 5; ++i) rates[i] = kSaftRateEntries[i].default_rate;
    SetRates(rates);
}

SaftExporter::~SaftExporter() = default;

// A last day before the first is kept as it is and means an empty period; Step then skips the
// pre-pass, and the counts stay at zero.
void SaftExporter::SetPeriod(DayNumber first, DayNumber last) {
    first_day_ = std::max(first, kDayOf1970);
    last_day_ = last;
}

// The map is cleared, entered and only then completed, as Complete fills just the slots that are
// still empty. A rate that Enter refuses is replaced by the default of the same entry, so each
// code keeps a place in the map.
void SaftExporter::SetRates(const std::array<double, 5>& rates) {
    rate_map_.Clear();
    for (int i = 0; i < 5; ++i) {
        if (!rate_map_.Enter(rates[i], kSaftRateEntries[i].code))
            (void)rate_map_.Enter(kSaftRateEntries[i].default_rate, kSaftRateEntries[i].code);
    }
    rate_map_.Complete();
}

void SaftExporter::Configure(const XmlNode& parameters) {
    auto text = [&](const char* name) -> String {
        std::optional<String> value = parameters.GetText(name);
        return value ? Trimmed(value->View()) : String();
    };
    const String start = text("start_date");
    const String end = text("end_date");
    SetPeriod(ParseDateDashed(start.IsEmpty() ? "2001-01-01" : start.View()),
              ParseDateDashed(end.IsEmpty() ? "2000-12-31" : end.View()));
    simple_version_ = TextAsNumber(text("simple_version").View()) != 0;
    const String region = text("tax_region");
    // Madeira and the Azores are accepted by their exact codes; any other text, blank included,
    // means mainland Portugal.
    tax_region_ = region == "PT-MA" || region == "PT-AC" ? region : String("PT");
    std::array<double, 5> rates{};
    for (int i = 0; i < 5; ++i) {
        const String value = text(kSaftRateEntries[i].name);
        char* end_of_number = nullptr;
        const double rate = value.IsEmpty() ? NAN : std::strtod(value.CStr(), &end_of_number);
        // The whole text must be a number: "13" is used, while "13%" leaves a character unread and
        // falls back to the default. Blank, negative, non-finite and above 99.5 fall back as well,
        // each rate on its own.
        const bool usable = !value.IsEmpty() && end_of_number && *end_of_number == 0 && std::isfinite(rate) &&
                            rate >= 0 && rate <= 99.5;
        rates[i] = usable ? rate : kSaftRateEntries[i].default_rate;
    }
    SetRates(rates);
}

// ---------------------------------------------------------------- output

void SaftExporter::Out(std::string_view text) {
    // The first failed write latches: all later output is dropped, so the sink gets no text after
    // a gap. The byte count holds successful writes only.
    if (failed_ || !sink_) return;
    if (!sink_->Write(text)) {
        failed_ = true;
        return;
    }
    bytes_written_ += static_cast<int64_t>(text.size());
}

// The text goes out unescaped, so anything that may hold markup characters must pass through
// SaftTextElement first. The shared buffer is cleared before the text is added, so neither
// argument may be a view into it.
void SaftExporter::Element(std::string_view name, std::string_view text) {
    buffer_.clear();
    buffer_.append("<").append(name).append(">").append(text).append("</").append(name).append(">\n");
    Out(buffer_);
}

void SaftExporter::Number(std::string_view name, double value) { Element(name, FormatCompact(value).View()); }

void SaftExporter::Open(std::string_view name) {
    buffer_.clear();
    buffer_.append("<").append(name).append(">\n");
    Out(buffer_);
}

void SaftExporter::Close(std::string_view name) {
    buffer_.clear();
    buffer_.append("</").append(name).append(">\n");
    Out(buffer_);
}

// Maps a day to a share of the span above the base. In a period of 10 days, the fifth day with
// base 1 and span 49 gives 4 * 49 / 10 + 1 = 20. Margin days lie outside the period, which is why
// the result is clamped, and an empty period counts as one day to avoid dividing by zero.
void SaftExporter::SetDayProgress(DayNumber day, int base, int span) {
    if (!progress_) return;
    const int days = std::max(1, last_day_ - first_day_ + 1);
    progress_(std::clamp((day - first_day_) * span / days + base, 1, 100));
}

// ---------------------------------------------------------------- the run

bool SaftExporter::Step(TextSink& sink, SaftRunState& state) {
    // One call does one step or one day and returns whether more is to come. The position lives in
    // the caller's state, which must be passed back unchanged; the counts and sets live in this
    // object, so one exporter serves one run at a time. A finished run and a failed one both
    // return false with step -1.
    sink_ = &sink;
    // Sales after midnight belong to the business day before; documents are kept by business day
    // and filtered by their own date, so the walk reaches the margin's days on both sides.
    const int margin = std::max(0, GetMrrgParam());
    // With a margin of 2, a period of days 20000 to 20010 is walked from 19998 to 20012. The
    // document filter still uses the period itself, so the extra days add only documents dated
    // within it.
    const DayNumber walk_first = std::max(kDayOf1970, first_day_ - margin);
    const DayNumber walk_last = last_day_ + margin;
    if (state.step < 0) return false;
    switch (state.step) {
        case kStart:
            Reset();
            if (progress_) progress_(1);
            state.day = walk_first;
            state.step = kPrePass;
            break;
        case kPrePass:
            // The pre-pass writes nothing to the sink, so it can return without looking at the
            // failure flag.
            if (first_day_ <= last_day_ && state.day <= walk_last) {
                PrePass(state.day++);
                return true;
            }
            state.step = kHeader;
            break;
        case kHeader:
            WriteHeader();
            state.step = kMasterFiles;
            break;
        case kMasterFiles:
            // The master files come before the first document because writing them fills the set
            // of customer ids that InvoiceCustomerId consults. The day then goes back to the start
            // for the second walk.
            WriteMasterFiles();
            state.day = walk_first;
            if (AnyEntry()) Out("<SourceDocuments>\n");
            // Count and totals come from the pre-pass and are in the file before the first
            // invoice. The invoices written afterwards must therefore be exactly the counted ones.
            if (invoice_count_ > 0) {
                Out("<SalesInvoices>\n");
                Out(String::Format("<NumberOfEntries>%d</NumberOfEntries>\n", invoice_count_).View());
                Out(String::Format("<TotalDebit>%0.2f</TotalDebit>\n", total_debit_).View());
                Out(String::Format("<TotalCredit>%0.2f</TotalCredit>\n", total_credit_).View());
            }
            state.step = kInvoices;
            break;
        case kInvoices:
            if (invoice_count_ > 0 && state.day <= walk_last) {
                SetDayProgress(state.day, 1, 49);
                WriteDayInvoices(state.day++);
                break;
            }
            state.step = kCloseInvoices;
            break;
        case kCloseInvoices:
            if (invoice_count_ > 0) Close("SalesInvoices");
            // The bills need a walk of their own from the first day, as their section can open
            // only after the last invoice is written.
            state.day = walk_first;
            if (working_count_ > 0) {
                Out("<WorkingDocuments>\n");
                Out(String::Format("<NumberOfEntries>%d</NumberOfEntries>\n", working_count_).View());
                Out(String::Format("<TotalDebit>%0.2f</TotalDebit>\n", working_debit_).View());
                Out(String::Format("<TotalCredit>%0.2f</TotalCredit>\n", working_credit_).View());
            }
            state.step = kWorkDocuments;
            break;
        case kWorkDocuments:
            if (working_count_ > 0 && state.day <= walk_last) {
                SetDayProgress(state.day, 50, 50);
                WriteDayWorkDocuments(state.day++);
                break;
            }
            state.step = kEnd;
            break;
        case kEnd:
        // A step number that matches no case also ends here, so the closing tags are written and
        // the run stops.
        default:
            if (working_count_ > 0) Close("WorkingDocuments");
            // Both tags of the section or neither: an empty period has no SourceDocuments.
            if (AnyEntry()) Close("SourceDocuments");
            Close("AuditFile");
            if (progress_) progress_(100);
            state.step = -1;
            return false;
    }
    if (failed_) {
        state.step = -1;
        return false;
    }
    return true;
}

void SaftExporter::Reset() {
    bytes_written_ = 0;
    failed_ = false;
    invoice_count_ = working_count_ = 0;
    total_debit_ = total_credit_ = working_debit_ = working_credit_ = 0;
    rates_used_.clear();
    customers_.clear();
    clients_.clear();
    written_ids_.clear();
    counted_invoices_.clear();
    counted_work_documents_.clear();
    // In the simple version, customers and clients start out empty and PrePass adds those that the
    // period's documents use. Otherwise the complete tables are loaded here.
    if (simple_version_) return;
    if (const Table* fiscal = Lookup(FiscalDataRecord::kTableName)) {
        for (int i = 0; i < fiscal->Count(); ++i) {
            if (const std::optional<FiscalDataRecord> record = fiscal->GetAt<FiscalDataRecord>(i))
                customers_[std::string(Trimmed(record->number).View())] = *record;
        }
    }
    if (const Table* clients = Lookup(ClientRecord::kTableName)) {
        for (int i = 0; i < clients->Count(); ++i) {
            if (const std::optional<ClientRecord> client = clients->GetAt<ClientRecord>(i))
                clients_.insert(client->code);
        }
    }
}

namespace {

// The headers, lines and signature records of one day, restricted to the period.
struct DayView {
    DayDocuments set;
    std::vector<DocHeaderRecord> headers;
    std::map<int, std::vector<DocDetailRecord>> lines;  // by process, in line order

    // The date range is set before the day is opened, and the tables are read after that. A table
    // the day does not have is null and leaves its list empty. Lines are grouped by process
    // number, which is how a header finds its own.
    DayView(DayNumber day, DayNumber first, DayNumber last) {
        set.SetDateRange(first, last);
        set.OpenDay(day);
        if (set.fdocheader) {
            for (int i = 0; i < set.fdocheader->Count(); ++i) {
                if (std::optional<DocHeaderRecord> header = set.fdocheader->GetAt<DocHeaderRecord>(i))
                    if (IsExportedType(header->doc_type)) headers.push_back(*header);
            }
        }
        if (set.fdocdetail) {
            for (int i = 0; i < set.fdocdetail->Count(); ++i) {
                if (std::optional<DocDetailRecord> line = set.fdocdetail->GetAt<DocDetailRecord>(i))
                    lines[line->process].push_back(*line);
            }
        }
    }

    // A document without lines gives an empty list. It is still counted and still written, with
    // zero totals and no line elements.
    std::vector<DocDetailRecord> ExportedLines(const DocHeaderRecord& header) const {
        std::vector<DocDetailRecord> result;
        auto found = lines.find(header.process);
        if (found == lines.end()) return result;
        for (const DocDetailRecord& line : found->second)
            if (IsExportedLine(header, line)) result.push_back(line);
        return result;
    }

    // The signature table holds records of sales documents as well, so the bills are picked out by
    // their type.
    std::vector<DocSignRecord> Bills() const {
        std::vector<DocSignRecord> result;
        if (!set.fdochash) return result;
        for (int i = 0; i < set.fdochash->Count(); ++i) {
            if (std::optional<DocSignRecord> record = set.fdochash->GetAt<DocSignRecord>(i))
                if (record->doc_type == kSignBill) result.push_back(*record);
        }
        return result;
    }

    std::map<int, std::vector<SubDetailRecord>> BillLines() const {
        std::map<int, std::vector<SubDetailRecord>> result;
        if (!set.subdetail) return result;
        for (int i = 0; i < set.subdetail->Count(); ++i) {
            if (std::optional<SubDetailRecord> line = set.subdetail->GetAt<SubDetailRecord>(i))
                result[line->number].push_back(*line);
        }
        // The sort is stable, so lines with equal line numbers keep their stored order and each
        // walk lists them alike.
        for (auto& [number, bill] : result)
            std::stable_sort(
                bill.begin(), bill.end(),
                [](const SubDetailRecord& a, const SubDetailRecord& b) { return a.line < b.line; });
        return result;
    }
};

// A bill line's amounts: its rate is that of its article's usual tax code.
LineAmounts BillAmounts(const SubDetailRecord& line, double& rate) {
    // The rate is handed back through the parameter, because bill lines take it from the article
    // and not from the line. A missing article uses tax code 0. There is no turning of signs for
    // bills: a value of -12.30 at 23% gives tax -2.30 and net -10.00, which is a debit.
    const std::optional<ProductRecord> product = FindProduct(line.product_code);
    rate = VatRateOfCode(product ? product->table_tax : 0);
    LineAmounts a;
    a.signed_value = line.net_value;
    a.tax = RoundMoney(a.signed_value * (rate / 100) / (1 + rate / 100));
    a.net = a.signed_value - a.tax;
    a.is_debit = a.net < 0;
    return a;
}

}  // namespace

void SaftExporter::PrePass(DayNumber day) {
    QuickScheduler();
    DayView view(day, first_day_, last_day_);
    // Creates an entry for a live day even when it has no documents yet. An empty entry tells the
    // writing walk that the day was counted and nothing in it may be written, which is different
    // from a day without an entry.
    if (view.set.IsLive()) counted_invoices_[day];
    for (const DocHeaderRecord& header : view.headers) {
        const std::vector<DocDetailRecord> lines = view.ExportedLines(header);
        ++invoice_count_;
        if (view.set.IsLive()) counted_invoices_[day].insert(header.process);
        for (const DocDetailRecord& line : lines) {
            // Withholding lines are left out of the rates and totals because WriteInvoice does not
            // write them as lines; it reports their sum in an element of its own.
            if (IsWithholding(line.product_code)) continue;
            rates_used_.insert(double{line.tax});
            // A line that is exported only because its document was cancelled adds its rate, so
            // that the tax table covers it, but nothing to the section totals.
            if (line.operation_type != 1) continue;
            const LineAmounts amounts = AmountsOf(header, line);
            if (amounts.is_debit) {
                total_debit_ += std::fabs(amounts.net);
            } else {
                total_credit_ += std::fabs(amounts.net);
            }
        }
        // The client is stored after the replacement by its associate, since that is the code the
        // invoice will name.
        if (simple_version_ && header.client_code > 0) clients_.insert(SaftCustomerCode(header.client_code));
        if (simple_version_) {
            const String key = String::Format("#%d", header.process);
            const Table* fiscal = Lookup(FiscalDataRecord::kTableName);
            if (fiscal) {
                if (std::optional<FiscalDataRecord> record = fiscal->Get<FiscalDataRecord>({key}))
                    customers_[std::string(key.View())] = *record;
            }
        }
    }
    // The tax numbers of the day's till movements become customers.
    if (view.set.cashier) {
        const Table* fiscal = Lookup(FiscalDataRecord::kTableName);
        for (int i = 0; i < view.set.cashier->Count(); ++i) {
            const std::optional<CashMovement> movement = view.set.cashier->GetAt<CashMovement>(i);
            if (!movement || movement->doc_type == kTransferMovement) continue;
            const String number = Trimmed(movement->nif);
            // The first record found for a number stays. A number already loaded from the fiscal
            // table, or met on an earlier day, is not looked up again.
            if (number.IsEmpty() || customers_.contains(std::string(number.View()))) continue;
            std::optional<FiscalDataRecord> record =
                fiscal ? fiscal->Get<FiscalDataRecord>({number}) : std::nullopt;
            // A number unknown to the fiscal table still becomes a customer, with nothing but its
            // number. WriteCustomer then supplies the default name and address, and the invoice's
            // customer id has an entry to point to.
            if (!record) {
                record = FiscalDataRecord();
                SetFixedText(record->number, number.View());
            }
            customers_[std::string(number.View())] = *record;
        }
    }
    // WriteDayWorkDocuments tests the same two conditions. If they differed, the section would
    // open with a count that does not match its documents. When they fail, the count stays 0 and
    // the section is left out.
    if ((CountryFlags & kCertifiedDocuments) && mode_ >= SaftMode::V102) {
        if (view.set.IsLive()) counted_work_documents_[day];
        const std::map<int, std::vector<SubDetailRecord>> bill_lines = view.BillLines();
        for (const DocSignRecord& bill : view.Bills()) {
            ++working_count_;
            if (view.set.IsLive()) counted_work_documents_[day].insert(bill.number);
            auto found = bill_lines.find(bill.number);
            if (found == bill_lines.end()) continue;
            for (const SubDetailRecord& line : found->second) {
                double rate = 0;
                const LineAmounts amounts = BillAmounts(line, rate);
                rates_used_.insert(rate);
                if (amounts.is_debit) {
                    working_debit_ += std::fabs(amounts.net);
                } else {
                    working_credit_ += std::fabs(amounts.net);
                }
            }
        }
    }
}

void SaftExporter::WriteHeader() {
    static constexpr const char* kVersions[] = {"1.01_01", "1.02_01", "1.03_01", "1.04_01"};
    // The array is indexed by the layout, so its entries must keep the order of the SaftMode
    // values. The same text goes into the namespace, the schema location and the version element.
    const char* version = kVersions[static_cast<int>(mode_)];
    Out("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n");
    Out(String::Format("<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_%s\" "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                       "xsi:schemaLocation=\"urn:OECD:StandardAuditFile-Tax:PT_%s SAF-T-PT.XSD\" "
                       "xmlns:doc=\"urn:schemas-basda-org:schema-extensions:documentation\">\n",
                       version, version)
            .View());
    const CompanyIdentity company = LoadCompanyIdentity();
    const String tax_number = Trimmed(company.tax_number.View());
    Open("Header");
    Element("AuditFileVersion", version);
    Element("CompanyID", SaftTextElement(tax_number.View(), 50, kUnknown).View());
    Element("TaxRegistrationNumber", SaftTextElement(tax_number.View(), 9).View());
    Element("TaxAccountingBasis", "F");
    const String name = IsBlank(company.fiscal_name.View()) ? company.name : company.fiscal_name;
    Element("CompanyName", SaftTextElement(name.View(), 100, kUnknown).View());
    Open("CompanyAddress");
    Element("AddressDetail", SaftTextElement(company.address.View(), 100, kUnknown).View());
    Element("City", SaftTextElement(company.city.View(), 50, kUnknown).View());
    Element("PostalCode", FormatPostalCode(company.postal_code.View()).View());
    Element("Country", "PT");
    Close("CompanyAddress");
    const String start = FormatDateYmd(first_day_);
    Element("FiscalYear", start.Mid(0, 4).View());
    Element("StartDate", start.View());
    // For an empty period the end is raised to the start, so the header does not show an end
    // before its beginning.
    Element("EndDate", FormatDateYmd(std::max(first_day_, last_day_)).View());
    Element("CurrencyCode", "EUR");
    Element("DateCreated", FormatDateYmd(UnixToDay(NowLocalSeconds())).View());
    Element("TaxEntity", String::Format("Loja %d", GetStoreZone()).View());
    Element("ProductCompanyTaxID", SaftTextElement(ProducerTaxNumber().View(), 30).View());
    Element("SoftwareCertificateNumber",
            SaftTextElement(mode_ == SaftMode::V101 ? (SoftwareCertificateNumber() + "/AT").View()
                                                    : SoftwareCertificateNumber().View(),
                            20)
                .View());
    Element("ProductID", SaftTextElement(ProductId().View(), 255).View());
    Element("ProductVersion", String::Format("2018.0.0.%s", VersionString()).View());
    Close("Header");
}

void SaftExporter::WriteCustomer(const String& id, std::string_view tax_number, std::string_view name,
                                 std::string_view address, std::string_view city,
                                 std::string_view postal_code, std::string_view phone) {
    // The first customer written under an id wins and later ones are skipped, as the id must be
    // unique in the file. The set also tells InvoiceCustomerId later which ids it may use.
    if (!written_ids_.insert(std::string(id.View())).second) return;
    const CustomerTax tax = SplitTaxNumber(tax_number);
    Open("Customer");
    Element("CustomerID", SaftTextElement(id.View(), 30).View());
    Element("AccountID", kUnknown);
    Element("CustomerTaxID", SaftTextElement(tax.tax_id.View(), 30).View());
    Element("CompanyName", SaftTextElement(name, 100, kFinalConsumerName).View());
    Open("BillingAddress");
    Element("AddressDetail", SaftTextElement(address, 100, kUnknown).View());
    Element("City", SaftTextElement(city, 50, kUnknown).View());
    Element("PostalCode", SaftTextElement(postal_code, 20, kUnknown).View());
    Element("Country", tax.country.View());
    Close("BillingAddress");
    if (!IsBlank(phone)) Element("Telephone", SaftTextElement(phone, 20).View());
    Element("SelfBillingIndicator", "0");
    Close("Customer");
}

void SaftExporter::WriteCustomers() {
    for (const auto& [number, record] : customers_) {
        if (number.empty()) continue;
        const bool reference = number[0] == '#';
        const String id = SaftTaxNumberCustomerId(number);
        // A key with "#" names a document and is no tax number, so the customer gets the final
        // consumer's number while keeping the recorded name and address.
        WriteCustomer(id, reference ? std::string_view(kFinalConsumerTaxId) : std::string_view(number),
                      record.name, record.address, {}, {}, {});
    }
}

void SaftExporter::WriteClientCustomers() {
    const Table* clients = Lookup(ClientRecord::kTableName);
    if (!clients) return;
    for (int code : clients_) {
        const std::optional<ClientRecord> client = clients->GetByCode<ClientRecord>(code);
        // A client on a document may be gone from the table. Without an entry here, its invoices
        // fall back to the final consumer.
        if (!client) continue;
        WriteCustomer(String::Format("%d", client->code), client->tax_number, client->name, client->address,
                      client->city, client->postal_code, client->phone);
    }
}

void SaftExporter::WriteProducts() {
    const Table* products = Lookup(ProductRecord::kTableName);
    const Table* families = Lookup(FamilyRecord::kTableName);
    if (!products) return;
    for (int i = 0; i < products->Count(); ++i) {
        QuickScheduler();
        const std::optional<ProductRecord> product = products->GetAt<ProductRecord>(i);
        if (!product || product->product_type == kWithholdingProduct) continue;
        const char* type = product->product_type == 4                                 ? "S"
                           : product->product_type == 2 || product->product_type == 8 ? "O"
                                                                                      : "P";
        std::optional<FamilyRecord> family, parent;
        if (families) {
            family = families->GetByCode<FamilyRecord>(product->family_code);
            // The parent family is the code rounded down to a hundred: family 1234 belongs to
            // 1200. Both records are needed for the group text "parent/family"; if one is missing
            // the group is unknown.
            parent = families->GetByCode<FamilyRecord>(product->family_code / 100 * 100);
        }
        const String group = family && parent ? String::Format("%s/%s", Trimmed(parent->name).CStr(),
                                                               Trimmed(family->name).CStr())
                                              : String(kUnknown);
        String description = Trimmed(product->name);
        if (description.IsEmpty()) description = Trimmed(product->short_name);
        if (description.IsEmpty()) description = Trimmed(product->button_name);
        const String code = String::Format("%d", product->code);
        Open("Product");
        Element("ProductType", type);
        Element("ProductCode", code.View());
        Element("ProductGroup", SaftTextElement(group.View(), 50, kUnknown).View());
        Element("ProductDescription", SaftTextElement(description.View(), 60, kUnknown).View());
        Element("ProductNumberCode", SaftTextElement(product->bar_code, 60, code.View()).View());
        Close("Product");
    }
}

void SaftExporter::WriteTaxTable() {
    Open("TaxTable");
    // Without any rate in the period the table would be empty, so one standard entry is written.
    if (rates_used_.empty()) {
        Open("TaxTableEntry");
        Element("TaxType", "IVA");
        Element("TaxCountryRegion", tax_region_.View());
        Element("TaxCode", "NOR");
        Element("Description", "Normal");
        Element("TaxPercentage", "23");
        Close("TaxTableEntry");
    }
    for (double rate : rates_used_) {
        // The code comes from the same map that the document lines use, so a line's code and rate
        // match an entry of this table.
        const SaftTaxCode code = rate_map_.CodeOf(rate);
        Open("TaxTableEntry");
        Element("TaxType", "IVA");
        Element("TaxCountryRegion", tax_region_.View());
        Element("TaxCode", SaftTaxCodeText(code));
        Element("Description", SaftTaxCodeDescription(code));
        Number("TaxPercentage", rate);
        Close("TaxTableEntry");
    }
    Close("TaxTable");
}

void SaftExporter::WriteMasterFiles() {
    Open("MasterFiles");
    WriteCustomers();
    WriteClientCustomers();
    // The final consumer is written in either version, because invoices without a usable customer,
    // and all the bills, refer to this id.
    WriteCustomer(String(kFinalConsumerId), kFinalConsumerTaxId, kFinalConsumerName, {}, {}, {}, {});
    if (!simple_version_) WriteProducts();
    WriteTaxTable();
    Close("MasterFiles");
}

// The sources are tried in order: fiscal data stored for the document, a tax number typed at the
// till, the client, and last the final consumer. The first source that matches decides. If its id
// was not written to the master files, the result is the final consumer and no further source is
// tried, so the reference always has a target.
String SaftExporter::InvoiceCustomerId(const DocHeaderRecord& header) const {
    auto written = [&](String id) {
        return written_ids_.contains(std::string(id.View())) ? id : String(kFinalConsumerId);
    };
    const String key = String::Format("#%d", header.process);
    if (const Table* fiscal = Lookup(FiscalDataRecord::kTableName); fiscal && fiscal->Exists({key}))
        return written(String("ETN") + key);
    const int document_class = DocumentClass(header.doc_type);
    // A till movement refers to its document in one of two ways: by document number under the
    // plain class, or by process number under the class plus 100. For class 5, the keys tried are
    // (5, document number) and then (105, process).
    for (const auto& index :
         {std::pair{document_class, header.doc_number}, std::pair{document_class + 100, header.process}}) {
        auto found = document_tax_numbers_.find(index);
        if (found != document_tax_numbers_.end())
            return written(SaftTaxNumberCustomerId(found->second.View()));
    }
    if (header.client_code > 0) {
        const int code = SaftCustomerCode(header.client_code);
        const Table* clients = Lookup(ClientRecord::kTableName);
        if (clients && clients->FindByCode(code)) return written(String::Format("%d", code));
    }
    return String(kFinalConsumerId);
}

void SaftExporter::WriteExemption(int tax_code, double rate) {
    // Only a rate of 0 is exempt; the file refuses a reason on any other.
    if (std::fabs(rate) > kZero) return;
    const std::optional<TypedParamRecord> reason = FindTypedParam("MIVA", tax_code);
    // Without a record the reason is "Desconhecido" and the code "M99". The code element belongs
    // to the newest layout only and is cut to three characters.
    Element("TaxExemptionReason",
            SaftTextElement(reason ? std::string_view(reason->description) : std::string_view(), 60, kUnknown)
                .View());
    if (mode_ == SaftMode::V104)
        Element(
            "TaxExemptionCode",
            SaftTextElement(reason ? std::string_view(reason->text) : std::string_view(), 3, "M99").View());
}

void SaftExporter::WriteDayInvoices(DayNumber day) {
    QuickScheduler();
    DayView view(day, first_day_, last_day_);
    if (view.headers.empty()) return;
    // Both look-up maps hold one day at a time and are rebuilt before that day's invoices are
    // written. Numbers from another day must not remain, as they could match a document here.
    document_tax_numbers_.clear();
    if (view.set.cashier) {
        for (int i = 0; i < view.set.cashier->Count(); ++i) {
            const std::optional<CashMovement> movement = view.set.cashier->GetAt<CashMovement>(i);
            if (!movement || movement->doc_type == kTransferMovement || IsBlank(movement->nif)) continue;
            // If several movements name the same document, the last tax number in the table is
            // used.
            document_tax_numbers_[{movement->doc_type, movement->doc_number}] = Trimmed(movement->nif);
        }
    }
    order_references_.clear();
    if (const Table* orders = view.set.FindTable("files.data.subdocdetail"); orders && view.set.fdochash) {
        std::map<int, std::pair<String, String>> bills;
        // The id is formatted with the same arguments as in WriteWorkDocument, so an invoice
        // line's order reference equals the document number of the bill it came from. Bills are
        // looked up among the same day's records.
        for (const DocSignRecord& bill : view.Bills())
            bills[bill.number] = {FormatSaftDocumentId(bill, 0, false), Trimmed(bill.invoice_date)};
        for (int i = 0; i < orders->Count(); ++i) {
            const std::optional<SubDocDetailRecord> order = orders->GetAt<SubDocDetailRecord>(i);
            if (!order) continue;
            auto bill = bills.find(order->subnumber);
            // The key is the process and line of the sale. A sale line may gather several bills,
            // so the references are kept in a list, and bills not found are left out.
            if (bill != bills.end()) order_references_[{order->process, order->line}].push_back(bill->second);
        }
    }
    const auto counted = counted_invoices_.find(day);
    for (const DocHeaderRecord& header : view.headers) {
        // A live day can gain documents after the pre-pass. A sale that was not counted is
        // skipped, since count and totals are already in the file; the same holds for a whole day
        // that has become live since. Days that were not live when counted are written in full.
        if (counted != counted_invoices_.end() && !counted->second.contains(header.process)) continue;
        if (counted == counted_invoices_.end() && view.set.IsLive()) continue;
        WriteInvoice(header, view.ExportedLines(header), view.set);
        if (failed_) return;
    }
}

namespace {

// The date of the document's status: the time it was cancelled where that is stored, else its entry.
// The cancellation's day is the business day, so a minute that reads before the entry's fell after
// midnight. The till stores minutes only: a cancellation in the entry's own minute takes the entry's
// time, which it cannot precede.
String StatusDate(const DocHeaderRecord& header, const DayDocuments& set, const String& entry_date) {
    const std::optional<DayAndTime> cancelled = CancellationTime(header, set);
    if (!cancelled) return entry_date;
    constexpr size_t kMinute = 16;  // "YYYY-MM-DDTHH:MM"
    // Tries the business day and then the day after. An entry at 23:50:12 cancelled at 00:10 reads
    // as 00:10:00 on the first try, which is earlier than the entry, so the next day's 00:10:00 is
    // taken. Date and time are of fixed width with the largest unit first, so comparing the text
    // compares the time.
    for (const DayNumber day : {cancelled->day, cancelled->day + 1}) {
        const String text = String::Format("%sT%02d:%02d:00", FormatDateYmd(day).CStr(),
                                           cancelled->time.hours, cancelled->time.minutes);
        if (text.View().substr(0, kMinute) == entry_date.View().substr(0, kMinute)) return entry_date;
        if (text.View() >= entry_date.View()) return text;
    }
    return entry_date;
}

}  // namespace

void SaftExporter::WriteInvoice(const DocHeaderRecord& header, const std::vector<DocDetailRecord>& lines,
                                const DayDocuments& set) {
    const int type = header.doc_type;
    std::optional<DocSignRecord> record;
    if (set.fdochash)
        record = set.fdochash->Get<DocSignRecord>({int32_t(kSignSalesDocument), header.process});
    // A sale without a stored signature record gets one built from its header, so that the dates,
    // type and total read below have a source.
    if (!record) {
        DocSignSource source;
        source.header = &header;
        record = BuildDocSignRecord(source);
        SetDocSignNumber(*record, header.doc_number);
    }
    double tax_payable = 0, net_total = 0, withholding = 0;
    for (const DocDetailRecord& line : lines) {
        const LineAmounts a = AmountsOf(header, line);
        if (IsWithholding(line.product_code)) {
            // Withheld tax is summed with its absolute value and kept apart from tax and net, so
            // the document's own totals match the lines that are written.
            withholding += std::fabs(a.signed_value);
        } else {
            tax_payable += a.tax;
            net_total += a.net;
        }
    }
    const String invoice_date = Trimmed(record->invoice_date);
    const String entry_date = Trimmed(record->system_entry_date);
    const String source_id = String::Format("%d", header.closing_emp);
    const String hash = Trimmed(record->hash);

    Open("Invoice");
    Element("InvoiceNo", SaftTextElement(FormatSaftDocumentId(*record, type, true).View(), 60).View());
    if (mode_ == SaftMode::V104) Element("ATCUD", "0");
    Open("DocumentStatus");
    Element("InvoiceStatus", header.canceled ? "A" : "N");
    if (mode_ >= SaftMode::V102) {
        Element("InvoiceStatusDate", StatusDate(header, set, entry_date).View());
        Element("SourceID", source_id.View());
        Element("SourceBilling", IsManualType(type) ? "M" : "P");
    }
    Close("DocumentStatus");
    Element("Hash", hash.IsEmpty() ? "0" : hash.View());
    String control = String::Format("%d", record->key_version);
    // For these types the control also names the paper document: the key version, a dash, the
    // series prefix or else the type's code, a space and the paper's number.
    if (IsManualType(type)) {
        const std::optional<String> prefix = DocumentSeriesPrefix(type);
        control = String::Format("%d-%s %s", record->key_version,
                                 prefix ? prefix->CStr() : DocumentCodeOfType(type),
                                 ManualDocumentText(*record).CStr());
    }
    Element("HashControl", SaftTextElement(control.View(), 70).View());
    Element("InvoiceDate", invoice_date.View());
    Element("InvoiceType", Trimmed(record->invoice_type).View());
    if (mode_ >= SaftMode::V103) {
        Open("SpecialRegimes");
        Element("SelfBillingIndicator", "0");
        Element("CashVATSchemeIndicator", "0");
        Element("ThirdPartiesBillingIndicator", "0");
        Close("SpecialRegimes");
    } else {
        Element("SelfBillingIndicator", "0");
    }
    if (mode_ >= SaftMode::V102) Element("SourceID", source_id.View());
    if (!activity_code_.IsEmpty()) Element("EACCode", SaftTextElement(activity_code_.View(), 5).View());
    Element("SystemEntryDate", entry_date.View());
    Element("CustomerID", InvoiceCustomerId(header).View());

    int line_number = 0;
    for (const DocDetailRecord& line : lines) {
        if (IsWithholding(line.product_code)) continue;
        const LineAmounts a = AmountsOf(header, line);
        const std::optional<ProductRecord> product = FindProduct(line.product_code);
        const double quantity = std::fabs(line.qnt);
        // Net price for one unit, without tax and always positive, to six decimals: a net of 10.00
        // for 3 units gives 3.333333. A quantity of zero cannot be divided by, so the price is
        // then 1.
        const double unit_price = quantity < kZero ? 1 : std::round(std::fabs(a.net / line.qnt) * 1e6) / 1e6;
        String name = product ? Trimmed(product->name) : String();
        if (name.IsEmpty()) name = Trimmed(line.description);
        Open("Line");
        // The number is raised after withholding lines are passed over, so the written lines count
        // 1, 2, 3 without gaps.
        Element("LineNumber", String::Format("%d", ++line_number).View());
        if (auto orders = order_references_.find({header.process, line.seq_number});
            orders != order_references_.end()) {
            for (const auto& [id, date] : orders->second) {
                Open("OrderReferences");
                Element("OriginatingON", SaftTextElement(id.View(), 60).View());
                if (!date.IsEmpty()) Element("OrderDate", date.View());
                Close("OrderReferences");
            }
        }
        Element("ProductCode", String::Format("%d", line.product_code).View());
        Element("ProductDescription",
                SaftTextElement(product ? name.View() : kUnknown, 200, kUnknown).View());
        Number("Quantity", quantity);
        Element("UnitOfMeasure",
                SaftTextElement(product ? std::string_view(product->unit) : "", 20, "Un").View());
        Number("UnitPrice", unit_price);
        Element("TaxPointDate", invoice_date.View());
        // A negated document names what it corrects, provided a number is known. A reference
        // number takes precedence over the number of a paper original. The oldest layout wraps the
        // reference in an extra element.
        if (IsNegatedDocumentType(type) && (record->original_number > 0 || record->reference_number > 0)) {
            const String reference =
                record->reference_number > 0 ? ReferenceDocumentText(*record) : ManualDocumentText(*record);
            Open("References");
            if (mode_ == SaftMode::V101) Open("CreditNote");
            Element("Reference", SaftTextElement(reference.View(), 60, kUnknown).View());
            if (mode_ == SaftMode::V101) Close("CreditNote");
            Close("References");
        }
        Element("Description", SaftTextElement(product ? name.View() : kUnknown, 200, kUnknown).View());
        Number(a.is_debit ? "DebitAmount" : "CreditAmount", std::fabs(a.net));
        Open("Tax");
        Element("TaxType", "IVA");
        Element("TaxCountryRegion", tax_region_.View());
        Element("TaxCode", SaftTaxCodeText(rate_map_.CodeOf(line.tax)));
        Number("TaxPercentage", line.tax);
        Close("Tax");
        // The direct sale's tax code is used if the article has one, otherwise its usual code. It
        // selects only the exemption reason; the rate is the one stored in the line.
        const int tax_code =
            product ? (product->direct_tax > 0 ? product->direct_tax : product->table_tax) : 0;
        WriteExemption(tax_code, line.tax);
        // The two reductions are amounts per unit, each multiplied and rounded on its own. The tax
        // is then taken out: 2 units with 1.23 off at 23% give 2.46 / 1.23 = 2.00.
        const double discount = RoundMoney(line.qnt * line.discount) + RoundMoney(line.qnt * line.offer);
        if (std::fabs(discount) > kZero) {
            const double rate = line.tax / 100;
            Number("SettlementAmount", std::round(std::fabs(discount / (1 + rate)) * 1e6) / 1e6);
        }
        Close("Line");
    }
    Open("DocumentTotals");
    // Tax was rounded line by line, and the sums are rounded once more to clear the remains of
    // floating-point addition. The gross total is taken from the signature record and not computed
    // from these.
    Number("TaxPayable", RoundMoney(tax_payable));
    Number("NetTotal", RoundMoney(net_total));
    Element("GrossTotal", Trimmed(record->gross_total).View());
    if (mode_ >= SaftMode::V102 && withholding > kZero) {
        Open("WithholdingTax");
        Element("WithholdingTaxType", "IRS");
        Element("WithholdingTaxAmount", FormatAmount(withholding).View());
        Close("WithholdingTax");
    }
    Close("DocumentTotals");
    Close("Invoice");
}

void SaftExporter::WriteDayWorkDocuments(DayNumber day) {
    if (!(CountryFlags & kCertifiedDocuments) || mode_ < SaftMode::V102) return;
    QuickScheduler();
    DayView view(day, first_day_, last_day_);
    const auto counted = counted_work_documents_.find(day);
    const std::map<int, std::vector<SubDetailRecord>> bill_lines = view.BillLines();
    for (const DocSignRecord& bill : view.Bills()) {
        // The same rule as for sales: on a live day, bills that came after the pre-pass stay out,
        // so the section agrees with its count and totals.
        if (counted != counted_work_documents_.end() && !counted->second.contains(bill.number)) continue;
        if (counted == counted_work_documents_.end() && view.set.IsLive()) continue;
        auto found = bill_lines.find(bill.number);
        // A bill without lines was counted by the pre-pass, so it is written too, with an empty
        // list.
        WriteWorkDocument(bill, found == bill_lines.end() ? std::vector<SubDetailRecord>() : found->second);
        if (failed_) return;
    }
}

void SaftExporter::WriteWorkDocument(const DocSignRecord& record, const std::vector<SubDetailRecord>& lines) {
    const String work_date = Trimmed(record.invoice_date);
    const String entry_date = Trimmed(record.system_entry_date);
    const String hash = Trimmed(record.hash);
    double tax_payable = 0, net_total = 0;
    for (const SubDetailRecord& line : lines) {
        double rate = 0;
        // BillAmounts is called here and in the pre-pass, so document totals and section totals
        // rest on the same rate and rounding.
        const LineAmounts a = BillAmounts(line, rate);
        tax_payable += a.tax;
        net_total += a.net;
    }
    Open("WorkDocument");
    Element("DocumentNumber", SaftTextElement(FormatSaftDocumentId(record, 0, false).View(), 60).View());
    if (mode_ == SaftMode::V104) Element("ATCUD", "0");
    Open("DocumentStatus");
    Element("WorkStatus", "N");
    Element("WorkStatusDate", entry_date.View());
    Element("SourceID", kUnknown);
    if (mode_ >= SaftMode::V103) Element("SourceBilling", "P");
    Close("DocumentStatus");
    Element("Hash", hash.IsEmpty() ? "0" : hash.View());
    Element("HashControl", String::Format("%d", record.key_version).View());
    Element("WorkDate", work_date.View());
    const std::optional<DayNumber> date = SignRecordDate(work_date.View());
    // The newer type needs both the newest layout and a bill dated after the cut-off day. An old
    // bill exported now, or one whose date cannot be read, keeps "DC".
    Element("WorkType", mode_ == SaftMode::V104 && date && *date > DateToDay(2017, 6, 30) ? "CM" : "DC");
    Element("SourceID", kUnknown);
    if (!activity_code_.IsEmpty()) Element("EACCode", SaftTextElement(activity_code_.View(), 5).View());
    Element("SystemEntryDate", entry_date.View());
    Element("CustomerID", kFinalConsumerId);
    int line_number = 0;
    for (const SubDetailRecord& line : lines) {
        double rate = 0;
        const LineAmounts a = BillAmounts(line, rate);
        const std::optional<ProductRecord> product = FindProduct(line.product_code);
        const double quantity = std::fabs(line.qnt);
        const double unit_price = quantity < kZero ? 1 : std::round(std::fabs(a.net / line.qnt) * 1e6) / 1e6;
        const String name = product ? Trimmed(product->name) : String(kUnknown);
        Open("Line");
        Element("LineNumber", String::Format("%d", ++line_number).View());
        Element("ProductCode", String::Format("%d", line.product_code).View());
        Element("ProductDescription", SaftTextElement(name.View(), 200, kUnknown).View());
        Number("Quantity", quantity);
        Element("UnitOfMeasure",
                SaftTextElement(product ? std::string_view(product->unit) : "", 20, "Un").View());
        Number("UnitPrice", unit_price);
        Element("TaxPointDate", work_date.View());
        Element("Description", SaftTextElement(name.View(), 200, kUnknown).View());
        Number(a.is_debit ? "DebitAmount" : "CreditAmount", std::fabs(a.net));
        Open("Tax");
        Element("TaxType", "IVA");
        Element("TaxCountryRegion", tax_region_.View());
        Element("TaxCode", SaftTaxCodeText(rate_map_.CodeOf(rate)));
        Number("TaxPercentage", rate);
        Close("Tax");
        // The exemption uses the article's usual tax code, the one from which BillAmounts derived
        // the rate.
        WriteExemption(product ? product->table_tax : 0, rate);
        Close("Line");
    }
    Open("DocumentTotals");
    Number("TaxPayable", RoundMoney(tax_payable));
    Number("NetTotal", RoundMoney(net_total));
    // The signed total, as the signature covers it.
    const String gross = Trimmed(record.gross_total);
    if (gross.IsEmpty()) {
        // Reached when the record holds no total; the sum of the lines then stands in for it.
        Number("GrossTotal", RoundMoney(tax_payable + net_total));
    } else {
        Element("GrossTotal", gross.View());
    }
    Close("DocumentTotals");
    Close("WorkDocument");
}
