#pragma once
// How a payment method looks on its button: the caption and colour word from the method's node of
// the payment-method tree.
#include "foundation/text/string.h"

class XmlNode;

// The colour word of a top-level method's picture letter A to L (any other character: the first).
int MethodLetterColour(char letter);
// The colour word of a sub-method's icon 1 to 12; other values are the colour word itself.
int MethodIconColour(int icon);
// The method's name with its spaces as line breaks, as a button caption.
String MethodCaption(const XmlNode& method);
// Whether the method has sub-methods to choose from.
bool HasSubMethods(const XmlNode& method);
