#pragma once
// One report column as text. A column format is a kind letter, optionally ':' and an alignment letter
// ('L' or 'R'; left for C and T, right for the others by default), optionally followed by
// '.'-separated parameters ("F.3", "M:L", "L.1.Open.Closed"). The value is formatted by its kind and
// written into exactly width columns (at most kMaxReportColumn), cut when longer.
//
//   C, T  text (up to 63 characters)        D  day number as dd/mm/yyyy
//   F     number, decimals from parameter   H  seconds as h:mm, "d-" days first from 86401 s (width 7+)
//   I     integer                           L  label: base, then one name per value from the base
//   M     money, by the money formatter     S  nothing (a spacer)
// A format without a known kind letter writes an empty text.
#include <functional>
#include <string_view>

#include "data/tables/field_value.h"
#include "foundation/text/string.h"

inline constexpr int kMaxReportColumn = 255;

// How a format's value is taken: F and M numbers, T and C texts, everything else integers.
enum class ReportValueKind : uint8_t { Number, Text, Integer };
ReportValueKind ReportKindOf(std::string_view format);
// The field kind that a format's value is read as (a day for D).
ValueKind ReportFieldKind(std::string_view format);

[[nodiscard]] String FormatReportColumn(const FieldValue& value, std::string_view format, int width);

// Writes the money columns; FormatMoney when none is set. The cash reports connect theirs, so that
// report columns follow the money mode of the day being reported.
using ReportMoneyFormatter = std::function<String(double)>;
void SetReportMoneyFormatter(ReportMoneyFormatter formatter);
