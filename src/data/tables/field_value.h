#pragma once
// FieldValue: a value given for, or read from, a record field, in the kind the caller holds it:
// integer, double, text or day number. Table converts between it and the field's stored kind
// (see Table::GetFieldAs).
#include <cstdint>
#include <string_view>

#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

enum class ValueKind : char {
    Integer = 'I',
    Double = 'D',
    Text = 'S',
    Day = 'T',
};

class FieldValue {
  public:
    FieldValue(int32_t value) : kind_(ValueKind::Integer), integer_(value) {}          // NOLINT: implicit
    FieldValue(double value) : kind_(ValueKind::Double), double_(value) {}             // NOLINT: implicit
    FieldValue(const char* text) : kind_(ValueKind::Text), text_(text ? text : "") {}  // NOLINT
    FieldValue(std::string_view text) : kind_(ValueKind::Text), text_(text) {}         // NOLINT
    FieldValue(const String& text) : kind_(ValueKind::Text), text_(text) {}            // NOLINT
    static FieldValue Day(DayNumber day) {
        FieldValue value(static_cast<int32_t>(day));
        value.kind_ = ValueKind::Day;
        return value;
    }

    ValueKind Kind() const { return kind_; }
    // The value as held; for another kind, the value of the other member (0 or "").
    int32_t Integer() const { return integer_; }
    double Double() const { return double_; }
    const String& Text() const { return text_; }

  private:
    ValueKind kind_;
    int32_t integer_ = 0;
    double double_ = 0;
    String text_;
};

// The value in another kind: integers and days as doubles or "%d"; doubles rounded half away from
// zero or in compact text (up to 8 decimals); texts by the standard library (integers with base 0,
// so "0x1F" is 31) or, as days, year-month-day; days as "yyyy-mm-dd". A text result is cut to
// text_limit characters when text_limit is above 0.
FieldValue ConvertValue(const FieldValue& value, ValueKind to, int text_limit = 0);
