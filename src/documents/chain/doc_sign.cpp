/*
 * Builds, numbers, signs and checks the signature record of a document. BuildDocSignRecord fills
 * the record from the header, the lines and the references, and SignDocSignRecord later gives it
 * its number and its hash. Signing and checking both take their text from DocSignText, so a change
 * to that format makes stored signatures fail. The lines digest has to be in `doc_fingerprint`
 * before signing, because the text reads it from the record and does not compute it.
 */
#include "documents/chain/doc_sign.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/catalogue/product_records.h"
#include "data/files/line_format.h"
#include "data/params/doc_series.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/templates/integrity_key.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/crypto/hmac.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/clocks.h"

namespace {

// The fdocdetail fields that the lines digest covers, in this order.
constexpr const char* kDigestFields =
    "process,seq_number,operation_type,abs_number,product_code,request_code,description,qnt,base_price,"
    "discount,offer,tax,operation_time,employee_code,relation_time,relation_seq_number,source,promotion,"
    "warehouse_code";

constexpr int kWithholdingProductType = 7;

// The view ends at the first zero byte or at the end of the array, so a field filled to its last
// byte is not read past. It points into the record and must not outlive it.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// These are the types that DocumentCodeOfType maps to "TD" and "NC"; a type added to one list
// belongs in the other too, or its references stay unfilled.
bool IsRefundOrCreditType(int type) {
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

// The sign follows the document code, not a list of its own, so a new type mapped to "NC" is
// negated without a change here.
bool NegatesTotal(int type) {
    return std::strcmp(DocumentCodeOfType(type), "TD") == 0 ||
           std::strcmp(DocumentCodeOfType(type), "NC") == 0;
}

bool IsWithholdingProduct(int product_code) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    // Without the products table, or for an unknown product, the line counts as an ordinary one
    // and stays in both the total and the digest.
    if (!products) return false;
    const std::optional<ProductRecord> product = products->GetByCode<ProductRecord>(product_code);
    return product && product->product_type == kWithholdingProductType;
}

double LinesTotal(const Table& lines) {
    double total = 0;
    // Line items begin with the fdocdetail record; a table of anything shorter holds no lines.
    if (lines.RecordSize() < static_cast<int>(sizeof(DocDetailRecord))) return total;
    for (const RecordRef& ref : lines.Records()) {
        // The copy is dereferenced without a test; the record size check above is the condition it
        // relies on.
        const std::optional<DocDetailRecord> line = Table::CopyAs<DocDetailRecord>(ref.Bytes());
        if (!IsWithholdingLine(*line)) total += DetailNetValue(*line);
    }
    return total;
}

// A text without '/' leaves both outputs as they were. "A/0012" gives series "A" and number 12;
// the leading zeros are dropped here.
void PutSeriesNumber(std::string_view text, char (&series)[21], int32_t& number) {
    if (const std::optional<SeriesNumber> parsed = ParseSeriesNumber(text)) {
        SetFixedText(series, parsed->series.View());
        number = parsed->number;
    }
}

// The day's date as the record writes it, from the program clock.
String TodayYmd() { return FormatDateYmd(UnixToDay(NowLocalSeconds())); }

}  // namespace

const char* DocumentCodeOfType(int type) {
    switch (type) {
        case 0:
            return "DC";
        case 2:
        case 5:
        case 10:
        case 11:
        case 14:
        case 19:
            return "FT";
        case 9:
            return "TD";
        case 17:
        case 18:
        case 20:
        case 22:
        case 23:
        case 24:
            return "NC";
        case 12:
        case 13:
        case 15:
        case 16:
            return "FS";
        default:
            return "VD";
    }
}

bool IsManualOrRecoveredType(int type) { return type == 10 || type == 19 || type == 20 || type == 22; }

// Each product is rounded before the subtraction, which can differ from rounding once at the end.
// With rounding to cents, quantity 0.3, price 1.12 and discount 0.11 give 0.34 - 0.03 = 0.31,
// while the unrounded 0.303 would give 0.30.
double DetailNetValue(const DocDetailRecord& line) {
    const double discount = RoundMoney(line.qnt * line.discount) + RoundMoney(line.qnt * line.offer);
    return RoundMoney(line.qnt * line.base_price) - discount;
}

bool IsWithholdingLine(const DocDetailRecord& line) { return IsWithholdingProduct(line.product_code); }

