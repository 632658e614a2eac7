#pragma once
// Request stamps: the time a line was requested (line extra 301), by which the order monitors and
// the kitchen find the lines they mark once those are registered.
#include "foundation/text/string.h"

class OrderLineList;

// The time of a line stamp: 16 digits of UTC microseconds.
String RequestStampText();
// For each line with a request stamp (line extra 301), stores an extra of code for the first stored
// detail of the document (process) with the same product, quantity and stamp that lacks one.
void MarkDetailExtra(int code, int process, const OrderLineList& lines);
// For each source line with a request stamp, the first target line without an extra of code, with
// the same stamp, product and quantity gets one.
void MarkMatchingLine(int code, OrderLineList& target, const OrderLineList& source);
