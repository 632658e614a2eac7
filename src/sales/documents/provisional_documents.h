#pragma once
// The open tables of the table list as the day's documents see them (OpenTableDocuments).
#include <vector>

#include "documents/day/open_table_documents.h"

// Every open table that is no employee's consumption account, in table-list order, each worked out
// on a copy (pending lines numbered after the ordered ones, total recalculated) so that the table
// itself is not changed without its lock.
std::vector<OpenTableDocument> ProvisionalTableDocuments();
