#pragma once
// Field types of the record database. A field has a file type (how its value is written in a table
// file) and a memory type (how the value is held in a record); the letters are those that table
// descriptions and node trees carry, so their values are fixed.
#include <cstdint>

enum class FieldType : char {
    Text = 'C',        // left-aligned, blank-padded text
    Date = 'D',        // day number, written month/day/year
    Extended = 'E',    // integer that overflows its width into base-128 digits
    Logical = 'L',     // T or F
    Money = 'M',       // double with decimals, integer without
    Number = 'N',      // as Money
    Calculated = 'X',  // computed by the field's program, never written
};

enum class MemoryType : char {
    Integer = 'I',     // signed 32-bit integer, 4 bytes
    Text = 'S',        // NUL-terminated text of size + 1 bytes
    Double = 'D',      // 64-bit double, 8 bytes
    Calculated = 'C',  // no storage; the value is computed as a double
};

// The memory type of a file type: C is text and X calculated whatever the decimals; D, E and L are
// integers; every other letter is a double with decimals and an integer without.
constexpr MemoryType DeriveMemoryType(FieldType type, int decimal) noexcept {
    switch (type) {
        case FieldType::Text:
            return MemoryType::Text;
        case FieldType::Calculated:
            return MemoryType::Calculated;
        case FieldType::Date:
        case FieldType::Extended:
        case FieldType::Logical:
            return MemoryType::Integer;
        default:
            return decimal != 0 ? MemoryType::Double : MemoryType::Integer;
    }
}

// Bytes a value of the memory type takes in a record (size is the field's text width).
constexpr int MemoryTypeSize(MemoryType memory_type, int size) noexcept {
    switch (memory_type) {
        case MemoryType::Text:
            return size + 1;
        case MemoryType::Double:
            return 8;
        case MemoryType::Calculated:
            return 0;
        default:
            return 4;
    }
}

// Characters the field takes in its table file line.
constexpr int FileTextWidth(FieldType type, int size, int decimal) noexcept {
    switch (type) {
        case FieldType::Date:
            return 10;
        case FieldType::Logical:
            return 1;
        case FieldType::Calculated:
            return 0;
        case FieldType::Money:
        case FieldType::Number:
            return decimal > 0 ? size + decimal + 1 : size;
        default:
            return size;
    }
}
