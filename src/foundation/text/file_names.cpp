#include "foundation/text/file_names.h"

#include "foundation/files/directory.h"
#include "foundation/files/path.h"

String SanitizeFileName(std::string_view text) {
    constexpr std::string_view kRemoved = "/\\?%*:|\"<>\n\r\t";
    String result;
    for (char c : text)
        if (kRemoved.find(c) == std::string_view::npos) result.AppendChar(c);
    return result;
}

void MakeDirs(std::string_view path) {
    String unix_path = PathToUnix(path);
    std::string_view whole = unix_path.View();
    for (size_t slash = whole.find('/'); slash != std::string_view::npos; slash = whole.find('/', slash + 1))
        if (slash > 0) MakeDirectory(String(whole.substr(0, slash)).CStr());
    MakeDirectory(unix_path.CStr());
}
