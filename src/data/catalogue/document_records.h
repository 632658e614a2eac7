/*
 * Turns a field list per table into a record type. A row `F(...)` gives column name, type letter,
 * width, decimals, key role, relation and description; `ORVANTO_RECORD` receives the list with a
 * C++ type and a table name, while the document header is a struct written by hand that gets the
 * same list afterwards. `process` ties a header to its lines, payments and texts, whereas
 * signatures and signed bills are found by `number`. A list exists only until its `#undef`, so
 * whatever expands it must stand before that. Asserted sizes stop the build when a changed row
 * alters the length of a record whose layout is relied on.
 */
#pragma once
// Sales documents: headers, lines, payments, texts, signatures, archives and counters. Each table is declared
// once here; data-dictionary.md in docs/ is generated from these declarations.
#include "data/tables/record_declaration.h"

// fdocheader: One record per closed document; also the `header` of a `Mesa`. 88 bytes in memory, where the
// two hours lie side by side.
#define DOC_HEADER_RECORD_FIELDS(F)                                                                          \
    F(process, 'N', 9, 0, kKey, kNoRelation, "process number, from counter 0")                               \
    F(doc_date, 'D', 10, 0, kData, kNoRelation, "business day of the close")                                 \
    F(shift, 'N', 1, 0, kData, kNoRelation, "shift of the cashier that took the sale")                       \
    F(abs_number, 'N', 9, 0, kData, kNoRelation, "operation number of the close, from counter 2")            \
    F(opening_hour, 'C', 5, 0, kData, kNoRelation, "when the table was opened")                              \
    F(local, 'N', 2, 0, kData, Refers("local", "code"), "")                                                  \
    F(table_id, 'E', 4, 0, kData, kNoRelation, "table number, 1 to 99999")                                   \
    F(opening_emp, 'N', 6, 0, kData, Refers("employee", "code"), "who opened and holds the table")           \
    F(closing_hour, 'C', 5, 0, kData, kNoRelation, "when the document was closed")                           \
    F(closing_emp, 'N', 6, 0, kData, Refers("employee", "code"), "who closed it")                            \
    F(doc_type, 'E', 1, 0, kData, kNoRelation,                                                               \
      "0 no document, 1 cash sale, 2 invoice, 3 sale ticket, 4 employee consumption, 7 stock, 8 handled by " \
      "external software, 9 refund, 10 manual invoice, 11 invoice-receipt, 12 and 13 simple invoice, 17 "    \
      "and 18 credit note, 19 recovered invoice, 20 recovered credit note, 22 manual credit note; "          \
      "reprinted forms 5 (of 2), 6 (of 1), 14 (of 11), 15 (of 12), 16 (of 13), 23 (of 17), 24 (of 18). "     \
      "Types 9, 17, 18, 20, 22, 23, 24 store quantities and payments negated")                               \
    F(doc_number, 'N', 8, 0, kData, kNoRelation, "number within its kind and series")                        \
    F(total, 'M', 10, 2, kData, kNoRelation, "document total, tax included")                                 \
    F(persons, 'N', 3, 0, kData, kNoRelation, "number of guests")                                            \
    F(client_code, 'N', 6, 0, kData, Refers("client", "code"), "")                                           \
    F(atr1, 'N', 6, 0, kData, Refers("param", "code", "param_type", "ATR1"), "free attribute")               \
    F(atr2, 'N', 6, 0, kData, Refers("param", "code", "param_type", "ATR2"), "free attribute")               \
    F(atr3, 'N', 6, 0, kData, Refers("param", "code", "param_type", "ATR3"),                                 \
      "the current meal where meals are in use, else the table's card series")                               \
    F(atr4, 'N', 6, 0, kData, kNoRelation, "`id` of the table's card series, 0 without one")                 \
    F(canceled, 'L', 1, 0, kData, kNoRelation, "the document was cancelled")

