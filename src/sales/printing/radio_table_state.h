#pragma once
// The state of a table as the radio ordering side sees it: the table's items summed by the order
// code of their article, for the XML-RPC method "Radio.Table.GetState".
#include "foundation/trees/xml_node.h"

class Mesa;

// Writes into response "params"/"param"/"value"/"struct" with the members "code" (the table
// number), "people_count" (its persons) and "map": one {"code", "quantity"} structure per order
// code, ascending. Items whose article is unknown or has no order code are left out; a code's
// quantity is the sum of its items divided by the radio conversion of the first of them (by 1 when
// that conversion is 0).
void RadioTableStateResponse(const Mesa& table, XmlNode& response);
