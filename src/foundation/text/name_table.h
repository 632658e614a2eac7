#pragma once
// Keyword tables: rows {value, name} in static data, ended by a row whose name is null; that end
// row's value is what look-ups by name give when nothing matches. StringHashTable indexes such a
// table for fast case-insensitive look-ups without copying the names.
#include <string_view>
#include <vector>

struct NameRow {
    int value;
    const char* name;
};

// Value of the first row whose name equals name ignoring case; the end row's value when none.
int NameTableValue(const NameRow* table, const char* name);
// Value of the first row whose name is a prefix of text ignoring case; the end row's value when none.
int NameTableValuePrefix(const NameRow* table, const char* text);
// Name of the first row with value; null when none.
const char* NameTableName(const NameRow* table, int value);

class StringHashTable {
  public:
    static constexpr int kBuckets = 256;

    // Indexes table, which must outlive this object. Names must not be empty.
    explicit StringHashTable(const NameRow* table);

    // The bucket of a name: (length * 12769 + upper(last) * 113 + upper(first)) mod 256, the bytes
    // read as signed.
    static int Hash(std::string_view name) noexcept;
    // Value of the row whose name equals text ignoring case; the table's end value when none.
    int Lookup(const char* text) const;
    int DefaultValue() const noexcept { return default_value_; }

  private:
    std::vector<const NameRow*> rows_;  // ordered by bucket, table order within a bucket
    int start_[kBuckets] = {};
    int count_[kBuckets] = {};
    int default_value_ = 0;
};
