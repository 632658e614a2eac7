#pragma once
// The fixed choice lists of the configuration and device screens: mask letters, code pages,
// interface languages and card-reader formats.
#include <optional>
#include <string_view>

#include "foundation/text/string.h"

class ListBox;

// Adds the translated names of the document-series mask letters, in their order, with their list
// codes (16, 32, 48, 64).
void FillMaskLetterList(ListBox& list);

// Adds the name of every loaded code page and "utf8", sorts the list by text and numbers its items
// 15, 31, 47, ...
void FillCodePageList(ListBox& list);

// Adds one row per language of the dictionary, "code<TAB>native name", numbers the rows 15, 31,
// 47, ... in the dictionary's order and then sorts them by text.
void FillLanguageList(ListBox& list);
// Selects the row whose text before the tab equals code (without regard to case); its index, or
// nullopt (the selection unchanged) when no row has the code.
std::optional<int> SelectLanguageRow(ListBox& list, std::string_view code);
// The selected row's text up to the tab; "" when nothing is selected.
String SelectedLanguageCode(const ListBox& list);

// Clears the list and adds the name of every loaded card-reader format, with the code
// first_code + 16 x its slot.
void ListCardWedges(ListBox& list, int first_code);
