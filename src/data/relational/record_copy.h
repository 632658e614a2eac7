#pragma once
// Copying a field of one table's record into a field of a derived table's record: the bytes when
// both hold the value alike, else converted through the typed field access.
#include <cstring>

#include "data/tables/table.h"

inline ValueKind KindOfMemoryType(MemoryType type) {
    switch (type) {
        case MemoryType::Integer:
            return ValueKind::Integer;
        case MemoryType::Text:
            return ValueKind::Text;
        default:
            return ValueKind::Double;
    }
}

inline void CopyFieldInto(const Table& from, const uint8_t* record, int field, const Table& to, uint8_t* out,
                          int to_field) {
    const FieldDef& source = *from.FieldAt(field);
    const FieldDef& target = *to.FieldAt(to_field);
    if (source.memory_type == target.memory_type && source.IsStored() &&
        (source.memory_type != MemoryType::Text || source.size == target.size)) {
        std::memcpy(out + target.offset, record + source.offset, target.MemorySize());
        return;
    }
    const int text_size = target.memory_type == MemoryType::Text ? target.size + 1 : 0;
    to.SetFieldAs(out, to_field,
                  from.GetFieldAs(record, field, KindOfMemoryType(target.memory_type), text_size));
}
