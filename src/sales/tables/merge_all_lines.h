#pragma once
// Joining the lines of one table to another's.
#include "sales/lines/order_line_list.h"

class Mesa;

// Whether equal lines are merged at the local: not when its options keep them apart
// (kLocalNoLineMerge). An unknown local merges.
bool MergeLinesForLocal(int local_code);
// Appends every line of source to destination's lines, then merges equal lines with the options of
// the setting "MERGE_TRANSFER" (default 0) unless destination's local keeps them apart. source is
// left empty.
void MergeAllLines(Mesa& destination, OrderLineList& source);
