#pragma once
// The card terminals in the close of a sale (the card-payment step and its refund when a later step
// fails), in credit notes, the plug-in entries of their operator menus, and the booking of money a
// card terminal or a cash machine took for a table whose sale was left unbooked.
void ConnectCardTerminals();
