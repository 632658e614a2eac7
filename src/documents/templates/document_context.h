#pragma once
// DocumentContext: what the document printing knows about the one document it prints, read by the
// template codes. A plain value: records are named by table and key, never pointed to, so that a
// context can be copied, kept and sent to a fiscal printer.
#include <cstdint>
#include <vector>

#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

// An amount as printed (the document printing formats it) and its value for conditions.
struct ContextAmount {
    String text;
    double value = 0;
};

struct ContextPayment {
    double amount = 0;
    int method = 0;
    String text;  // "~" followed by a remark, or anything else (printed by \de)
};

struct ContextTax {
    double rate = 0;
    double amount = 0;  // with tax
    double tax = 0;
};

struct DocumentContext {
    // Date and time of the document: calendar fields, month 0-11, years since 1900.
    int seconds = 0, minutes = 0, hours = 0, day = 1, month = 0, year = 100;
    String document_number;
    String document_type_name;
    int employee = 0;
    int table = 0;
    int nl_number = 0;
    int client_number = 0;  // 0 and 999999: no client
    String client_name;
    String client_tax_number;
    String client_address;
    String client_address2;
    String ll_text;
    ContextAmount total, other_currency_total, converted_total, kind4_total, total_without_kind4,
        discount_with_kind4, discount, vi, vo, total_before_discount, sx, tx, per_person;
    bool has_discount = false;
    std::vector<ContextPayment> payments;
    int payment_mode = 0;  // 1: one tender of `tendered` pays the document
    double change = 0;
    double tendered = 0;
    String lc_text;
    int persons = 0;
    int process_number = 0;
    String attributes[3];
    String referenced_number;
    DayNumber business_day = 0;  // 0: none
    uint32_t uid_numbers[3] = {0, 0, 0};
    String hash_extract;
    std::vector<ContextTax> taxes;
    // The document header record: its table's registered name and its bytes ("" for none).
    String header_table;
    String header_record;
    int second_table = 0;  // "rd" / "od"
    int copy_number = 0;
    String rs_text;
    int og_number = 0;
    int terminal = 0;
    int ca_number = 0;
    int local_code = 0;
    // Registered name of the document's extra-texts table ("" for none).
    String extra_texts_table;
    int paper_columns = 40;
    DayNumber fiscal_business_day = 0;  // 0: none
    int document_type = 0;
    int document_subtype = 0;
    int time_of_day_seconds = 0;  // the source of "td"
};

// The 962-byte document header that a fiscal printer request carries after its 4 leading bytes:
// table number, client number, client name, tax number and the two address texts, the payment mode,
// the amount tendered and the local code, little-endian at their fixed offsets, zeros elsewhere.
inline constexpr int kFiscalHeaderSize = 962;
String FiscalHeaderBytes(const DocumentContext& context);
