#include "foundation/files/file_replacement.h"
#include "foundation/files/file_types.h"
#include "foundation/settings/ini_file.h"

bool IniFile::Load(const char* name, bool local) {
    std::optional<String> text = String::LoadFile(name, local);
    if (!text) return false;
    LoadText(text->View());
    return true;
}

bool IniFile::Save(const char* name, bool local) {
    if (!IsModified()) return true;
    int share = kShareRetry | kShareAsk | (local ? kShareLocalFirst : 0);
    if (!SaveWholeFile(name, SaveText().View(), share)) return false;
    saved_count_ = change_count_;
    return true;
}
