#include "foundation/hooks/language_file.h"

#include "foundation/files/directory.h"
#include "foundation/text/string_list.h"

namespace {
// The pattern with its "%s" replaced; the code is inserted as text, never read as a format.
String FillPattern(const char* pattern, const String& code) {
    String filled(pattern);
    int at = filled.Find("%s");
    if (at < 0) return filled;
    return filled.Mid(0, at) + code + filled.Mid(at + 2, filled.Length());
}
}  // namespace

String FindLanguageFile(String& language, const char* pattern, const char* default_name) {
    language = language.Replace("-", "_").ToLower();
    String candidate = FillPattern(pattern, language);
    if (FileExists(candidate.CStr())) return candidate;
    StringList parts = StringList::Split(language.View(), "_");
    if (parts.Count() > 0) {
        candidate = FillPattern(pattern, parts[0]);
        if (FileExists(candidate.CStr())) return candidate;
    }
    return String(default_name);
}
