#pragma once
// A keyed block cipher: the interface shared by AES-128 and the RSA block of the document
// signature. Encrypt and Decrypt take exactly one block and fail on any other length, on a missing
// key or on a block the cipher refuses.
#include <cstdint>
#include <optional>

#include "foundation/text/string.h"

class BlockCipher {
  public:
    BlockCipher(const BlockCipher&) = delete;
    BlockCipher& operator=(const BlockCipher&) = delete;
    virtual ~BlockCipher() = default;

    int KeySize() const { return key_size_; }
    int BlockSize() const { return block_size_; }
    bool HasEncryptKey() const { return encrypt_key_set_; }
    bool HasDecryptKey() const { return decrypt_key_set_; }

    // Wipes the key; the cipher then refuses every block until keyed again.
    virtual void ClearKey() = 0;
    // One block from in to out (both BlockSize() bytes; they may be the same buffer). False without a
    // key or when the cipher refuses the block.
    [[nodiscard]] virtual bool EncryptBlock(const uint8_t* in, uint8_t* out) = 0;
    [[nodiscard]] virtual bool DecryptBlock(const uint8_t* in, uint8_t* out) = 0;

    [[nodiscard]] std::optional<String> Encrypt(const String& in);
    [[nodiscard]] std::optional<String> Decrypt(const String& in);

  protected:
    BlockCipher(int key_size, int block_size) : key_size_(key_size), block_size_(block_size) {}
    void SetKeyFlags(bool encrypt, bool decrypt) {
        encrypt_key_set_ = encrypt;
        decrypt_key_set_ = decrypt;
    }

  private:
    int key_size_;
    int block_size_;
    bool encrypt_key_set_ = false;
    bool decrypt_key_set_ = false;
};
