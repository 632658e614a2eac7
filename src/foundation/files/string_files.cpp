// Whole-file reading and saving of Strings.
#include "foundation/files/file_replacement.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/text/string.h"

namespace {

// The longest file a String can hold.
constexpr int64_t kMaxLoadedFile = (1 << 30) - 64;

}  // namespace

std::optional<String> String::LoadFile(const char* name, bool this_terminal_first) {
    FileStream file(name, FileMode::Read, this_terminal_first ? kShareLocalFirst : kShareNone);
    if (!file.IsOpen()) return std::nullopt;
    if (file.Size() > kMaxLoadedFile) {
        Log(LogCategory::File, 1, "file %s too large to load", name);
        return std::nullopt;
    }
    String text;
    text.Resize(static_cast<int>(file.Size()));
    int got = file.Read(text.Buffer(), text.Length());
    if (got < 0 || file.HasFailed()) return std::nullopt;
    text.Resize(got);
    return text;
}

bool String::SaveToFile(const char* name) const {
    return SaveWholeFile(name, View(), kShareRetry | kShareAsk);
}
