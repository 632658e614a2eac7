#pragma once
// Raw reads of stored values, for the operators' inner loops. A calculated field is computed by its
// program; a text field is read up to its terminator or its size.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "data/rpn/rpn_program.h"
#include "data/tables/field_def.h"

inline int32_t StoredInt(const uint8_t* record, const FieldDef& field) {
    int32_t value;
    std::memcpy(&value, record + field.offset, sizeof value);
    return value;
}

inline double StoredDouble(const uint8_t* record, const FieldDef& field) {
    double value;
    std::memcpy(&value, record + field.offset, sizeof value);
    return value;
}

inline std::string_view StoredText(const uint8_t* record, const FieldDef& field) {
    const char* text = reinterpret_cast<const char*>(record + field.offset);
    return std::string_view(text, strnlen(text, field.size + 1));
}

// Any field as a double: integers converted, texts read as numbers, calculated fields computed.
inline double FieldAsDouble(const uint8_t* record, int record_size, const FieldDef& field) {
    switch (field.memory_type) {
        case MemoryType::Integer:
            return StoredInt(record, field);
        case MemoryType::Double:
            return StoredDouble(record, field);
        case MemoryType::Calculated:
            return field.program ? EvaluateProgram({record, static_cast<size_t>(record_size)}, *field.program)
                                 : 0;
        case MemoryType::Text: {
            char text[128];
            const std::string_view stored = StoredText(record, field);
            const size_t length = std::min<size_t>(stored.size(), sizeof text - 1);
            std::memcpy(text, stored.data(), length);
            text[length] = '\0';
            return std::strtod(text, nullptr);
        }
    }
    return 0;
}

// Halves away from zero into a 64-bit integer, held inside +-2^62 so that any double is safe.
inline int64_t RoundedInt64(double x) {
    if (!(std::fabs(x) < 4.6e18)) return x > 0 ? INT64_C(4600000000000000000) : -INT64_C(4600000000000000000);
    return static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5);
}
