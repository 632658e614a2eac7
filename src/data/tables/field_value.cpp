/*
 * Converts a value between the four kinds a caller or a field may hold it in. ConvertValue
 * switches on the wanted kind first and then on the kind held, leaving the rounding, parsing and
 * cutting to the helpers above it. Numbers outside the 32-bit range are brought to its nearest
 * end.
 */
#include "data/tables/field_value.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "foundation/format/numbers.h"

namespace {

int32_t ToInt32(double x) {
    const double rounded = RoundHalfAway(x);
    // Written as a negation so that NaN comes in here too and gives 0. Casting NaN or an
    // out-of-range double to an integer is undefined, hence the tests before the cast: 3e9 gives
    // INT32_MAX.
    if (!(rounded >= INT32_MIN)) return rounded != rounded ? 0 : INT32_MIN;
    if (rounded > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(rounded);
}

int32_t ParseInteger(const String& text) {
    const long long value = std::strtoll(text.CStr(), nullptr, 0);
    // Clamped before narrowing, so "4294967296" gives 2147483647 and not the 0 of its low 32 bits.
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

String DayText(DayNumber day) {
    const PackedDate date = DayToDate(day);
    return String::Format("%04d-%02d-%02d", date.Year(), date.Month(), date.Day());
}

FieldValue Cut(String text, int limit) {
    if (limit > 0 && text.Length() > limit) text = text.Mid(0, limit);
    return FieldValue(text);
}

}  // namespace

FieldValue ConvertValue(const FieldValue& value, ValueKind to, int text_limit) {
    const ValueKind from = value.Kind();
    switch (to) {
        case ValueKind::Integer:
        case ValueKind::Day: {
            int32_t result;
            if (from == ValueKind::Double) {
                result = ToInt32(value.Double());
            } else if (from == ValueKind::Text) {
                result =
                    to == ValueKind::Day ? ParseDateDashed(value.Text().View()) : ParseInteger(value.Text());
            } else {
                // Integers and days share integer_, so going from one to the other changes just
                // the kind.
                result = value.Integer();
            }
            return to == ValueKind::Day ? FieldValue::Day(result) : FieldValue(result);
        }
        case ValueKind::Double:
            if (from == ValueKind::Double) return value;
            if (from == ValueKind::Text) return FieldValue(std::strtod(value.Text().CStr(), nullptr));
            return FieldValue(static_cast<double>(value.Integer()));
        case ValueKind::Text:
            switch (from) {
                case ValueKind::Integer:
                    return Cut(String::FromInt(value.Integer()), text_limit);
                case ValueKind::Double:
                    return Cut(FormatCompact(value.Double()), text_limit);
                case ValueKind::Day:
                    return Cut(DayText(value.Integer()), text_limit);
                case ValueKind::Text:
                    return Cut(value.Text(), text_limit);
            }
    }
    return value;
}