// The stored layout departs from field order: the two hours lie side by side at 16 and 22.
#pragma pack(push, 4)
struct alignas(4) DocHeaderRecord {
    // The table name stands in the struct because the macro below the struct is given only the
    // type and the field list. The relations of the line, payment and text tables spell the same
    // name in `Refers("fdocheader", "process")`, so a rename has to reach them too.
    static constexpr const char* kTableName = "fdocheader";
    // The sole key field of the table. Lines, payments, coded texts and signed-bill links repeat
    // this number as the first part of their own keys, so changing it on a stored header would cut
    // all of them loose.
    int32_t process;
    // A `D` column is held as a 4-byte integer, not as text. It is the business day; the moment of
    // entry, with its date, is found in `system_entry_date` of the signature record.
    int32_t doc_date;
    // The list gives this column width 1, yet it takes 4 bytes here: the width describes the
    // column, not the space in memory.
    int32_t shift;
    // Drawn from another counter than `process`, so the two numbers of one document are unrelated.
    // The payments repeat this value, while a line carries the number of its own request or
    // cancellation.
    int32_t abs_number;
    // Five characters and a terminating zero: "09:30" fills the first five bytes, and the sixth
    // must stay 0 for the text to end before `closing_hour` begins.
    char opening_hour[6];
    // Placed ahead of its turn in the field list. Two 6-byte arrays fill bytes 16 to 27 exactly,
    // so the next integer starts at 28 without padding. In list order each hour would be followed
    // by 2 bytes of padding and the record would grow from 88 to 92 bytes.
    char closing_hour[6];
    int32_t local;
    // The list gives this `E` column width 4 although table numbers run to 99999, so the width of
    // an `E` column must not be read as a count of decimal digits.
    int32_t table_id;
    // This employee holds the table and may be another than the one in `closing_emp`, so reports
    // by seller and by cashier read different fields.
    int32_t opening_emp;
    int32_t closing_emp;
    // After the constructor this is 0, no document, until a type is set. Sums over lines or
    // payments depend on it: a credit note of type 17 for 2 units has a line quantity of -2, so
    // adding sales and credit notes already nets them, and subtracting the credit note again would
    // count it twice.
    int32_t doc_type;
    // Repeats between kinds and between series, so it does not identify a document by itself; use
    // `process` for that. The series as printed text is in the signature record, not here.
    int32_t doc_number;
    // Lies at offset 52, which is no multiple of 8; the surrounding `pack(4)` allows that. With
    // natural alignment it would move to 56 and the record would take 96 bytes. Read and write it
    // through the struct: a plain `double*` to it may not have the alignment that such a pointer
    // promises.
    double total;
    int32_t persons;
    // The client of the document as a whole. Each payment has a `client_code` of its own for the
    // account charged, so one does not stand in for the other.
    int32_t client_code;
    int32_t atr1;
    int32_t atr2;
    // Holds one of two things, depending on whether meals are in use. The declared relation to the
    // `ATR3` records of `param` does not tell a reader which one, so the setting has to be known
    // before the value is interpreted.
    int32_t atr3;
    // Unlike the three attributes before it, this has no relation to `param`; 0 means that the
    // table has no card series, so test for it before looking one up.
    int32_t atr4;
    // An `L` column takes a 4-byte integer, with 0 for false. Cancelling is recorded as a flag, so
    // finding a header does not yet mean that the document counts.
    int32_t canceled;
    // Clears the whole object in one step, so texts start empty, numbers at 0 and `canceled` at
    // false. The cast to `void*` tells the compiler that writing raw bytes over a class with a
    // constructor is intended. The body runs after member initialisers, so a default value written
    // beside a field would be wiped out, and a member that owns memory or has virtual functions
    // could not be added. Having a constructor also rules out filling the fields from a braced
    // list of values.
    DocHeaderRecord() noexcept { std::memset(static_cast<void*>(this), 0, sizeof(DocHeaderRecord)); }
};
#pragma pack(pop)
// Attaches the field list to the finished struct, so it has to follow the definition and precede
// the `#undef`. The list names the columns in table order while the struct puts `closing_hour`
// earlier; fields therefore have to be matched by name, not by position.
ORVANTO_RECORD_FIELDS(DocHeaderRecord, DOC_HEADER_RECORD_FIELDS)
static_assert(sizeof(DocHeaderRecord) == 88);
// The size check alone would miss two swapped fields of equal size: exchanging `persons` and
// `client_code` still gives 88 bytes. These offset checks catch that. They follow the field list,
// not memory order, which is why 22 appears after 36 further down.
static_assert(offsetof(DocHeaderRecord, process) == 0);
static_assert(offsetof(DocHeaderRecord, doc_date) == 4);
static_assert(offsetof(DocHeaderRecord, shift) == 8);
static_assert(offsetof(DocHeaderRecord, abs_number) == 12);
// Four integers of 4 bytes come first, hence 16.
static_assert(offsetof(DocHeaderRecord, opening_hour) == 16);
// 16 plus two hours of 6 bytes gives 28, already a multiple of 4, so no padding is hidden here.
static_assert(offsetof(DocHeaderRecord, local) == 28);
static_assert(offsetof(DocHeaderRecord, table_id) == 32);
static_assert(offsetof(DocHeaderRecord, opening_emp) == 36);
// Directly behind `opening_hour`: 16 + 6 = 22. A character array may start at any byte, so this
// needs no alignment.
static_assert(offsetof(DocHeaderRecord, closing_hour) == 22);
// Follows `opening_emp` at 36 in memory, although the list has `closing_hour` between them.
static_assert(offsetof(DocHeaderRecord, closing_emp) == 40);
static_assert(offsetof(DocHeaderRecord, doc_type) == 44);
static_assert(offsetof(DocHeaderRecord, doc_number) == 48);
// Fails as soon as the packing is lost, since the compiler would then place the `double` at 56.
static_assert(offsetof(DocHeaderRecord, total) == 52);
// 52 plus the 8 bytes of `total`; from here on the fields are 4-byte integers up to the end.
static_assert(offsetof(DocHeaderRecord, persons) == 60);
static_assert(offsetof(DocHeaderRecord, client_code) == 64);
static_assert(offsetof(DocHeaderRecord, atr1) == 68);
static_assert(offsetof(DocHeaderRecord, atr2) == 72);
static_assert(offsetof(DocHeaderRecord, atr3) == 76);
static_assert(offsetof(DocHeaderRecord, atr4) == 80);
// The last field: 84 + 4 = 88, so there is no padding at the tail and every byte of the record
// belongs to a field.
static_assert(offsetof(DocHeaderRecord, canceled) == 84);
#undef DOC_HEADER_RECORD_FIELDS

