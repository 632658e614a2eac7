/*
 * Turns a two-letter template code into its printed text, together with a kind and, for numbers,
 * the value itself. FieldCodeValue picks the source: the document context, the company identity,
 * program settings, the clock, or tables looked up by name. Small builders such as Text, Integer
 * and Decimal then shape the result. Shared state consists of the connected services, the print
 * clock, which changes only when refreshed, and PrintedFieldMask, which gathers bits for certain
 * codes as they are evaluated.
 */
#include "documents/templates/field_codes.h"

#include <cctype>
#include <cstring>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/company.h"
#include "data/tables/table.h"
#include "documents/templates/doc_template.h"
#include "documents/templates/document_days.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

// Bits 0-11 stand for the identity codes in the order of kIdentity, bit 27 for "nd", 29 for "dh"
// and 30 for "sc". Evaluating a code sets its bit, even when the resulting text is empty, and
// nothing here clears it.
int32_t PrintedFieldMask = 0;

namespace {
FieldCodeServices services;
PrintClock print_clock;

// The certified-document bit and the signature-chain bit that date documents by their fiscal day.
constexpr uint32_t kCountrySignatureChain = 0x4000;

// Longest text, in bytes, that a code may yield. Text applies the limit, and Untyped and Decimal
// inherit it by building on Text.
constexpr int kMaxValue = 127;

bool Certified() { return (CountryFlags & kCountryCertifiedDocuments) != 0; }

// The two currencies are numbered 0 and 1, so 1 - current is the other one. A nonzero DOCOPM makes
// documents use the currency that is not current.
int DocumentCurrency() {
    int current = CurrentMoneySettings().current_currency;
    return GetParamInt("DOCOPM", 0) ? 1 - current : current;
}

// The other currency is counted from the document's, not from the current one: with current 0 and
// DOCOPM set, amounts print in 1 and other_currency gives 0.
String Money(double value, bool other_currency = false) {
    int currency = DocumentCurrency();
    return FormatMoneyIn(other_currency ? 1 - currency : currency, value);
}

// Pads on the left to 12 characters so that amounts line up; a longer text is kept whole.
String Right12(const String& text) { return String::Format("%12s", text.CStr()); }

FieldCodeResult Text(String text) {
    if (text.Length() > kMaxValue) text = text.Mid(0, kMaxValue);
    FieldCodeResult result;
    result.text = text;
    result.kind = FieldKind::Text;
    return result;
}

// Keeps the length limit of Text but marks the result as having no kind.
FieldCodeResult Untyped(String text) {
    FieldCodeResult result = Text(std::move(text));
    result.kind = FieldKind::None;
    return result;
}

FieldCodeResult Integer(int64_t value) {
    FieldCodeResult result;
    result.text = String::Format("%lld", static_cast<long long>(value));
    result.kind = FieldKind::Integer;
    result.integer = value;
    return result;
}

// The number travels beside its text unrounded, so its precision does not depend on how the text
// was formatted.
FieldCodeResult Decimal(const String& text, double value) {
    FieldCodeResult result = Text(text);
    result.kind = FieldKind::Decimal;
    result.decimal = value;
    return result;
}

// The text was formatted by whoever filled the context, so no currency choice or padding is
// applied here.
FieldCodeResult Amount(const ContextAmount& amount) { return Decimal(amount.text, amount.value); }

DayNumber ContextDay(const DocumentContext& context) {
    // Years since 1900 are taken as 1950-2049.
    int year = (context.year + 50) % 100 + 1950;
    // The context counts months from 0 and PackedDate from 1. For the year, 124 gives (124 + 50) %
    // 100 + 1950 = 2024.
    return DateToDay(PackedDate::Of(year, context.month + 1, context.day));
}

// An absent table, a table of another layout and an unknown code all give "", so the document
// prints without the name.
String EmployeeName(int code) {
    const Table* table = Table::Lookup(EmployeeRecord::kTableName);
    if (!table || table->RecordSize() != static_cast<int>(sizeof(EmployeeRecord))) return String();
    std::optional<EmployeeRecord> record = table->GetByCode<EmployeeRecord>(code);
    return record ? String(record->name).TrimRight() : String();
}

String TerminalName(int number) {
    const Table* table = Table::Lookup(TerminalRecord::kTableName);
    if (!table || table->RecordSize() != static_cast<int>(sizeof(TerminalRecord))) return String();
    std::optional<TerminalRecord> record = table->GetByCode<TerminalRecord>(number);
    return record ? String(record->mpos_nome).TrimRight() : String();
}

// Copies 0 and 1 are both the original; numbered names start at 4.
String CopyName(int copy) {
    if (copy < 2) return Translate("Original");
    if (copy == 2) return Translate("Duplicate");
    if (copy == 3) return Translate("Triplicate");
    return TranslateFormat("Copy nr. %d", copy);
}

// Without a connected service the name is empty rather than an error.
String TableName(const DocumentContext& context, int table, bool second_form) {
    (void)context;
    return services.table_display_name ? services.table_display_name(table, second_form) : String();
}

// Tax entry n of codes t0-t9, x0-x9, c0-c9.
const ContextTax* TaxEntry(const DocumentContext& context, char digit) {
    // The caller has already checked that the character is a digit. Digit 0 is the first tax
    // entry, and a digit beyond the list gives null.
    size_t n = static_cast<size_t>(digit - '0');
    return n < context.taxes.size() ? &context.taxes[n] : nullptr;
}

// The number serves both as index of the identity text and as bit of the mask, so it must stay
// below 32.
std::optional<FieldCodeResult> IdentityCode(int number) {
    PrintedFieldMask |= 1 << number;
    return Text(LoadCompanyIdentity().Text(number));
}
}  // namespace

