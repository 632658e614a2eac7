#pragma once
// Numbers kept as typed parameters of type "0" in the table orvttprm: one record per code, whose
// numeric value is the setting.
#include <string_view>

// The numeric value of the typed parameter ("0", code); the fallback when the table is not open or
// the record is missing or deleted.
double GetTypedParamNumber(std::string_view code, double fallback);
// Stores value as the typed parameter ("0", code) and saves the table; nothing when it is not open.
void SetTypedParamNumber(std::string_view code, double value);
