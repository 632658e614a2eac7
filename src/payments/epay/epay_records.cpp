#include "payments/epay/epay_records.h"

#include "data/catalogue/payment_records.h"
#include "data/tables/table.h"

Table* EpayTransactionTable() {
    Table* table = Table::Lookup(CelupayTransaction::kTableName);
    if (!table || table->RecordSize() != static_cast<int>(sizeof(CelupayTransaction))) return nullptr;
    return table;
}

std::optional<String> JsonMemberText(const JsonValue& object, std::string_view name) {
    const std::optional<JsonValue> value = object.GetMember(name);
    if (!value) return std::nullopt;
    switch (value->Kind()) {
        case JsonKind::String:
        case JsonKind::Number:
        case JsonKind::Boolean: {
            String text = value->Text();
            return text.Trim();
        }
        default:
            return std::nullopt;
    }
}
