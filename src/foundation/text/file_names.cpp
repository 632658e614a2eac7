#include "foundation/text/file_names.h"

String SanitizeFileName(std::string_view text) {
    constexpr std::string_view kRemoved = "/\\?%*:|\"<>\n\r\t";
    String result;
    for (char c : text)
        if (kRemoved.find(c) == std::string_view::npos) result.AppendChar(c);
    return result;
}