// `source.header` must not be null. `source.lines` may be, and the total is then zero.
DocSignRecord BuildDocSignRecord(const DocSignSource& source) {
    DocSignRecord record;
    const DocHeaderRecord& header = *source.header;
    const int type = header.doc_type;
    double total = source.lines ? LinesTotal(*source.lines) : 0.0;

    record.doc_type = type == 0 ? kSignBill : kSignSalesDocument;
    SetFixedText(record.invoice_type, DocumentCodeOfType(type));
    // A sum that is zero but for rounding must not be signed as "-0.00", whatever the type.
    if (std::fabs(total) <= 1e-6) total = 0.0;
    // Lines that sum to -12.50 on an "NC" document are signed as "12.50". Negating a zero total
    // gives -0.0, and adding 0.0 turns that back into plain zero, which keeps the minus sign out
    // of the formatted text.
    if (type != 0 && NegatesTotal(type)) total = -total + 0.0;

    const String today = source.entry_day != 0 ? FormatDateYmd(source.entry_day) : TodayYmd();
    String original_date(source.original_date);
    original_date.Trim();
    // The original's date is used only together with the original's number; a date alone is
    // ignored and the document is dated today.
    if (!source.original.empty() && !original_date.IsEmpty()) {
        SetFixedText(record.invoice_date, original_date.View());
        SetFixedText(record.original_date, original_date.View());
    } else {
        SetFixedText(record.invoice_date, today.View());
    }
    // The entry time keeps today's date even when the invoice date is the original's. Only the
    // first five characters of the closing hour are used: "14:35" with 7 seconds ends the text in
    // "T14:35:07".
    const String entry = String::Format("%sT%.5s:%02d", today.CStr(), header.closing_hour, source.seconds);
    SetFixedText(record.system_entry_date, entry.View());
    record.doc_date = CurrentBusinessDay();

    String series;
    // The letter keeps manual and recovered documents apart within a series: "A01" becomes "MA01"
    // for types 10 and 22, "DA01" for 19 and 20. SeriesOfSignRecord takes it off again.
    if (type == 19 || type == 20) series.AppendChar('D');
    if (type == 10 || type == 22) series.AppendChar('M');
    series.Append(source.series.empty() ? DefaultDocSeries() : String(source.series));
    SetFixedText(record.invoice_series, series.View());

    SetDocSignNumber(record, header.doc_number);
    const String gross = String::Format("%0.2f", total);
    SetFixedText(record.gross_total, gross.View());
    record.key_version = 1;

    if (IsRefundOrCreditType(type)) {
        if (const std::optional<SeriesNumber> reference = ParseSeriesNumber(source.reference)) {
            SetFixedText(record.reference_series, reference->series.View());
            record.reference_number = reference->number;
            // The number is stored as an integer, so the zeros in front of it are kept here:
            // reference "A/0012" gives series "A", number 12 and "00" in `manual_series`.
            SetFixedText(record.manual_series, reference->leading_zeros.View());
        }
        PutSeriesNumber(source.original, record.original_series, record.original_number);
    } else if (type == 10 || type == 19) {
        // These types are identified by their paper reference, which FormatSaftDocumentId can read
        // from the original fields; the reference stands in when no original was given.
        PutSeriesNumber(source.original.empty() ? source.reference : source.original, record.original_series,
                        record.original_number);
    }
    return record;
}

void SetDocSignNumber(DocSignRecord& record, int number) {
    const String text = String::Format("%d", number);
    SetFixedText(record.invoice_number, text.View());
}

// For a type 19 document with code "FT", original series "A", original number 12 and no manual
// number, the result is "FTD A/12". Types that are neither manual nor recovered ignore `manual`
// and use the record's own series and number.
String FormatSaftDocumentId(const DocSignRecord& record, int header_type, bool manual) {
    if (manual && IsManualOrRecoveredType(header_type)) {
        const bool by_manual = record.manual_number != 0;
        const std::string_view series =
            by_manual ? FieldText(record.manual_series) : FieldText(record.original_series);
        const int number = by_manual ? record.manual_number : record.original_number;
        return String::Format("%s%c %.*s/%d", FieldText(record.invoice_type).data(),
                              header_type == 10 ? 'M' : 'D', static_cast<int>(series.size()), series.data(),
                              number);
    }
    return String::Format("%s %s/%s", record.invoice_type, record.invoice_series, record.invoice_number);
}

