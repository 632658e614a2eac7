#pragma once
// The signature chain of sales documents. Every document of a type other than 0 gets one
// DocSignRecord (table fdochash); under kCertifiedDocuments or kChainWithLinesDigest its `hash`
// is an RSA signature over a text that joins the document's date, entry time, identifier and gross
// total with the signature of the previous document of the same series (and, under
// kChainWithLinesDigest, with the keyed digest of its lines), so that each series forms a chain.
//
// The master's counter service numbers and signs a record (SignDocSignRecord) when it hands out
// the document's number; registration builds the record first (BuildDocSignRecord).
#include <optional>
#include <string_view>

#include "data/catalogue/document_records.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

class Table;

inline constexpr int kSignatureLength = 172;

// fdochash `doc_type`: a sales document (number = its fdocheader process) or a signed bill
// (number = its subdetail number).
enum DocSignKind : int32_t {
    kSignSalesDocument = 1,
    kSignBill = 2,
};

// "FT", "TD", "NC", "FS", "VD", or "DC" for type 0.
[[nodiscard]] const char* DocumentCodeOfType(int type);
// Manual (10, 22) and recovered (19, 20) documents, which are identified by their paper reference.
[[nodiscard]] bool IsManualOrRecoveredType(int type);

// What registration knows of a document beyond its header and lines.
struct DocSignSource {
    const DocHeaderRecord* header = nullptr;
    // The document's lines, laid out as fdocdetail.
    const Table* lines = nullptr;
    // Seconds of the closing minute.
    int seconds = 0;
    // The calendar day of the closing minute; 0 takes today's from the clock.
    DayNumber entry_day = 0;
    // Series; empty gives the default series.
    std::string_view series = {};
    // "series/number" of the document that a refund or credit note refers to, or empty.
    std::string_view reference = {};
    // "series/number" and "yyyy-mm-dd" of the original document (credit notes, manual and
    // recovered documents), or empty.
    std::string_view original = {};
    std::string_view original_date = {};
};

// The value of a line: quantity times unit price, less discount and offer, each rounded.
[[nodiscard]] double DetailNetValue(const DocDetailRecord& line);
// True when the line's article is a withholding-tax line (product type 7), which neither the gross
// total nor the lines digest counts.
[[nodiscard]] bool IsWithholdingLine(const DocDetailRecord& line);

// The record of a document, numbered later: dates from today (or the original's date), the code,
// series, gross total and references. `doc_fingerprint` and `hash` stay empty.
[[nodiscard]] DocSignRecord BuildDocSignRecord(const DocSignSource& source);
// `invoice_number` := "%d".
void SetDocSignNumber(DocSignRecord& record, int number);

// The document's identifier: "FT A01/123"; a manual or recovered document with manual set is
// identified by its paper reference, "FTM A/12" ('M' for type 10, else 'D'), taken from
// manual_series/manual_number, or from original_series/original_number while manual_number is 0.
[[nodiscard]] String FormatSaftDocumentId(const DocSignRecord& record, int header_type, bool manual);

// The document's lines (fdocdetail records) as their table-file lines in key order, withholding
// lines left out, in UTF-8.
[[nodiscard]] String DocumentLinesText(const Table& details);
// Base64 of the HMAC-SHA-1 of the lines text under the integrity key (28 characters); empty
// without kChainWithLinesDigest.
[[nodiscard]] String DocumentLinesDigest(const Table& details);

// The previous hash that a series' stored signature gives: the signature when it has exactly
// kSignatureLength characters (a new series stores "none"), else empty.
[[nodiscard]] String ChainPreviousHash(std::string_view stored_signature);
// The text that is signed: date;entry time;identifier;gross total;previous hash, and under
// kChainWithLinesDigest ";" and the lines digest. Manual and recovered types are identified by
// their paper reference.
[[nodiscard]] String DocSignText(const DocSignRecord& record, int header_type,
                                 std::string_view previous_hash);

// Numbers the record and signs it, chained to the series' stored signature; the signature
// becomes the record's hash and is returned, for the counter to store. nullopt when there is no
// usable signing key: the document must then not be registered.
[[nodiscard]] std::optional<String> SignDocSignRecord(DocSignRecord& record, int number, int header_type,
                                                      std::string_view stored_signature);

// True when the record is valid: always without kChainWithLinesDigest; else its lines digest must
// equal the details' digest and, unless first_in_series (no predecessor to chain to), its hash
// must verify over its text with previous_hash.
[[nodiscard]] bool VerifyDocSignRecord(const DocSignRecord& record, int header_type,
                                       std::string_view previous_hash, const Table& details,
                                       bool first_in_series = false);

// A reference text split at its last '/': the series before it, and the number after it with its
// leading zeros kept apart. nullopt without a '/'.
struct SeriesNumber {
    String series;
    int number = 0;
    String leading_zeros;
};
[[nodiscard]] std::optional<SeriesNumber> ParseSeriesNumber(std::string_view text);

// The day of a "yyyy-mm-dd" text; nullopt when it does not hold three numbers.
[[nodiscard]] std::optional<DayNumber> SignRecordDate(std::string_view text);
// The record's series without the 'M' or 'D' of manual and recovered documents.
[[nodiscard]] String SeriesOfSignRecord(const DocSignRecord& record);