// fdocdetail: One record per item of a document, menu components and add-ons included. 116 bytes: the start
// of a `LineItem`. The lines digest of the signature is taken over these file lines, so no width may change
// once documents exist.
#define DOC_DETAIL_RECORD_FIELDS(F)                                                                         \
    F(process, 'N', 9, 0, kKey, Refers("fdocheader", "process"), "")                                        \
    F(seq_number, 'N', 5, 0, kKey, kNoRelation, "item number within the document, from 1")                  \
    F(operation_type, 'N', 1, 0, kData, kNoRelation,                                                        \
      "0 the original order of a quantity cancelled later, 1 sold, 2 cancelled, 3 cancelled with waste, 4 " \
      "employee consumption")                                                                               \
    F(abs_number, 'N', 9, 0, kData, kNoRelation, "operation number of the request or cancellation")         \
    F(product_code, 'N', 6, 0, kData, Refers("product", "code"), "")                                        \
    F(request_code, 'N', 9, 0, kData, kNoRelation,                                                          \
      "the product's order code, or a serial number; -1000 marks the head of a menu; also called "          \
      "\"order_code\" in XML rows and XML-RPC")                                                             \
    F(description, 'C', 13, 0, kData, kNoRelation, "short name as sold")                                    \
    F(qnt, 'N', 6, 3, kData, kNoRelation, "quantity")                                                       \
    F(base_price, 'M', 10, 4, kData, kNoRelation, "unit price, tax included")                               \
    F(discount, 'M', 10, 4, kData, kNoRelation, "discount per unit")                                        \
    F(offer, 'M', 10, 4, kData, kNoRelation, "offer (second discount) per unit")                            \
    F(tax, 'N', 3, 2, kData, kNoRelation, "tax rate in percent")                                            \
    F(operation_time, 'C', 5, 0, kData, kNoRelation, "when the item was registered or cancelled")           \
    F(employee_code, 'N', 6, 0, kData, Refers("employee", "code"), "who ordered or cancelled it")           \
    F(relation_time, 'C', 5, 0, kData, kNoRelation, "time of the related item, \"00:00\" without one")      \
    F(relation_seq_number, 'N', 5, 0, kData, kNoRelation,                                                   \
      "`seq_number` of the related item, 0 without one; the item's own number when the whole document was " \
      "cancelled")                                                                                          \
    F(source, 'N', 3, 0, kData, kNoRelation, "origin number of the ordering terminal or hand-held")         \
    F(promotion, 'N', 2, 0, kData, kNoRelation, "0 outside menus, else the menu nesting level")             \
    F(warehouse_code, 'N', 6, 0, kData, Refers("warehouse", "code"), "1 by default")
