#pragma once
// Paths in program form use '\'; only the local file calls turn them into '/'.
#include <string_view>

#include "foundation/text/string.h"

[[nodiscard]] String PathToUnix(std::string_view path);
[[nodiscard]] String PathToProgram(std::string_view path);
// The part after the last '/' or '\' (the whole path when there is none).
[[nodiscard]] String PathFileName(std::string_view path);
// The part up to and including the last '/' or '\', or "" when there is none.
[[nodiscard]] String PathDirectory(std::string_view path);