void SetFieldCodeServices(const FieldCodeServices& connected) { services = connected; }
const FieldCodeServices& FieldCodeServiceHooks() { return services; }

// Returns a reference to the one shared clock, so a caller that keeps it sees the values change at
// the next refresh.
const PrintClock& PrintDateTime() { return print_clock; }

void RefreshPrintDateTime() {
    // Date and time come from a single reading; two readings could fall on either side of
    // midnight.
    DayAndTime now = CurrentDayAndTime();
    PackedDate date = DayToDate(now.day);
    print_clock.seconds = now.time.seconds;
    print_clock.minutes = now.time.minutes;
    print_clock.hours = now.time.hours;
    print_clock.day = date.Day();
    // Month from 0 and year from 1900, the same convention as the date fields of DocumentContext.
    print_clock.month = date.Month() - 1;
    print_clock.year = date.Year() - 1900;
    // Day 0 gives 2, Tuesday, and day 5 gives 7 % 7 = 0, Sunday.
    print_clock.weekday = (now.day + 2) % 7;  // day 0 was a Tuesday; 0 is Sunday
    print_clock.business_day = CurrentBusinessDay();
}

String FormatDocumentDate(DayNumber day) {
    PackedDate date = DayToDate(day);
    // The certified form takes precedence over YEAR20. 7 March 2024 prints as 2024-03-07 here, and
    // as 07/03/24 when neither applies.
    if (Certified()) return String::Format("%04d-%02d-%02d", date.Year(), date.Month(), date.Day());
    if (GetParamInt("YEAR20", 0)) return FormatDate(day).Mid(0, 15);
    return String::Format("%02d/%02d/%02d", date.Day(), date.Month(), date.Year() % 100);
}

// The first that applies wins: the client's number, dashes on a certified site, the configured
// text, underscores. The configured text is not consulted on a certified site.
String ClientTaxText(const String& tax_number) {
    String trimmed = tax_number;
    trimmed.Trim();
    // Only the test uses the trimmed copy; the number prints as stored, padded to 20 characters
    // but not cut.
    if (!trimmed.IsEmpty()) return String::Format("%-20s", tax_number.CStr());
    if (Certified()) return "----------------    ";
    String text = ProgramSettings.GetText("NoClientTaxNumberText");
    if (text.Length() > 19) text = text.Mid(0, 19);
    // Trim changes its string in place, so the blank test works on a copy and the configured text
    // keeps its own spaces.
    String blank_check = text;
    if (!blank_check.Trim().IsEmpty()) return text;
    return "____________        ";
}

