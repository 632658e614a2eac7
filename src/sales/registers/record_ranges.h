#pragma once
// Key ranges of the day tables: the records whose leading integer key fields hold given values,
// found by halving while the table is in key order (else by one pass), so that reading one
// document of a day costs the same on a day of a thousand documents as on one of ten thousand.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "data/tables/table.h"

// The records whose first key.size() fields (each a 4-byte integer at the start of the record, in
// key order) equal key, in table order. The pointers live until the next change of the table.
std::vector<const uint8_t*> KeyRange(const Table& table, std::initializer_list<int32_t> key);

// The same as typed copies.
template <class Record, class Function>
void ForEachInRange(const Table& table, std::initializer_list<int32_t> key, Function&& function) {
    for (const uint8_t* bytes : KeyRange(table, key)) {
        if (const auto record = Table::CopyAs<Record>(bytes)) function(*record);
    }
}
