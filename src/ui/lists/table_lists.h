#pragma once
// Lists and memos filled from tables: the columns of a table's records as the items of a ListBox,
// a query's response as list items, a table's file lines in a Memo, and the records a user marked
// in a check list. Each fill keeps the list's scroll position and selection (by code, else by
// index) where it can.
#include <span>
#include <string_view>

#include "data/tables/table.h"

class ListBox;
class Memo;

// Fills the list with one item per record matching every condition (every record without
// conditions), in table order. The item text is the named columns (a comma list) joined by single
// blanks: a text column's text, a numeric column with decimals written with them, one without as
// an integer, other kinds empty. The item code is offset + multiplier x the code field's value (a
// text field's digits as a number), or offset + multiplier x the running number without a code
// field. Unknown column names are skipped. A calculated column or code field lists nothing and
// queues "para_lista doesn't support calculated fields" (Database).
void para_lista(const Table& table, ListBox& list, std::string_view columns, std::string_view code_field,
                int multiplier, int offset, std::span<const FieldCondition> conditions = {});

// Fills the list from a query response whose first field (text, extended or numeric) is the item
// code. With two text fields (not counting the colour column) the item text is field 1; otherwise
// it is fields 1 .. k-1 joined by tabs, money fields in the money format. With the colour column
// the last field is the item's colour. A first field of another kind lists nothing and queues
// "Invalid field type in query response." (Database).
void FillListFromResponse(const Table& table, ListBox& list, bool with_colour_column, bool clear_first);
// The same without a colour column, the list cleared first.
void FillList(const Table& table, ListBox& list);

// The memo's text becomes every record's table-file line, CR LF after each; an empty table clears
// the memo.
void ShowInMemo(const Table& table, Memo& memo);

// The records of source whose item at the same position in the list is marked, shared with source
// and in its order (a table of source's definition).
Table TakeMarked(const ListBox& list, const Table& source);
