#pragma once
// The per-language variant of a file.
#include "foundation/text/string.h"

// Normalises language in place ("en-GB" becomes "en_gb") and returns the first existing file of
// pattern filled with it (pattern holds one "%s"), then with its part before the first "_", else
// default_name. A directory of that name counts as existing.
String FindLanguageFile(String& language, const char* pattern, const char* default_name);
