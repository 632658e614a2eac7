#pragma once
// The tree of payment methods that the payment dialogs work on.
#include "foundation/trees/xml_node.h"

// Fills root with the payment methods (table paymentmethod) offered for payment: those marked
// forpay, not deleted, with a code other than 0, in code order. A method whose parent is itself
// (or a method that is not offered) is a child of root; the others are children of their parent's
// element "childs". Every method node is named "method" and carries the record's fields as children.
// Nesting stops at kMaxPaymentMethodDepth levels.
inline constexpr int kMaxPaymentMethodDepth = 8;
void BuildPaymentMethodTree(XmlNode& root);