// The size adds up as six integers (24), a 13-character text with its zero, padded to 40, five
// 8-byte numbers (80), two hours padded to 8 bytes each and five more integers: 116. A field added
// or widened here would also shift the info record behind it in a `LineItem`. Item numbers start
// at 1, which leaves 0 free to mean "no related item". A cancelled quantity stays visible as rows
// of different `operation_type`, so sums have to look at that field and not only at `qnt`.
ORVANTO_RECORD(DocDetailRecord, "fdocdetail", DOC_DETAIL_RECORD_FIELDS)
static_assert(sizeof(DocDetailRecord) == 116);
#undef DOC_DETAIL_RECORD_FIELDS

// docdetailinfo: Menu and campaign figures of an item. 96 bytes: it follows the `fdocdetail` record inside a
// `LineItem`, whose last two members (`source_table`, `target_table`) are in no table.
#define DOC_DETAIL_INFO_RECORD_FIELDS(F)                                                                    \
    F(process, 'N', 9, 0, kKey, kNoRelation, "as in `fdocdetail`; also called `info_process`")              \
    F(seq_number, 'N', 5, 0, kKey, kNoRelation, "as in `fdocdetail`; also called `info_seq_number`")        \
    F(info_version, 'N', 2, 0, kData, kNoRelation, "1; an item with 0 gets no record")                      \
    F(pre_campaign_price, 'M', 10, 4, kData, kNoRelation, "unit price before menus and campaigns")          \
    F(campaign_price_extra, 'M', 10, 4, kData, kNoRelation, "supplements of the chosen menu components")    \
    F(campaign_price_diff, 'M', 10, 4, kData, kNoRelation, "price change caused by the campaign")           \
    F(discount_perc, 'N', 8, 4, kData, kNoRelation, "`discount` as a percentage of `base_price`")           \
    F(offer_perc, 'N', 8, 4, kData, kNoRelation, "`offer` as a percentage of `base_price`")                 \
    F(campaign_perc, 'N', 8, 4, kData, kNoRelation, "campaign percentage")                                  \
    F(price_before_tax, 'M', 10, 4, kData, kNoRelation, "unit price without tax")                           \
    F(parent_id, 'N', 5, 0, kData, kNoRelation, "`seq_number` of the menu that holds the item, 0 for none") \
    F(components_num, 'N', 3, 0, kData, kNoRelation, "number of items directly under this one")             \
    F(item_total, 'M', 10, 4, kData, kNoRelation, "net value, components included")                         \
    F(item_total_discount, 'M', 10, 4, kData, kNoRelation, "discount amount, components included")          \
    F(menus_as_discount, 'L', 1, 0, kData, kNoRelation, "the menu's price difference is shown as a discount")
// Items form a tree: `parent_id` names the `seq_number` of the enclosing menu, and
// `components_num` counts direct children only. Because `item_total` includes the components,
// adding it over all items counts them twice; a menu of 12.00 with two drinks inside is already
// complete at its own row, so add only rows with `parent_id` 0. The percentages restate amounts of
// the line: a `discount` of 2.00 on a `base_price` of 8.00 is 25. As an item with `info_version` 0
// has no row, a reader joining on `process` and `seq_number` must cope with a line that has no
// match.
ORVANTO_RECORD(DocDetailInfoRecord, "docdetailinfo", DOC_DETAIL_INFO_RECORD_FIELDS)
static_assert(sizeof(DocDetailInfoRecord) == 96);
#undef DOC_DETAIL_INFO_RECORD_FIELDS

