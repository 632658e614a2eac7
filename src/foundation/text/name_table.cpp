#include "foundation/text/name_table.h"

#include <cstring>

#include "foundation/format/text_routines.h"

int NameTableValue(const NameRow* table, const char* name) {
    const NameRow* row = table;
    for (; row->name; ++row)
        if (StrCaseCmp(row->name, name) == 0) return row->value;
    return row->value;
}

int NameTableValuePrefix(const NameRow* table, const char* text) {
    const NameRow* row = table;
    for (; row->name; ++row)
        if (StrNCaseCmp(row->name, text, std::strlen(row->name)) == 0) return row->value;
    return row->value;
}

const char* NameTableName(const NameRow* table, int value) {
    for (const NameRow* row = table; row->name; ++row)
        if (row->value == value) return row->name;
    return nullptr;
}

namespace {

// Upper-casing in the "C" locale of a byte read as signed: bytes above 127 stay negative.
int UpperSigned(char c) {
    int v = static_cast<signed char>(c);
    return v >= 'a' && v <= 'z' ? v - 'a' + 'A' : v;
}

}  // namespace

int StringHashTable::Hash(std::string_view name) noexcept {
    if (name.empty()) return 0;
    uint32_t h = static_cast<uint32_t>(name.size()) * 12769u +
                 static_cast<uint32_t>(UpperSigned(name.back()) * 113) +
                 static_cast<uint32_t>(UpperSigned(name.front()));
    return static_cast<int>(h % kBuckets);
}

StringHashTable::StringHashTable(const NameRow* table) {
    const NameRow* row = table;
    for (; row->name; ++row) ++count_[Hash(row->name)];
    default_value_ = row->value;
    int offset = 0;
    for (int b = 0; b < kBuckets; ++b) {
        start_[b] = offset;
        offset += count_[b];
    }
    rows_.resize(offset);
    int next[kBuckets];
    std::memcpy(next, start_, sizeof next);
    for (row = table; row->name; ++row) rows_[next[Hash(row->name)]++] = row;
}

int StringHashTable::Lookup(const char* text) const {
    if (!text) return default_value_;
    int bucket = Hash(text);
    for (int i = start_[bucket]; i < start_[bucket] + count_[bucket]; ++i)
        if (StrCaseCmp(rows_[i]->name, text) == 0) return rows_[i]->value;
    return default_value_;
}
