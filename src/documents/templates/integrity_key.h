#pragma once
// The 16-byte key under which templates are signed and the signature chain checks its integrity.
// It is the setting "TemplateIntegrityKey" (32 hexadecimal digits); without a valid setting the key
// shipped with the program is used, so every terminal and the build's signing step agree.
#include "foundation/text/string.h"

inline constexpr const char* kTemplateIntegrityKeySetting = "TemplateIntegrityKey";
inline constexpr const char* kShippedTemplateIntegrityKey = "5f1c9a7e23b84d06a91e3c57d208f4b6";

// The 16 key bytes.
String TemplateIntegrityKey();
