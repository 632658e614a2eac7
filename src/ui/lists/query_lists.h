#pragma once
// Lists filled through the query language and by a table's names.
#include <string_view>

#include "data/query/query_language.h"
#include "data/tables/table.h"

class ListBox;

// Runs the query and fills the list from its response (FillList). A query that queued an error
// leaves the list as it was, so that a partial result is never shown as the answer; false then.
bool QueryFillList(ListBox& list, std::string_view text, const QueryInputs& inputs = {});

// Fills the list with the table's "code" and name_field, sorted by the name. Records whose
// "deleted" field is set are left out, unless allow_deleted is set and the general parameter
// "GSFANU" is on: then they are listed in colour 129.
void FillListByName(ListBox& list, const Table& table, std::string_view name_field, bool allow_deleted);