String DocumentTypeTitle(int document_type, int sub_type) {
    // Wraps each translation in a String, which the joined title below needs, as two C strings
    // cannot be added with +.
    auto title = [](const char* text) { return String(Translate(text)); };
    switch (document_type) {
        // Type 0 is the one case decided by the subtype; elsewhere the subtype is ignored.
        case 0:
            switch (sub_type) {
                case 3:
                    return title("Check");
                case 4:
                    return title("Client Validation");
                case 9:
                    return title("Return Receipt");
                case 12:
                    return title("Confirmation\adoc");
                default:
                    return String();
            }
        case 1:
        case 6:
            return title("Cash Sale\adocconfig");
        case 2:
        case 5:
            return title("Invoice\adocconfig");
        case 3:
            return title("Sale Ticket\adocconfig");
        case 9:
            return title("Refund\adocconfig");
        case 10:
            return title("Manual Invoice\adocconfig");
        case 11:
        case 14:
            return title("Invoice\adocconfig") + "-" + title("Receipt\adocconfig");
        case 12:
        case 13:
        case 15:
        case 16:
            return title("Simple Invoice\adocconfig");
        case 17:
        case 18:
        case 23:
        case 24:
            return title("Credit Note\adocconfig");
        case 19:
            return title("Recovered Invoice\adocconfig");
        case 20:
            return title("Recovered Credit Note\adocconfig");
        case 22:
            return title("Manual Credit Note\adocconfig");
        default:
            return String();
    }
}

