#include "ui/about/agreement_files.h"

#include <strings.h>

#include <cstring>

#include "foundation/files/directory.h"
#include "foundation/text/string.h"

namespace {

constexpr const char* kAcceptedName = "eula_accepted.txt";
constexpr const char* kDeliveredPrefix = "eula_vadiroruvu";

const char* BaseName(const String& path) {
    const char* name = path.CStr();
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

}  // namespace

int RemoveStaleAgreementFiles(const char* folder) {
    String accepted = String::Format("%s\\%s", folder, kAcceptedName);
    if (!FileExists(accepted.CStr())) return 0;
    int removed = 0;
    for (const String& path : ListDirectory(String::Format("%s\\eula*.txt", folder).CStr(), kListFiles)) {
        const char* name = BaseName(path);
        if (strcasecmp(name, kAcceptedName) == 0) continue;
        if (strncasecmp(name, kDeliveredPrefix, std::strlen(kDeliveredPrefix)) == 0) continue;
        if (DeleteFile(path.CStr())) ++removed;
    }
    return removed;
}
