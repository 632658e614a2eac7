/*
 * Computes and writes the filler around a payload, or checks the marker bytes and cuts the payload
 * back out. The PKCS#7 pair works on multiples of a block size, while the PKCS#1 functions work on
 * one block of exactly the key length. The type-1 pair takes both the algorithm prefix and the
 * digest length from one table, so building and checking agree on the layout.
 */
#include "foundation/bytes/padding.h"

#include <cstring>

#include "foundation/crypto/random.h"

namespace {

// RFC 8017, section 9.2, note 1.
const std::string_view kPrefixes[] = {
    std::string_view("\x30\x20\x30\x0c\x06\x08\x2a\x86\x48\x86\xf7\x0d\x02\x05\x05\x00\x04\x10", 18),
    std::string_view("\x30\x21\x30\x09\x06\x05\x2b\x24\x03\x02\x01\x05\x00\x04\x14", 15),
    std::string_view("\x30\x21\x30\x09\x06\x05\x2b\x0e\x03\x02\x1a\x05\x00\x04\x14", 15),
    std::string_view("\x30\x2d\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x04\x05\x00\x04\x1c", 19),
    std::string_view("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19),
    std::string_view("\x30\x41\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x02\x05\x00\x04\x30", 19),
    std::string_view("\x30\x51\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x03\x05\x00\x04\x40", 19),
};

}  // namespace

// The enumerator's value is the table index, so the order of kPrefixes must follow DigestType. The
// entries carry explicit lengths because they contain zero bytes.
std::string_view DigestInfoPrefix(DigestType type) { return kPrefixes[static_cast<int>(type)]; }

std::optional<String> Pkcs7Pad(int block_size, const String& in) {
    // The count is stored in one byte, which limits the block size to 255.
    if (block_size <= 0 || block_size > 255) return std::nullopt;
    // Ranges from 1 to block_size: 20 bytes in blocks of 16 gain 12, and 32 bytes gain a whole
    // block of 16.
    int count = block_size - in.Length() % block_size;
    String out = in;
    for (int i = 0; i < count; ++i) out.AppendChar(static_cast<char>(count));
    return out;
}

std::optional<String> Pkcs7Unpad(int block_size, const String& in) {
    if (block_size <= 0 || in.Length() == 0 || in.Length() % block_size != 0) return std::nullopt;
    int count = std::min<int>(in.Byte(in.Length() - 1), in.Length());
    return in.Mid(0, in.Length() - count);
}

std::optional<String> Pkcs1Type2Pad(int key_length, const String& in) {
    // At most key_length - 11 input bytes pass, which leaves at least 8 bytes of random fill.
    if (in.Length() >= key_length - 10) return std::nullopt;
    String out;
    out.Resize(key_length);
    char* bytes = out.Buffer();
    int fill = key_length - in.Length() - 3;
    bytes[0] = 0;
    bytes[1] = 2;
    RandomBytes(bytes + 2, fill);
    // A zero inside the fill would be taken by Pkcs1Type2Unpad for the separator, so zeros become
    // FF.
    for (int i = 2; i < 2 + fill; ++i)
        if (bytes[i] == 0) bytes[i] = static_cast<char>(0xFF);
    bytes[2 + fill] = 0;
    std::memcpy(bytes + 3 + fill, in.Data(), in.Length());
    return out;
}

std::optional<String> Pkcs1Type2Unpad(int key_length, const String& in) {
    if (in.Length() != key_length || key_length < 3 || in.Byte(0) != 0 || in.Byte(1) != 2)
        return std::nullopt;
    // The search starts after the two marker bytes, since the first of them is itself zero.
    int end = in.Find(std::string_view("\0", 1), 2);
    if (end < 0) return std::nullopt;
    return in.Mid(end + 1, in.Length() - end - 1);
}

std::optional<String> Pkcs1Type1Pad(int key_length, DigestType type, const String& digest) {
    std::string_view prefix = DigestInfoPrefix(type);
    int body = static_cast<int>(prefix.size()) + digest.Length();
    // With a 19-byte prefix and a 32-byte digest the body is 51, so a 256-byte key leaves 202
    // bytes of FF.
    if (digest.Length() != DigestLength(type) || body + 10 >= key_length) return std::nullopt;
    String out;
    out.Resize(key_length);
    char* bytes = out.Buffer();
    int fill = key_length - body - 3;
    bytes[0] = 0;
    bytes[1] = 1;
    std::memset(bytes + 2, 0xFF, fill);
    bytes[2 + fill] = 0;
    std::memcpy(bytes + 3 + fill, prefix.data(), prefix.size());
    std::memcpy(bytes + 3 + fill + prefix.size(), digest.Data(), digest.Length());
    return out;
}

std::optional<String> Pkcs1Type1Unpad(int key_length, DigestType type, const String& in) {
    if (in.Length() != key_length || key_length < 3 || in.Byte(0) != 0 || in.Byte(1) != 1)
        return std::nullopt;
    int at = 2;
    while (at < in.Length() && in.Byte(at) == 0xFF) ++at;
    if (at == 2 || at >= in.Length() || in.Byte(at) != 0) return std::nullopt;
    std::string_view rest = in.View().substr(at + 1);
    std::string_view prefix = DigestInfoPrefix(type);
    // The exact length also fixes the number of FF bytes, so nothing can follow the digest.
    if (rest.size() != prefix.size() + DigestLength(type) || !rest.starts_with(prefix)) return std::nullopt;
    return String(rest.substr(prefix.size()));
}