// Looks at the first two characters only and ignores their case, so "VT" and "vt" are the same
// code. nullopt means that the code is unknown or too short, while a result with empty text means
// a known code with nothing to print.
std::optional<FieldCodeResult> FieldCodeValue(std::string_view code, const DocumentContext& context) {
    if (code.size() < 2) return std::nullopt;
    char a = static_cast<char>(std::tolower(static_cast<unsigned char>(code[0])));
    char b = static_cast<char>(std::tolower(static_cast<unsigned char>(code[1])));
    const char pair[3] = {a, b, 0};
    // The position in this list is the identity text's number and its mask bit, so reordering it
    // would print the wrong company data. The loop below counts its 12 entries by hand.
    static constexpr const char* kIdentity[] = {"no", "ds", "mo", "lo", "cp", "pa",
                                                "tf", "fx", "cv", "nr", "cs", "nc"};
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(pair, kIdentity[i]) == 0) return IdentityCode(i);

    // Needs a digit as second character, so letter pairs such as "tx", "tr" and "cl" fall through
    // to the named codes.
    if ((a == 't' || a == 'x' || a == 'c') && std::isdigit(static_cast<unsigned char>(b))) {
        const ContextTax* tax = TaxEntry(context, b);
        if (!tax) return Untyped("");
        if (a == 't') return Decimal(String::Format("%5.2f", tax->rate), tax->rate);
        if (a == 'x') return Decimal(Right12(Money(tax->amount)), tax->amount);
        // Rounds to hundredths, halves away from zero, because the cast alone truncates: 0.29 *
        // 100 is slightly below 29 in binary and would give 28. A rate of 5.5 looks up
        // ExtSysVatRateID_0550.
        int rate = static_cast<int>(tax->rate * 100 + (tax->rate >= 0 ? 0.5 : -0.5));
        return Untyped(ProgramSettings.GetText("ExtSysVatRateID_%04d", rate));
    }

    auto is = [&](const char* name) { return std::strcmp(pair, name) == 0; };
    if (is("dt")) {
        // Either country bit makes "dt" print the fiscal day when there is one. Code "cd" below
        // always prints the document's own calendar date.
        bool fiscal_day = (CountryFlags & (kCountryCertifiedDocuments | kCountrySignatureChain)) &&
                          context.fiscal_business_day != 0;
        return Text(FormatDocumentDate(fiscal_day ? context.fiscal_business_day : ContextDay(context)));
    }
    if (is("cd")) return Text(FormatDocumentDate(ContextDay(context)));
    if (is("ho"))
        return Text(String::Format("%02d:%02d:%02d", context.hours, context.minutes, context.seconds));
    if (is("hc")) return Text(String::Format("%02d:%02d", context.hours, context.minutes));
    // Codes "sd" and "sh" read the system clock at the moment of evaluation, not the context or
    // the stored print clock.
    if (is("sd")) return Text(FormatDocumentDate(CurrentDayAndTime().day));
    if (is("sh")) {
        TimeOfDay now = CurrentDayAndTime().time;
        return Text(String::Format("%02d:%02d", now.hours, now.minutes));
    }
    if (is("nd")) {
        PrintedFieldMask |= 1 << 27;
        // The signed code is put in front only for a document with a process number: "FT" and
        // "A/123" print as "FT A/123". If no code is found, the bare number prints.
        if ((CountryFlags & (kCountryCertifiedDocuments | kCountrySignatureChain)) &&
            context.process_number) {
            String code = SignedDocumentCode(context);
            if (!code.IsEmpty())
                return Text(String::Format("%s %s", code.CStr(), context.document_number.CStr()));
        }
        return Text(context.document_number);
    }
    if (is("ne")) return Integer(context.employee);
    if (is("oe")) return Text(EmployeeName(context.employee));
    if (is("nm")) return Integer(context.table);
    if (is("nl")) return Integer(context.nl_number);
    if (is("om")) return Text(TableName(context, context.table, false));
    if (is("rm")) return Text(TableName(context, context.table, true));
    if (is("rd")) return Text(TableName(context, context.second_table, true));
    if (is("od")) return Text(TableName(context, context.second_table, false));
    if (is("ol") || is("nx")) return Text(context.client_name);
    if (is("cl") || is("cx")) return Text(ClientTaxText(context.client_tax_number));
    if (is("mc")) return Text(context.client_address);
    if (is("vt")) return Amount(context.total);
    if (is("ve")) return Amount(context.other_currency_total);
    if (is("vc")) return Amount(context.converted_total);
    if (is("vg")) return Amount(context.kind4_total);
    if (is("st")) return Amount(context.total_without_kind4);
    if (is("ss")) return Amount(context.discount_with_kind4);
    if (is("vd")) return Amount(context.discount);
    if (is("vi")) return Amount(context.vi);
    if (is("vo")) return Amount(context.vo);
    if (is("vs")) return Amount(context.total_before_discount);
    if (is("sx")) return Amount(context.sx);
    if (is("tx")) return Amount(context.tx);
    if (is("pp")) return Amount(context.per_person);
    if (is("tr")) return Decimal(Right12(Money(context.change)), context.change);
    if (is("pg")) return Decimal(Right12(Money(context.tendered)), context.tendered);
    // Codes "te" and "pe" format the same amounts as "tr" and "pg" for the other currency; the
    // number beside the text is the same in both.
    if (is("te")) return Decimal(Right12(Money(context.change, true)), context.change);
    if (is("pe")) return Decimal(Right12(Money(context.tendered, true)), context.tendered);
    if (is("np")) return Integer(context.persons);
    if (is("ip")) return Integer(context.process_number);
    if (is("a1")) return Untyped(context.attributes[0]);
    if (is("a2")) return Untyped(context.attributes[1]);
    if (is("a3")) return Untyped(context.attributes[2]);
    if (is("lc")) return Untyped(context.lc_text);
    if (is("ll")) return Untyped(context.ll_text);
    if (is("rs")) return Untyped(context.rs_text);
    if (is("da")) {
        // Ten blanks take the width of a date such as 2024-03-07, so text after the code on that
        // line keeps its column.
        if (context.referenced_number.IsEmpty()) return Untyped("          ");
        DayNumber day =
            ReferencedDocumentDay(ContextDay(context), ReferencedNumberOf(context.referenced_number));
        return Untyped(FormatDocumentDate(day));
    }
    if (is("og")) return Integer(context.og_number);
    if (is("tn")) return Integer(context.terminal);
    if (is("ca")) return Integer(context.ca_number);
    if (is("ts")) return Untyped(TerminalName(context.terminal));
    if (is("zn")) return Integer(GetStoreZone());
    if (is("dh")) {
        // Outside certified sites "dh" and "sc" yield an empty text and leave their mask bits
        // unset.
        if (!Certified()) return Untyped("");
        PrintedFieldMask |= 1 << 29;
        return Untyped(context.hash_extract);
    }
    if (is("sc")) {
        if (!Certified()) return Untyped("");
        PrintedFieldMask |= 1 << 30;
        return Untyped(ProgramSettings.GetText("SoftwareCertificateNumber"));
    }
    if (is("de")) {
        // Prints the first payment's text alone, and nothing for a document without a table.
        if (context.table == 0 || context.payments.empty()) return Untyped("");
        return Untyped(context.payments[0].text);
    }
    if (is("dn")) return Untyped(CopyName(context.copy_number));
    if (is("dc")) return Untyped(DocumentTypeTitle(context.document_type, context.document_subtype));
    // These two identity texts lie outside kIdentity and set no mask bit.
    if (is("ed")) return Untyped(LoadCompanyIdentity().Text(19));
    if (is("em")) return Untyped(LoadCompanyIdentity().Text(36));
    // The remainder wraps times past midnight: 90000 seconds become 3600, one hour into the day.
    if (is("td")) return Untyped(FormatHms(context.time_of_day_seconds % kSecondsPerDay));
    return std::nullopt;
}
