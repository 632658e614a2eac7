/*
 * Wraps two OpenSSL contexts that share one key, one set up for encryption and one for decryption.
 * SetKey fills both or neither and raises the base-class key flags, which EncryptBlock and
 * DecryptBlock test before they touch a context. Block calls made before a successful SetKey
 * therefore return false.
 */
#include "foundation/crypto/aes128.h"

#include <openssl/evp.h>

#include "foundation/core/memory.h"

namespace {

// Fetched once: a cipher named at every key setting is looked up in the provider tables each time.
const EVP_CIPHER* AesEcb() {
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    if (!cipher) CriticalError("AES-128 unavailable");
    return cipher;
}

bool RunOneBlock(EVP_CIPHER_CTX* context, const uint8_t* in, uint8_t* out) {
    int written = 0;
    // The length test relies on padding being off: with padding on, a decrypting context holds
    // back the last block and would report 0 bytes here.
    return EVP_CipherUpdate(context, out, &written, in, Aes128::kBlockSize) == 1 &&
           written == Aes128::kBlockSize;
}

}  // namespace

Aes128::Aes128()
    : BlockCipher(kKeySize, kBlockSize), encrypt_(EVP_CIPHER_CTX_new()), decrypt_(EVP_CIPHER_CTX_new()) {
    if (!encrypt_ || !decrypt_) CriticalError("Not enough memory for a cipher");
}

Aes128::~Aes128() {
    EVP_CIPHER_CTX_free(encrypt_);  // frees wipe the schedules
    EVP_CIPHER_CTX_free(decrypt_);
}

void Aes128::ClearKey() {
    EVP_CIPHER_CTX_reset(encrypt_);
    EVP_CIPHER_CTX_reset(decrypt_);
    SetKeyFlags(false, false);
}

bool Aes128::SetKey(std::string_view key) {
    // Clearing first means that a key of the wrong length also removes the previous one.
    ClearKey();
    if (key.size() != kKeySize) return false;
    auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex2(encrypt_, AesEcb(), bytes, nullptr, 1, nullptr) != 1 ||
        EVP_CipherInit_ex2(decrypt_, AesEcb(), bytes, nullptr, 0, nullptr) != 1) {
        // The encrypting context may already hold the key when the decrypting one fails.
        ClearKey();
        return false;
    }
    EVP_CIPHER_CTX_set_padding(encrypt_, 0);
    EVP_CIPHER_CTX_set_padding(decrypt_, 0);
    SetKeyFlags(true, true);
    return true;
}

bool Aes128::EncryptBlock(const uint8_t* in, uint8_t* out) {
    return HasEncryptKey() && RunOneBlock(encrypt_, in, out);
}

bool Aes128::DecryptBlock(const uint8_t* in, uint8_t* out) {
    return HasDecryptKey() && RunOneBlock(decrypt_, in, out);
}
