#include "documents/templates/integrity_key.h"

#include "foundation/codecs/encodings.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"

String TemplateIntegrityKey() {
    String text = ProgramSettings.GetText("%s", kTemplateIntegrityKeySetting).Trim();
    if (!text.IsEmpty()) {
        if (text.Length() == 32)
            if (std::optional<String> key = HexDecode(text.View(), 16)) return *key;
        Log(LogCategory::Flow, 1, "%s is not 32 hexadecimal digits; the shipped key is used",
            kTemplateIntegrityKeySetting);
    }
    return *HexDecode(kShippedTemplateIntegrityKey, 16);
}
