/*
 * Converts between bytes and Base64 text through OpenSSL's one-shot block functions, sizing the
 * result before each call and trimming it afterwards.
 */
#include "foundation/crypto/base64_block.h"

#include <openssl/evp.h>

#include <cctype>

String Base64OfBytes(std::string_view bytes) {
    String text;
    // Every started group of 3 bytes gives 4 characters: 4 bytes make (4 + 2) / 3 = 2 groups, so 8
    // characters.
    text.Resize(static_cast<int>(4 * ((bytes.size() + 2) / 3)));
    int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.Buffer()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.Resize(written);
    return text;
}

std::optional<String> BytesOfBase64(std::string_view text) {
    // Empty text passes this test and gives empty bytes, not nullopt.
    if (text.size() % 4 != 0) return std::nullopt;
    // EVP_DecodeBlock skips surrounding blanks; this text must be the code alone.
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '='))
            return std::nullopt;
    String bytes;
    bytes.Resize(static_cast<int>(text.size() / 4 * 3));
    int written =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.Buffer()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    size_t padding = 0;
    // "TQ==" decodes to 3 bytes; its two padding signs take off 2 and leave the single byte "M".
    if (!text.empty() && text.back() == '=')
        padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    bytes.Resize(written - static_cast<int>(padding));
    return bytes;
}
