#pragma once
// Padding rules of PKCS#7 and PKCS#1 v1.5. Each returns the padded or unpadded bytes, or nullopt
// when the input breaks the rule.
#include <optional>
#include <string_view>

#include "foundation/bytes/digest.h"
#include "foundation/text/string.h"

// The DER DigestInfo prefix (algorithm identifier and OCTET STRING header) of a digest type; its
// last byte is the digest length.
[[nodiscard]] std::string_view DigestInfoPrefix(DigestType type);
[[nodiscard]] inline int DigestLength(DigestType type) {
    return static_cast<unsigned char>(DigestInfoPrefix(type).back());
}

// Appends c bytes of value c, c = block size - length mod block size.
[[nodiscard]] std::optional<String> Pkcs7Pad(int block_size, const String& in);
// Removes as many bytes as the last byte says (all of them when it says more); the length must be
// a non-zero multiple of the block size.
[[nodiscard]] std::optional<String> Pkcs7Unpad(int block_size, const String& in);
// 00 02, non-zero random bytes, 00, the input; the input must be shorter than key length - 10.
[[nodiscard]] std::optional<String> Pkcs1Type2Pad(int key_length, const String& in);
// The bytes after the first zero that follows 00 02 in a block of key length bytes.
[[nodiscard]] std::optional<String> Pkcs1Type2Unpad(int key_length, const String& in);
// 00 01, FF bytes, 00, the DigestInfo prefix and the digest, key length bytes in all.
[[nodiscard]] std::optional<String> Pkcs1Type1Pad(int key_length, DigestType type, const String& digest);
// The digest of a type-1 block built exactly as Pkcs1Type1Pad builds it.
[[nodiscard]] std::optional<String> Pkcs1Type1Unpad(int key_length, DigestType type, const String& in);