// fdocfooter: The payments of a document.
#define DOC_FOOTER_RECORD_FIELDS(F)                                                                  \
    F(process, 'N', 9, 0, kKey, Refers("fdocheader", "process"), "")                                 \
    F(seq_number, 'N', 3, 0, kKey, kNoRelation, "payment number, from 0")                            \
    F(abs_number, 'N', 9, 0, kData, kNoRelation, "operation number of the close")                    \
    F(pay_value, 'M', 10, 2, kData, kNoRelation, "amount; change handed back has the opposite sign") \
    F(pay_method, 'N', 2, 0, kData, Refers("paymentmethod", "code"), "")                             \
    F(client_code, 'N', 6, 0, kData, Refers("client", "code"), "account charged")
// Numbering starts at 0 here, unlike the lines, so 0 is a real payment and cannot serve as "none".
// A sale of 42.50 paid with a 50.00 note gives 50.00 and -7.50, which add up to the total. A
// negative `pay_value` is not proof of change, though: in types that store payments negated, the
// repayment itself is negative. Compare the sign with the kind of document before calling a row
// change.
ORVANTO_RECORD(DocFooterRecord, "fdocfooter", DOC_FOOTER_RECORD_FIELDS)
#undef DOC_FOOTER_RECORD_FIELDS

// docheaderextra: Coded texts attached to a document; also the layout of a `Mesa`'s `header_extra`. 264
// bytes.
#define DOC_HEADER_EXTRA_RECORD_FIELDS(F)                                                                   \
    F(process, 'N', 9, 0, kKey, Refers("fdocheader", "process"), "")                                        \
    F(docextra_code, 'N', 4, 0, kKey, kNoRelation,                                                          \
      "101 footer line, 200 header text from a hand-held, 301 registering terminal, 302 original "          \
      "document's series/number, 303 its date, 304 text for the template's extra-texts block, 305 loyalty " \
      "card, 306 remote payment identifier, 311 value that a hand-held order sets before its lines are "    \
      "registered, 312 holds 1 for an electronic receipt")                                                  \
    F(index, 'N', 4, 0, kKey, kNoRelation, "tells texts of one code apart")                                 \
    F(value, 'C', 250, 0, kData, kNoRelation, "the text")
ORVANTO_RECORD(DocHeaderExtraRecord, "docheaderextra", DOC_HEADER_EXTRA_RECORD_FIELDS)
static_assert(sizeof(DocHeaderExtraRecord) == 264);
#undef DOC_HEADER_EXTRA_RECORD_FIELDS

// docdetailextra: Coded texts attached to a line; also the extra records of an `OrderLine`. 88 bytes.
#define DOC_DETAIL_EXTRA_RECORD_FIELDS(F)                                                                    \
    F(process, 'N', 9, 0, kKey, Refers("fdocheader", "process"), "")                                         \
    F(seq_number, 'N', 5, 0, kKey, kNoRelation, "the line's main item")                                      \
    F(docdetailextra_code, 'N', 4, 0, kKey, kNoRelation,                                                     \
      "101 long serial number, 301 request stamp, 302 sent to an order monitor, 303 registration mark, 304 " \
      "done, 305 delivered, 306 gross unit value of a menu, 307 employee who gave the offer, 308 operation " \
      "number of the offer, 309 line of the original that a credit note refunds")                            \
    F(index, 'N', 4, 0, kKey, kNoRelation, "tells texts of one code apart; usually 0")                       \
    F(value, 'C', 64, 0, kData, kNoRelation, "the text; stamps are 16 digits of UTC microseconds")           \
    F(print, 'L', 1, 0, kData, kNoRelation, "print the text under the line")
// Four integers (16), a 64-character text with its zero (81, padded to 84) and the flag give 88
// bytes. The key has four parts, so a second text of the same code on the same line needs another
// `index`. Texts hang on the main item; look them up with its `seq_number`, not with that of a
// component. Stamps all have 16 digits, so comparing them as text also orders them by time.
// Numbers such as the employee in code 307 are text here and have to be converted before use.
ORVANTO_RECORD(DocDetailExtraRecord, "docdetailextra", DOC_DETAIL_EXTRA_RECORD_FIELDS)
static_assert(sizeof(DocDetailExtraRecord) == 88);
#undef DOC_DETAIL_EXTRA_RECORD_FIELDS

