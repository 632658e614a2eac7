#pragma once
// A day's document tables handed to a query under their short names.
#include "foundation/containers/ptr_array.h"

class DayDocuments;
class IniFile;
class Table;

// Appends each table of the set, in the set's order, to queries and lets a query name it by the
// part of its name after the last '.' ("fdocheader" becomes "Query(n)", n its index in queries).
// The caller takes the tables out of queries again once the query has run.
void ShareDayTablesWithQuery(const DayDocuments& set, IniFile& parameters, PtrArray<Table>& queries);
