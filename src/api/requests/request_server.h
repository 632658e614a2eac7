#pragma once
// The "RequestServer." methods of the XML-RPC dispatcher: hand-held clients compose an order with
// the program's own line rules and prices, register it on a table, read the table, ask for the bill,
// set an offer or the client's fiscal data, pay and cancel. Every method checks the table and the
// employee first and answers with its result or with a fault of request_faults.h. They run only from
// an ordinary scheduler pass with no transaction open, one at a time; each lock they take is
// released before the answer.

// Adds the ten methods to the dispatcher.
void RegisterRequestServerMethods();