// fdochash: The signature record of a document (`DocSignRecord`). 420 bytes.
#define DOC_SIGN_RECORD_FIELDS(F)                                                                          \
    F(doc_type, 'N', 1, 0, kKey, kNoRelation, "1 sales document, 2 signed bill (table consultation)")      \
    F(number, 'N', 10, 0, kKey, kNoRelation, "`fdocheader.process` for 1, `subdetail.number` for 2")       \
    F(invoice_date, 'C', 16, 0, kData, kNoRelation, "\"yyyy-mm-dd\"")                                      \
    F(system_entry_date, 'C', 24, 0, kData, kNoRelation,                                                   \
      "\"yyyy-mm-ddThh:mm:ss\"; `fdocheader` has no such field")                                           \
    F(invoice_type, 'C', 4, 0, kData, kNoRelation, "\"FT\", \"FS\", \"VD\", \"TD\", \"NC\" or \"DC\"")     \
    F(invoice_series, 'C', 6, 0, kData, kNoRelation,                                                       \
      "series, after an M for manual and a D for recovered documents")                                     \
    F(invoice_number, 'C', 10, 0, kData, kNoRelation, "document number as text")                           \
    F(gross_total, 'C', 16, 0, kData, kNoRelation, "total as text with two decimals")                      \
    F(hash, 'C', 200, 0, kData, kNoRelation, "Base64 signature, 172 characters")                           \
    F(key_version, 'N', 6, 0, kData, kNoRelation, "version of the signing key, 1")                         \
    F(manual_series, 'C', 9, 0, kData, kNoRelation,                                                        \
      "series of the manual or recovered document; for a credit note the leading zeros of the referenced " \
      "number")                                                                                            \
    F(manual_number, 'N', 8, 0, kData, kNoRelation, "number of the manual or recovered document")          \
    F(original_series, 'C', 20, 0, kData, kNoRelation, "series of the original document")                  \
    F(original_number, 'N', 10, 0, kData, kNoRelation, "its number")                                       \
    F(original_date, 'C', 16, 0, kData, kNoRelation, "its date, \"yyyy-mm-dd\"")                           \
    F(reference_series, 'C', 20, 0, kData, kNoRelation,                                                    \
      "series of the document that a refund or credit note refers to")                                     \
    F(reference_number, 'N', 10, 0, kData, kNoRelation, "its number")                                      \
    F(doc_date, 'D', 10, 0, kData, kNoRelation, "business day")                                            \
    F(doc_fingerprint, 'C', 28, 0, kData, kNoRelation, "Base64 digest of the document's lines")
// `doc_type` is not the one of `fdocheader`: 2 means a signed bill here but an invoice there. It
// also decides what `number` refers to, so sale 7 and bill 7 can both have a record, and a search
// by `number` alone may find the wrong one. Dates, `invoice_number` and `gross_total` are text,
// while the header has numbers, so a comparison between the two needs a conversion first. A
// 172-character signature fits the 200 of `hash`; a longer one than that would need a wider
// column, which changes the asserted 420 bytes.
ORVANTO_RECORD(DocSignRecord, "fdochash", DOC_SIGN_RECORD_FIELDS)
static_assert(sizeof(DocSignRecord) == 420);
#undef DOC_SIGN_RECORD_FIELDS

// subdetail: The lines of a signed bill, written when the bill is printed and exported as a working document.
// The tax rate is taken from the product at export.
#define SUB_DETAIL_RECORD_FIELDS(F)                                                                          \
    F(number, 'N', 10, 0, kKey, kNoRelation, "consultation number; `fdochash.number` where `doc_type` is 2") \
    F(line, 'N', 5, 0, kKey, kNoRelation, "line number")                                                     \
    F(product_code, 'N', 6, 0, kData, Refers("product", "code"), "")                                         \
    F(qnt, 'N', 6, 3, kData, kNoRelation, "quantity")                                                        \
    F(net_value, 'M', 10, 4, kData, kNoRelation, "value of the line after discount and offer, tax included") \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")
// `net_value` covers the whole line and includes tax, despite its name: 3 units at 2.50 without
// reductions give 7.50, not 2.50. No tax rate is stored, so a product whose rate changes between
// printing and export is exported with the new one. Several rows share one `number`, told apart by
// `line`; the signature record with `doc_type` 2 belongs to the whole group, and `subdocdetail`
// leads from a closed document's line back to it.
ORVANTO_RECORD(SubDetailRecord, "subdetail", SUB_DETAIL_RECORD_FIELDS)
#undef SUB_DETAIL_RECORD_FIELDS

