#include "foundation/crypto/hash.h"

#include <openssl/evp.h>

#include "foundation/core/memory.h"

namespace {

// Each digest is fetched from its provider once: a built-in one given by its legacy object is looked
// up by name at every start. Where the fetch finds nothing, the legacy object stands in.
const evp_md_st* Fetched(const char* name, const EVP_MD* legacy) {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, name, nullptr);
    return fetched ? fetched : legacy;
}

}  // namespace

namespace hash_algorithms {
const evp_md_st* Md5() {
    static const evp_md_st* md = Fetched("MD5", EVP_md5());
    return md;
}
const evp_md_st* Sha1() {
    static const evp_md_st* md = Fetched("SHA1", EVP_sha1());
    return md;
}
const evp_md_st* Sha256() {
    static const evp_md_st* md = Fetched("SHA256", EVP_sha256());
    return md;
}
const evp_md_st* Sha512() {
    static const evp_md_st* md = Fetched("SHA512", EVP_sha512());
    return md;
}
}  // namespace hash_algorithms

HashContext::HashContext(const evp_md_st* algorithm) : algorithm_(algorithm), context_(EVP_MD_CTX_new()) {
    if (!context_) CriticalError("Not enough memory for a digest");
    Restart();
}

HashContext::~HashContext() { EVP_MD_CTX_free(context_); }

void HashContext::Restart() {
    EVP_MD_CTX_reset(context_);
    // The built-in digests cannot refuse to start; a library that does is unusable.
    if (EVP_DigestInit_ex(context_, algorithm_, nullptr) != 1) CriticalError("Digest unavailable");
}

void HashContext::Update(const void* bytes, size_t count) {
    if (count) EVP_DigestUpdate(context_, bytes, count);
}

void HashContext::FinishInto(uint8_t* out) {
    EVP_DigestFinal_ex(context_, out, nullptr);
    Restart();  // the reset wipes the state
}

DigestBytes<16> Md5Of(std::string_view bytes) {
    Md5Context context;
    context.Update(bytes);
    return context.Final();
}

DigestBytes<20> Sha1Of(std::string_view bytes) {
    Sha1Context context;
    context.Update(bytes);
    return context.Final();
}

DigestBytes<32> Sha256Of(std::string_view bytes) {
    Sha256Context context;
    context.Update(bytes);
    return context.Final();
}

DigestBytes<64> Sha512Of(std::string_view bytes) {
    Sha512Context context;
    context.Update(bytes);
    return context.Final();
}

String HexOfBytes(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    String text;
    text.Resize(static_cast<int>(count * 2));
    char* out = text.Buffer();
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return text;
}
