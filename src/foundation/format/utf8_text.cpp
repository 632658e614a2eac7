// Program text made from UTF-8 input.
#include "foundation/codepage/code_pages.h"
#include "foundation/format/text_routines.h"

String DuplicateUtf8AsProgram(std::string_view text) {
    String converted = ::ConvertCodePage(text, kUtf8CodePage, kProgramCodePage);
    int nul = converted.Find(std::string_view("\0", 1));
    if (nul >= 0) converted.Resize(nul);
    if (converted.Length() > static_cast<int>(text.size())) converted.Resize(static_cast<int>(text.size()));
    return converted;
}
