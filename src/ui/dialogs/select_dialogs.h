#pragma once
// Choosing a file or a folder, and finding an entry in a list.
#include "foundation/text/string.h"

class ListBox;

// Lists every file and folder of the folder; the full path of the one chosen after OK, the fallback
// after Cancel or when the folder is empty.
String SelectFileDialog(const char* folder, const char* fallback);
// Browses folders from the start folder (null: the file-system roots), where folders can also be
// made and removed; the folder shown after OK, "" after Cancel.
String SelectFolderDialog(const char* start);
// The code of the first item whose text begins with, or else contains, the search text (case
// ignored); the selected item's code when the text is empty or equals the selected item. Without a
// match shows "Not found" and answers the selected item's code.
int FindInList(ListBox& list, const char* search);
