#pragma once
// HMAC (RFC 2104) over SHA-1 and SHA-256, computed by OpenSSL. A key longer than the 64-byte block
// is replaced by its digest, as the standard says. The key stays in the context until it is
// destroyed or Clear is called; Final returns the code and starts a new message under the same key.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/crypto/hash.h"

struct evp_mac_ctx_st;

class HmacContext {
  public:
    HmacContext(const HmacContext&) = delete;
    HmacContext& operator=(const HmacContext&) = delete;
    ~HmacContext();

    void Update(const void* bytes, size_t count);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // Forgets the key; Update and Final then work under the empty key.
    void Clear();
    // Drops the message begun and starts a new one under key.
    void Restart(std::string_view key);

  protected:
    HmacContext(const char* digest_name, std::string_view key);
    void FinishInto(uint8_t* out, size_t size);

  private:
    void Start(std::string_view key);

    const char* digest_name_;
    evp_mac_ctx_st* context_ = nullptr;
    bool digest_set_ = false;
};

class HmacSha1Context : public HmacContext {
  public:
    explicit HmacSha1Context(std::string_view key) : HmacContext("SHA1", key) {}
    [[nodiscard]] DigestBytes<20> Final() {
        DigestBytes<20> code;
        FinishInto(code.data(), code.size());
        return code;
    }
};

class HmacSha256Context : public HmacContext {
  public:
    explicit HmacSha256Context(std::string_view key) : HmacContext("SHA256", key) {}
    [[nodiscard]] DigestBytes<32> Final() {
        DigestBytes<32> code;
        FinishInto(code.data(), code.size());
        return code;
    }
};

// One-call codes of message under key.
[[nodiscard]] DigestBytes<20> HmacSha1(std::string_view message, std::string_view key);
[[nodiscard]] DigestBytes<32> HmacSha256(std::string_view message, std::string_view key);
