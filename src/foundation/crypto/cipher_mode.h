#pragma once
// Cipher modes: run a borrowed BlockCipher over a whole String. The mode never owns the cipher and
// must not outlive it. Encrypt and Decrypt give nullopt without an attached cipher, on a block the
// cipher refuses, or where a mode below says so.
#include <cstdint>
#include <optional>

#include "foundation/crypto/block_cipher.h"
#include "foundation/text/string.h"

class CipherMode {
  public:
    CipherMode() = default;
    CipherMode(const CipherMode&) = delete;
    CipherMode& operator=(const CipherMode&) = delete;
    virtual ~CipherMode() = default;

    void Attach(BlockCipher* cipher) { cipher_ = cipher; }
    BlockCipher* Cipher() const { return cipher_; }

    // The initialisation value (CFB) or counter block (CTR); false without a cipher or when the
    // value is not one block long.
    [[nodiscard]] bool SetIV(const String& value);
    // Counter block = value big-endian in bytes 0-3, zeros elsewhere.
    void SetCounter(uint32_t value);

    [[nodiscard]] virtual std::optional<String> Encrypt(const String& in) = 0;
    [[nodiscard]] virtual std::optional<String> Decrypt(const String& in) = 0;

  protected:
    BlockCipher* cipher_ = nullptr;
    String iv_;
};

// Each block alone; the input must be a whole number of blocks (pad first).
class EcbMode final : public CipherMode {
  public:
    std::optional<String> Encrypt(const String& in) override;
    std::optional<String> Decrypt(const String& in) override;
};

// Full-block cipher feedback from the initialisation value (zeros when none was set); a shorter
// last block takes as many key bytes.
class CfbMode final : public CipherMode {
  public:
    std::optional<String> Encrypt(const String& in) override;
    std::optional<String> Decrypt(const String& in) override;
};

// Counter mode: block i (from 0) is XORed with the encryption of the counter block whose bytes
// 12-15 hold i big-endian; block 0 uses the counter block as set. Encrypt and Decrypt are the same.
class CtrMode final : public CipherMode {
  public:
    std::optional<String> Encrypt(const String& in) override;
    std::optional<String> Decrypt(const String& in) override { return Encrypt(in); }
};

// OpenPGP CFB (RFC 4880, 13.9): a random block prefix plus a repeat of its last two bytes, a zero
// register, and with resynchronise set the resynchronisation after the prefix. Decrypt fails when
// the repeated bytes do not match (wrong key) or the input is shorter than the prefix.
class PgpCfbMode final : public CipherMode {
  public:
    explicit PgpCfbMode(bool resynchronise = true) : resynchronise_(resynchronise) {}
    std::optional<String> Encrypt(const String& in) override;
    std::optional<String> Decrypt(const String& in) override;

  private:
    bool resynchronise_;
};
