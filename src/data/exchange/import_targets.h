#pragma once
// Packets whose target is not a table but a rule: "TABLENAME", "LOCAL", "LOCALSETTING", "FASTPAGE",
// "AUTOPRODUCT", "HAPPYHOUR_PRODUCT", "EXCLUSION" and "PARAM" (any case). Each rule edits copies of
// the tables it touches and merges them back, saved through the journal.
#include <string_view>

#include "data/query/query_language.h"
#include "data/tables/table.h"

bool IsSpecialTarget(std::string_view target);
// Applies the packet by the rule of target. Only "REPLACE" is supported, except for "PARAM", which
// merges whatever the action; another action queues "Action not supported for table".
void ApplySpecialTarget(std::string_view target, UpdateMode mode, const Table& packet);
