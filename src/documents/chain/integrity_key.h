#pragma once
// The 16-byte integrity key: the HMAC key of a document's lines digest and of the document
// templates. It is the setting "DocumentIntegrityKey" (32 hexadecimal digits) and must have the
// same value wherever digests are made or checked; a missing or malformed setting gives the
// shipped default.
#include "foundation/text/string.h"

inline constexpr const char* kDefaultIntegrityKeyHex = "5a1c9e07b3f24d68a0e1c7395b2d8f46";

// The key's 16 bytes.
[[nodiscard]] String DocumentIntegrityKey();
