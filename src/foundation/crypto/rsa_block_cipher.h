#pragma once
// RSA-1024 as a BlockCipher: EncryptBlock is the public operation, DecryptBlock the private one,
// both on one 128-byte big-endian block. Public results are kept in a process-wide cache of 16
// entries keyed by the MD5 of the key record and the input.
#include "foundation/bytes/mpi.h"
#include "foundation/crypto/block_cipher.h"
#include "foundation/crypto/rsa_key.h"

class RsaBlockCipher final : public BlockCipher {
  public:
    static constexpr int kSize = 128;

    RsaBlockCipher() : BlockCipher(kSize, kSize) {}
    ~RsaBlockCipher() override = default;  // the record wipes itself

    // Clears the key first; false (no key) when n is longer than 128 bytes or e longer than 4.
    [[nodiscard]] bool SetPublicKey(const Mpi& n, const Mpi& e);
    // As SetPublicKey, with p and q of at most 64 bytes and d of at most 128, from which the CRT
    // parts are derived.
    [[nodiscard]] bool SetPrivateKey(const Mpi& n, const Mpi& e, const Mpi& d, const Mpi& p, const Mpi& q);
    const RsaKey& Key() const { return key_; }

    void ClearKey() override;
    [[nodiscard]] bool EncryptBlock(const uint8_t* in, uint8_t* out) override;
    [[nodiscard]] bool DecryptBlock(const uint8_t* in, uint8_t* out) override;

  private:
    RsaKey key_;
};