// subdocdetail: The signed bills on which a line of a closed document appeared.
#define SUB_DOC_DETAIL_RECORD_FIELDS(F)                                           \
    F(process, 'N', 9, 0, kKey, Refers("fdocheader", "process"), "")              \
    F(line, 'N', 5, 0, kKey, kNoRelation, "`seq_number` of the line's main item") \
    F(subnumber, 'N', 10, 0, kKey, Refers("subdetail", "number"), "")
ORVANTO_RECORD(SubDocDetailRecord, "subdocdetail", SUB_DOC_DETAIL_RECORD_FIELDS)
#undef SUB_DOC_DETAIL_RECORD_FIELDS

// refundedquantity: What has been credited of each sold item, so that nothing is refunded twice.
#define REFUNDED_QUANTITY_RECORD_FIELDS(F)                            \
    F(process, 'N', 9, 0, kKey, kNoRelation, "the original document") \
    F(seq_number, 'N', 5, 0, kKey, kNoRelation, "the original item")  \
    F(qnt, 'N', 6, 3, kData, kNoRelation, "quantity refunded")        \
    F(credit_note, 'N', 9, 0, kKey, kNoRelation, "process number of the credit note")
ORVANTO_RECORD(RefundedQuantityRecord, "refundedquantity", REFUNDED_QUANTITY_RECORD_FIELDS)
#undef REFUNDED_QUANTITY_RECORD_FIELDS

// auxdocheader: One record per transfer between tables and per cancellation of ordered lines.
#define AUX_DOC_HEADER_RECORD_FIELDS(F)                                                               \
    F(id, 'N', 9, 0, kKey, kNoRelation, "from counter 21")                                            \
    F(shift, 'N', 1, 0, kData, kNoRelation, "shift of the source table")                              \
    F(source, 'N', 2, 0, kData, kNoRelation, "origin number")                                         \
    F(local_src, 'N', 2, 0, kData, Refers("local", "code"), "")                                       \
    F(table_src_id, 'N', 6, 0, kData, kNoRelation, "table that the lines left")                       \
    F(local_dest, 'N', 2, 0, kData, Refers("local", "code"), "0 for a cancellation")                  \
    F(table_dest_id, 'N', 6, 0, kData, kNoRelation, "table that received them; 0 for a cancellation") \
    F(emp, 'N', 6, 0, kData, Refers("employee", "code"), "")                                          \
    F(doc_type, 'N', 3, 0, kData, kNoRelation, "1 transfer, 2 cancellation")                          \
    F(reason, 'C', 143, 0, kData, kNoRelation, "reason text, on one line")                            \
    F(doc_date, 'D', 10, 0, kData, kNoRelation, "day of the operation")                               \
    F(hour, 'C', 5, 0, kData, kNoRelation, "its time")                                                \
    F(reason_type, 'N', 3, 0, kData, kNoRelation,                                                     \
      "code of a TRTP (transfer) or CATP (cancellation) record of `param`; 0 for \"Other\"")
ORVANTO_RECORD(AuxDocHeaderRecord, "auxdocheader", AUX_DOC_HEADER_RECORD_FIELDS)
#undef AUX_DOC_HEADER_RECORD_FIELDS

// auxdocmov: The items of a transfer or cancellation.
#define AUX_DOC_MOVE_RECORD_FIELDS(F)                                                     \
    F(doc_id, 'N', 9, 0, kKey, Refers("auxdocheader", "id"), "")                          \
    F(seq_number, 'N', 4, 0, kKey, kNoRelation, "from 1, over main items and components") \
    F(promotion, 'N', 1, 0, kData, kNoRelation, "menu level, as in `fdocdetail`")         \
    F(product_code, 'N', 6, 0, kData, Refers("product", "code"), "")                      \
    F(qnt, 'N', 4, 3, kData, kNoRelation, "quantity")                                     \
    F(base_price, 'M', 10, 4, kData, kNoRelation, "unit price")                           \
    F(discount, 'M', 10, 4, kData, kNoRelation, "discount per unit")                      \
    F(offer, 'M', 10, 4, kData, kNoRelation, "offer per unit")
