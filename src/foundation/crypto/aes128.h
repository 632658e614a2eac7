#pragma once
// AES-128 (FIPS-197) on single 16-byte blocks; OpenSSL does the rounds. The key schedules are wiped
// by ClearKey, by a new SetKey and on destruction.
#include <string_view>

#include "foundation/crypto/block_cipher.h"

struct evp_cipher_ctx_st;

class Aes128 final : public BlockCipher {
  public:
    static constexpr int kKeySize = 16;
    static constexpr int kBlockSize = 16;

    Aes128();
    ~Aes128() override;

    // False (and no key) unless the key is exactly 16 bytes.
    [[nodiscard]] bool SetKey(std::string_view key);
    void ClearKey() override;
    [[nodiscard]] bool EncryptBlock(const uint8_t* in, uint8_t* out) override;
    [[nodiscard]] bool DecryptBlock(const uint8_t* in, uint8_t* out) override;

  private:
    evp_cipher_ctx_st* encrypt_;
    evp_cipher_ctx_st* decrypt_;
};
