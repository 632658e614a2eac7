#pragma once
// What the wallet and payment-service code share: the table of their payment records and the text
// of a member of a service's JSON answer.
#include <optional>
#include <string_view>

#include "foundation/json/json_value.h"
#include "foundation/text/string.h"

class Table;

// The open table of payment records, or null when it is missing or laid out otherwise.
Table* EpayTransactionTable();
// A member's text: a string as it is, a number or boolean by its text; nullopt for null or absent.
std::optional<String> JsonMemberText(const JsonValue& object, std::string_view name);