ORVANTO_RECORD(AuxDocMoveRecord, "auxdocmov", AUX_DOC_MOVE_RECORD_FIELDS)
#undef AUX_DOC_MOVE_RECORD_FIELDS

// docarchiveheader: One record per stored printout of a card terminal or cash machine.
#define DOC_ARCHIVE_HEADER_RECORD_FIELDS(F)                                                             \
    F(code, 'N', 9, 0, kKey, kNoRelation, "next number of the table")                                   \
    F(rec_timestamp, 'N', 10, 0, kData, kNoRelation, "when it was stored")                              \
    F(doc_date, 'D', 10, 0, kData, kNoRelation, "business day")                                         \
    F(doc_time, 'C', 5, 0, kData, kNoRelation, "time of day")                                           \
    F(process, 'N', 9, 0, kData, kNoRelation, "the sale's process number, 0 without one")               \
    F(doc_class, 'N', 3, 0, kData, kNoRelation, "4 card terminal, 5 cash machine")                      \
    F(doc_type, 'N', 3, 0, kData, kNoRelation,                                                          \
      "21 for a card receipt; the `CashOperationType` for a cash machine")                              \
    F(doc_id, 'N', 9, 0, kData, kNoRelation, "from counter 19 (card receipt) or 22 (cash machine)")     \
    F(doc_number, 'N', 9, 0, kData, kNoRelation,                                                        \
      "the card transaction number where the driver gives one, else 0")                                 \
    F(full_doc_number, 'C', 50, 0, kData, kNoRelation, "document number as text, may be blank")         \
    F(type, 'N', 3, 0, kData, kNoRelation, "archive letter as a character code (84 for card receipts)") \
    F(canceled, 'L', 1, 0, kData, kNoRelation, "written false")                                         \
    F(employee_code, 'N', 6, 0, kData, Refers("employee", "code"), "")
ORVANTO_RECORD(DocArchiveHeaderRecord, "docarchiveheader", DOC_ARCHIVE_HEADER_RECORD_FIELDS)
#undef DOC_ARCHIVE_HEADER_RECORD_FIELDS

// docarchivedetail: The text of a stored printout.
#define DOC_ARCHIVE_DETAIL_RECORD_FIELDS(F)                          \
    F(code, 'N', 9, 0, kKey, Refers("docarchiveheader", "code"), "") \
    F(index, 'N', 4, 0, kKey, kNoRelation, "line number, from 0")    \
    F(text, 'C', 127, 0, kData, kNoRelation, "the line")
ORVANTO_RECORD(DocArchiveDetailRecord, "docarchivedetail", DOC_ARCHIVE_DETAIL_RECORD_FIELDS)
#undef DOC_ARCHIVE_DETAIL_RECORD_FIELDS

// doccounter: The master terminal's document counters and the end of each signature chain.
#define DOC_COUNTER_RECORD_FIELDS(F)                                                                         \
    F(counter, 'N', 9, 0, kKey, kNoRelation,                                                                 \
      "0 process, 1 cash sale, 2 operation, 3 employee consumption, 4 invoice, 5 till movement of type 19, " \
      "6 till movement, 10 external document, 11 refund, 12 signed bill, 13 message, 14 manual invoice, 15 " \
      "simple invoice, 16 credit note, 17 recovered invoice, 18 recovered credit note, 19 archived card "    \
      "receipt, 20 manual credit note, 21 auxiliary document, 22 cash-machine operation, 30 order ticket, "  \
      "31 unsigned bill, 32 `orvtdlvr`; kinds above 29 restart every day")                                   \
    F(doc_series, 'C', 6, 0, kKey, kNoRelation, "series, without a leading M or D")                          \
    F(value, 'N', 10, 0, kData, kNoRelation, "last number handed out")                                       \
    F(hash, 'C', 203, 0, kData, kNoRelation, "last signature, or \"none\"")                                  \
    F(date, 'D', 10, 0, kData, kNoRelation, "day of the last change")
ORVANTO_RECORD(DocCounterRecord, "doccounter", DOC_COUNTER_RECORD_FIELDS)
#undef DOC_COUNTER_RECORD_FIELDS
