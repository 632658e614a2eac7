#pragma once
// Applying an edit made on a copy: the records that differ between an original and a final table
// (both shaped as the target) are written into the target, so that changes others made meanwhile to
// other records survive.
#include "data/tables/table.h"

// Erases from target (journalled) the records of original whose key final no longer holds, and puts
// (marked changed) every record of final that is new or differs from original's record of the key.
// False, with the target unchanged, when original or final is not laid out as the target; false
// also when the file refused a value, after the records before it were applied.
[[nodiscard]] bool ApplyTableChanges(Table& target, const Table& original, const Table& final);
