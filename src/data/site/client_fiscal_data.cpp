/*
 * Checks client tax numbers and keeps the fiscal data given for documents. The check normalises
 * the number first, then uses that form for validation and for both look-ups. Registration builds
 * a reference, stores a record under it and returns the reference whether or not storing worked.
 */
#include "data/site/client_fiscal_data.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "data/catalogue/client_records.h"
#include "data/site/business_day.h"
#include "data/site/tax_numbers.h"
#include "data/tables/table.h"
#include "foundation/text/fixed_text.h"

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

String FieldText(const char* text, size_t size) {
    // strnlen because a full fixed-size field may have no terminator.
    return String(Trimmed(std::string_view(text, strnlen(text, size))));
}

bool IsPortuguese(const String& number) {
    // The length test comes first, so exactly nine characters are scanned.
    const bool nine_digits = number.Length() == 9 && std::all_of(number.CStr(), number.CStr() + 9,
                                                                 [](char c) { return c >= '0' && c <= '9'; });
    // The prefix alone is enough to demand the check digit test, whatever follows it.
    return nine_digits || number.StartsWith("PT");
}

}  // namespace

ClientTaxCheck CheckClientTaxNumber(std::string_view tax_number) {
    ClientTaxCheck check;
    // Blanks are removed inside the number too: pt 123 456 789 becomes PT123456789.
    for (char c : tax_number)
        if (c != ' ' && c != '\t')
            check.tax_number.AppendChar(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    const std::string_view number = check.tax_number.View();
    check.valid = !number.empty() && (IsPortuguese(check.tax_number)
                                          ? CheckPtTaxNumber(number)
                                          : std::all_of(number.begin(), number.end(), [](char c) {
                                                return std::isalnum(static_cast<unsigned char>(c)) != 0;
                                            }));
    if (number.empty()) return check;
    // The look-ups run for an invalid number as well, so a name can be filled while valid is
    // false.
    if (const Table* fiscal = Table::Lookup(FiscalDataRecord::kTableName)) {
        if (const auto record = fiscal->Get<FiscalDataRecord>({number})) {
            check.name = FieldText(record->name, sizeof record->name);
            check.address = FieldText(record->address, sizeof record->address);
            return check;
        }
    }
    if (const Table* clients = Table::Lookup(ClientRecord::kTableName)) {
        if (const auto client = clients->GetWhere<ClientRecord>({{"tax_number", number}})) {
            check.name = FieldText(client->name, sizeof client->name);
            check.address = FieldText(client->address, sizeof client->address);
        }
    }
    return check;
}

String RegisterClientFiscalData(std::string_view tax_number, std::string_view name, std::string_view address,
                                int process, bool allow_remember) {
    // Stripping # keeps a typed #57 from taking the form of a process reference; it becomes 57.
    tax_number = Trimmed(tax_number);
    while (!tax_number.empty() && tax_number.front() == '#') tax_number.remove_prefix(1);
    name = Trimmed(name);
    address = Trimmed(address);
    String reference(tax_number);
    // Process 57 with a name but no tax number gives #57.
    if (reference.IsEmpty() && (!name.empty() || !address.empty())) reference.AppendFormat("#%d", process);
    if (reference.IsEmpty()) return reference;

    Table* fiscal = Table::Lookup(FiscalDataRecord::kTableName);
    if (!fiscal) return reference;
    FiscalDataRecord record;
    SetFixedText(record.number, reference.View());
    SetFixedText(record.name, name);
    SetFixedText(record.address, address);
    record.last_update = CurrentBusinessDay();
    record.allow_remember = allow_remember ? 1 : 0;
    // Save runs when the record was actually stored; the reference is returned either way.
    if (fiscal->Put(&record, true) == PutResult::Stored) (void)fiscal->Save();  // failures are reported
    return reference;
}
