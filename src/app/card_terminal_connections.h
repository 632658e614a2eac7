#pragma once
// The card terminals in the close of a sale (the card-payment step and its refund when a later step
// fails), in credit notes, and the plug-in entries of their operator menus.
void ConnectCardTerminals();
