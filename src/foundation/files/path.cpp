/*
 * Converts separators and splits paths by looking at the text alone, without touching the disk.
 */
#include "foundation/files/path.h"

namespace {

String Swapped(std::string_view path, char from, char to) {
    String result(path);
    char* bytes = result.Buffer();
    for (int i = 0; i < result.Length(); ++i)
        if (bytes[i] == from) bytes[i] = to;
    return result;
}

// Returning -1 for no separator lets both callers add 1: "data\a.txt" gives 4 and splits into
// "data\" and "a.txt", while "a.txt" splits at 0.
int LastSeparator(std::string_view path) {
    size_t at = path.find_last_of("/\\");
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

String PathToUnix(std::string_view path) { return Swapped(path, '\\', '/'); }
String PathToProgram(std::string_view path) { return Swapped(path, '/', '\\'); }

String PathFileName(std::string_view path) { return String(path.substr(LastSeparator(path) + 1)); }

String PathDirectory(std::string_view path) { return String(path.substr(0, LastSeparator(path) + 1)); }
