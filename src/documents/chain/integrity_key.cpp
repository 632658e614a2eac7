/*
 * Decodes the configured key from hexadecimal to raw bytes on each call, and falls back to the
 * built-in key when the setting is empty or malformed.
 */
#include "documents/chain/integrity_key.h"

#include <cctype>
#include <string_view>

#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // The cast matters because tolower is undefined for negative char values.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The 16 bytes of 32 hexadecimal digits, or an empty text.
String KeyFromHex(std::string_view hex) {
    // The fixed even length also keeps the pairwise reads below in range.
    if (hex.size() != 32) return String();
    String key;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return String();
        // The digits "1f" give 1 * 16 + 15 = 31.
        key.AppendChar(static_cast<char>(high * 16 + low));
    }
    return key;
}

}  // namespace

String DocumentIntegrityKey() {
    const String setting = ProgramSettings.GetText("DocumentIntegrityKey");
    // An empty setting takes the default silently; only a malformed one is logged.
    if (!setting.IsEmpty()) {
        String key = KeyFromHex(setting.View());
        if (!key.IsEmpty()) return key;
        Log(LogCategory::General, 1,
            "DocumentIntegrityKey is not 32 hexadecimal digits; the default key is used");
    }
    return KeyFromHex(kDefaultIntegrityKeyHex);
}
