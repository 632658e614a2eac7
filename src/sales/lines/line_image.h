#pragma once
// The compact binary form of one item inside a line image. Fields that hold their usual value
// (operation 1, no discount, a whole quantity or tax, warehouse 1, ...) take no or fewer bytes, as
// the item flags say. An item whose order code and short name are those of its article stores
// neither; they are taken from the article when read.
#include "foundation/core/byte_reader.h"
#include "foundation/text/string.h"
#include "sales/lines/line_item.h"

class Table;

// The article table the images compare with (orvtmart), or null when it is not open. Looked up
// once for a whole list.
const Table* ArticleTable();
void WriteItemImage(const LineItem& item, const Table* articles, String& out);
// False when the bytes ran out; the item is then partly read.
[[nodiscard]] bool ReadItemImage(ByteReader& reader, const Table* articles, LineItem& item);
