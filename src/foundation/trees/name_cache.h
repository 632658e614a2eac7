#pragma once
// Element names read by the tree readers are interned here, so that equal names of one document
// share one String block. 256 slots; a name is looked for in three slots picked by its hash, and
// when all three hold other names one of them is replaced. Memory parses empty the cache when they
// end; file loads leave it for the next parse.
#include <string_view>

#include "foundation/text/string.h"

String InternName(std::string_view name);
void ClearNameCache();
