#pragma once
// The compact binary form of one item inside a line image. Fields that hold their usual value
// (operation 1, no discount, a whole quantity or tax, warehouse 1, ...) take no or fewer bytes, as
// the item flags say. An item whose order code and short name are those of its article stores
// neither; they are taken from the article when read.
#include "foundation/core/byte_reader.h"
#include "foundation/text/string.h"
#include "sales/lines/line_item.h"

void WriteItemImage(const LineItem& item, String& out);
// False when the bytes ran out; the item is then partly read.
[[nodiscard]] bool ReadItemImage(ByteReader& reader, LineItem& item);
