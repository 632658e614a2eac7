#pragma once
// Rules shared by the relational operators: comma lists, and the fields of a result built from the
// fields of its inputs.
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "data/tables/table_def.h"

// The items of a comma list: blanks and control characters before an item are skipped, an item
// runs to the next ',' or the end, at most kMaxListItems items are taken.
inline constexpr int kMaxListItems = 128;
std::vector<std::string_view> SplitCommaList(std::string_view text);

// The fields of a derived table, added one by one. A calculated field becomes a stored number (N,
// memory type D, 2 decimals, no program); a field of a named table is named "table.field" (cut to
// 91 characters); a name already placed gets 2, 3, ... before its last '.' (or at its end).
class DerivedFields {
  public:
    // Adds a copy of field from a table of the definition; answers its index in the result.
    int Add(const TableDef& source, const FieldDef& field);
    std::vector<FieldDef>& Fields() { return fields_; }
    // The definition (unnamed) with the fields laid out as a derived table.
    std::shared_ptr<const TableDef> Build();

  private:
    bool IsPlaced(std::string_view name) const;
    std::vector<FieldDef> fields_;
};
