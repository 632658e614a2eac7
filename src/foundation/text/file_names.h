#pragma once
// Making texts safe to use as file names.
#include <string_view>

#include "foundation/text/string.h"

// text without '/', '\\', '?', '%', '*', ':', '|', '"', '<', '>', '\n', '\r' and '\t'.
[[nodiscard]] String SanitizeFileName(std::string_view text);

// Creates every folder of path, '\' or '/' separated, and then path itself; folders that exist
// already are no error. On a file-sharing client the folders are made on the master.
void MakeDirs(std::string_view path);
