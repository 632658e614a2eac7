#include "foundation/crypto/hmac.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "foundation/core/memory.h"

namespace {

EVP_MAC* HmacAlgorithm() {
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac) CriticalError("HMAC unavailable");
    return mac;
}

}  // namespace

HmacContext::HmacContext(const char* digest_name, std::string_view key) : digest_name_(digest_name) {
    context_ = EVP_MAC_CTX_new(HmacAlgorithm());
    if (!context_) CriticalError("Not enough memory for an HMAC");
    Start(key);
}

HmacContext::~HmacContext() { EVP_MAC_CTX_free(context_); }

void HmacContext::Start(std::string_view key) {
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest_name_), 0),
        OSSL_PARAM_construct_end()};
    // OpenSSL refuses a null key pointer even for length 0.
    static const unsigned char empty = 0;
    const unsigned char* bytes = key.empty() ? &empty : reinterpret_cast<const unsigned char*>(key.data());
    // The digest is named once: naming it at every key would look it up in the provider's tables.
    if (EVP_MAC_init(context_, bytes, key.size(), digest_set_ ? nullptr : params) != 1)
        CriticalError("HMAC unavailable");
    digest_set_ = true;
}

void HmacContext::Update(const void* bytes, size_t count) {
    if (count) EVP_MAC_update(context_, static_cast<const unsigned char*>(bytes), count);
}

void HmacContext::Clear() { Start({}); }

void HmacContext::Restart(std::string_view key) { Start(key); }

void HmacContext::FinishInto(uint8_t* out, size_t size) {
    size_t written = 0;
    EVP_MAC_final(context_, out, &written, size);
    // A new message under the same key: init without a key keeps the one already set.
    EVP_MAC_init(context_, nullptr, 0, nullptr);
}

// The one-call codes reuse one context of each digest, given the key for the call and cleared of
// it afterwards, so that a code costs no allocation and no look-up of its digest.
DigestBytes<20> HmacSha1(std::string_view message, std::string_view key) {
    static thread_local HmacSha1Context context({});
    context.Restart(key);
    context.Update(message);
    DigestBytes<20> code = context.Final();
    context.Clear();
    return code;
}

DigestBytes<32> HmacSha256(std::string_view message, std::string_view key) {
    static thread_local HmacSha256Context context({});
    context.Restart(key);
    context.Update(message);
    DigestBytes<32> code = context.Final();
    context.Clear();
    return code;
}