String DocumentLinesText(const Table& details) {
    // The projection supplies only the field list for the line format; the bytes formatted below
    // come from `details`.
    const Table projected = details.Select(kDigestFields);
    const TableDef& definition = details.Definition();
    // These pointers refer to the records of `details`, which must stay unchanged until the lines
    // are written.
    std::vector<const uint8_t*> records;
    records.reserve(details.Count());
    for (const RecordRef& ref : details.Records()) {
        if (!IsWithholdingProduct(details.GetIntByName(ref.Bytes(), "product_code")))
            records.push_back(ref.Bytes());
    }
    // The digest depends on line order, so lines are sorted by the table's key and not left in
    // storage order. The stable sort keeps lines with equal keys in their table order.
    std::stable_sort(records.begin(), records.end(), [&definition](const uint8_t* a, const uint8_t* b) {
        return definition.CompareKeys(a, b) < 0;
    });
    const LineFormat format(projected.Definition());
    String text;
    for (const uint8_t* record : records) format.AppendLine(record, text);
    return text.ConvertCodePage(kProgramCodePage, "utf8");
}

String DocumentLinesDigest(const Table& details) {
    if (!(CountryFlags & kChainWithLinesDigest)) return String();
    const DigestBytes<20> code = HmacSha1(DocumentLinesText(details).View(), TemplateIntegrityKey().View());
    // The code is raw binary and may contain zero bytes, so it is passed with its length and not
    // as a terminated string.
    return String(std::string_view(reinterpret_cast<const char*>(code.data()), code.size())).Base64Encode();
}

// Any other length starts a new chain, including the "none" that a counter without a signature
// stores.
String ChainPreviousHash(std::string_view stored_signature) {
    return stored_signature.size() == kSignatureLength ? String(stored_signature) : String();
}

// With an empty previous hash the separator after the gross total stays, as in "...;12.50;", so
// the fields keep their positions.
String DocSignText(const DocSignRecord& record, int header_type, std::string_view previous_hash) {
    const String id = FormatSaftDocumentId(record, header_type, IsManualOrRecoveredType(header_type));
    String text =
        String::Format("%s;%s;%s;%s;%.*s", record.invoice_date, record.system_entry_date, id.CStr(),
                       record.gross_total, static_cast<int>(previous_hash.size()), previous_hash.data());
    if (CountryFlags & kChainWithLinesDigest) {
        text.AppendChar(';');
        text.Append(FieldText(record.doc_fingerprint));
    }
    return text;
}

std::optional<String> SignDocSignRecord(DocSignRecord& record, int number, int header_type,
                                        std::string_view stored_signature) {
    // The number comes first because the identifier inside the signed text is built from it. If
    // signing fails, the record keeps the new number but its hash is untouched.
    SetDocSignNumber(record, number);
    const String text = DocSignText(record, header_type, ChainPreviousHash(stored_signature).View());
    std::optional<String> signature = SignDocumentText(text.View());
    if (!signature) return std::nullopt;
    SetFixedText(record.hash, signature->View());
    return signature;
}

// The digest is compared first, also for the first document of a series, so the fingerprint used
// in the text below is known to match `details`. `previous_hash` goes into the text as given,
// without the length test that signing applies, so a caller must pass an empty text and not "none"
// when there is no previous signature.
bool VerifyDocSignRecord(const DocSignRecord& record, int header_type, std::string_view previous_hash,
                         const Table& details, bool first_in_series) {
    if (!(CountryFlags & kChainWithLinesDigest)) return true;
    if (DocumentLinesDigest(details).View() != FieldText(record.doc_fingerprint)) return false;
    if (first_in_series) return true;
    const String text = DocSignText(record, header_type, previous_hash);
    return VerifyDocumentSignature(text.View(), FieldText(record.hash));
}

// The zero count stops before the last character, so "A/000" gives zeros "00" and number 0, and
// "A01/007" gives series "A01", zeros "00" and number 7. With nothing after the slash, the zeros
// are empty and the number is 0.
std::optional<SeriesNumber> ParseSeriesNumber(std::string_view text) {
    const size_t slash = text.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    SeriesNumber result;
    result.series = String(text.substr(0, slash));
    std::string_view digits = text.substr(slash + 1);
    size_t zeros = 0;
    while (zeros + 1 < digits.size() && digits[zeros] == '0') ++zeros;
    result.leading_zeros = String(digits.substr(0, zeros));
    result.number = std::atoi(String(digits).CStr());
    return result;
}

// Digits need not be padded, and text after the day is ignored. The ranges of month and day are
// not tested here.
std::optional<DayNumber> SignRecordDate(std::string_view text) {
    int year = 0, month = 0, day = 0;
    if (std::sscanf(String(text).CStr(), "%d-%d-%d", &year, &month, &day) != 3) return std::nullopt;
    return DateToDay(year, month, day);
}

String SeriesOfSignRecord(const DocSignRecord& record) {
    std::string_view series = FieldText(record.invoice_series);
    // At most one letter is removed: "MA01" gives "A01".
    if (!series.empty() && (series[0] == 'M' || series[0] == 'D')) series.remove_prefix(1);
    return String(series);
}
