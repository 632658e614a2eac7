#pragma once
// FiscalDocument: a sales document as a fiscal printer needs it, decoded once from the request
// that the registration sends (device message 4): the header's client and payment fields, the
// priced items with their products and tax identifiers, the stored payments and the text lines of
// the document's print job. Every model builds its commands from it; none reads the request bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/protocol/wire.h"
#include "foundation/time/calendar.h"

// One item of the document: a line's main item or one of its components, in print order.
struct FiscalItem {
    int product_code = 0;
    int request_code = 0;
    std::string description;  // the item's own description (13 characters)
    double quantity = 0;
    double base_price = 0;
    double discount = 0;  // per unit
    double offer = 0;     // per unit
    double discount_amount = 0;
    int process = 0;

    // From the product record; product_found false when it is missing.
    bool product_found = false;
    std::string product_name;
    std::string unit;
    int order_code = 0;
    // From the sale's table: the tax code of the product at the sale's local, and the printer's
    // identifier of that rate (the description of its "TIVA" record); tax_code is empty when the
    // table or the product is unknown, tiva_found false when the rate has no record.
    std::optional<int> tax_code;
    bool tiva_found = false;
    std::string tiva_description;

    bool IsPriced() const;
    // (discount + offer) / base price x 100, 0 for an unpriced item.
    double DiscountRate() const;
    // The first two characters of the rate's description, or fallback without a rate record.
    std::string TaxIdentifier(std::string_view fallback) const;
    // (price x quantity - discount - offer) x 100, rounded to whole cents.
    int64_t ValueCents() const;
};

struct FiscalPayment {
    int method = 0;  // as stored; models send 0 as 9
    double value = 0;
};

struct FiscalDocument {
    int table = 0;
    int client_number = 0;
    std::string client_name;
    std::string client_tax_number;
    std::string client_address;
    std::string client_address2;
    int payment_mode = 0;  // 1: paid by one tender of `tendered`
    double tendered = 0;
    int local_code = 0;
    bool table_exists = false;  // the request names a table of this site
    double net_total = 0;       // the lines' net total
    std::vector<FiscalItem> items;
    std::vector<FiscalPayment> payments;  // sequence 0 upward
    std::vector<std::string> text_lines;  // the print job's printed lines

    bool HasClient() const { return client_number != 0 && client_number != 999999; }
    // The rate shared by every priced item (within 0.0099), or nullopt when the rates differ or no
    // item is priced.
    std::optional<double> UniformDiscountRate() const;
    // The process whose payments the document carries: that of the first priced item, else of the
    // first item, else 0.
    int PaymentProcess() const;
};

// The message code of a fiscal document request and the fixed offsets of its header.
inline constexpr uint8_t kFiscalDocumentCode = 4;
inline constexpr uint8_t kFiscalDayCloseCode = 5;
inline constexpr uint8_t kFiscalReadingCode = 2;
inline constexpr int kFiscalLinesAt = 966;

// Decodes a request: header fields, lines and job. nullopt for a message shorter than its header
// or whose lines or job do not read. The products, tax identifiers and payments are looked up in
// the site's tables at once.
std::optional<FiscalDocument> DecodeFiscalRequest(std::span<const uint8_t> message);
// The items and lookups only (tests build documents from lines without a request).
class OrderLineList;
void FillFiscalItems(FiscalDocument& document, const OrderLineList& lines);
void FillFiscalPayments(FiscalDocument& document);

// Money x 100, quantities x 1000 and rates x 100, rounded half away from zero.
int64_t Hundredths(double value);
int64_t Thousandths(double value);
// RoundMoney(value x 100), then truncated: the price in hundredths of the models that ask for it.
int64_t TruncatedHundredths(double value);
// The bytes that separate fields in one protocol or another; no printed text carries them.
inline constexpr std::string_view kFieldSeparators = "\"|;";
// The text with every byte below 0x20, 0xFF and every byte of separators replaced by a blank, so
// that a name can never change a command's framing.
std::string PlainField(std::string_view text, std::string_view separators = kFieldSeparators);
// The text in 7-bit characters (accents dropped) with the same replacement.
std::string AsciiField(std::string_view text, std::string_view separators = kFieldSeparators);
// printf into a std::string, in the "C" locale's number format.
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "ddmmyyhhmmss": the day (year within the century) and the program clock's time of day.
std::string DayAndClock(DayNumber day);
// The number without trailing zeros ("1.5", "3").
std::string CompactNumber(double value);
