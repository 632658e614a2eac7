#pragma once
// Element names read by the tree readers are interned here, so that equal names of one document
// share one String block. 256 slots; a name is looked for in three slots picked by its hash, and
// when all three hold other names one of them is replaced. The cache is kept from one parse to the
// next, so that the names that every call or file repeats are made once.
#include <string_view>

#include "foundation/text/string.h"

String InternName(std::string_view name);
