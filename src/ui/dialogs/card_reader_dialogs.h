#pragma once
// The card-reader set-up dialogs: the help text of a card-format definition, and the
// self-configuration that finds which definitions the readers of this terminal send.
class ListBox;

// Shows the five help lines of the loaded card-format definition n (0..99) until escape or a forced
// exit; any other n does nothing.
void ShowCardFormatHelp(int n);

// Asks the user to use every reader of the terminal while all loaded definitions are enabled and
// the card filter is off, showing each read. After OK the items of formats (codes 16 x n + 15 for
// definition n) are marked exactly for the definitions that recognised a read; after Cancel the list
// is left as it was. This terminal's enabled formats and the filter are restored either way.
void SelfConfigureCardReaders(ListBox& formats);
