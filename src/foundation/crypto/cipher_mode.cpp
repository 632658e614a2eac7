/*
 * Runs an attached block cipher over Strings of more than one block. ECB uses both directions of
 * the cipher, while CFB, CTR and the OpenPGP variant call only EncryptBlock and XOR its output
 * with the data. The register or counter block comes from iv_, except in the OpenPGP mode, which
 * starts from zeros and carries its own random prefix. A refused block abandons the whole result,
 * so callers get no partial output.
 */
#include "foundation/crypto/cipher_mode.h"

#include <vector>

#include "foundation/crypto/random.h"

namespace {

const uint8_t* BytesOf(const String& text) { return reinterpret_cast<const uint8_t*>(text.Data()); }

// Full-block CFB over in, starting from register iv (one block).
std::optional<String> CfbRun(BlockCipher& cipher, std::string_view iv, std::string_view in, bool encrypt) {
    const int block = cipher.BlockSize();
    // reg is what the cipher encrypts next and key the resulting key bytes; iv must be exactly one
    // block long, because EncryptBlock reads a full block from reg.
    std::vector<uint8_t> reg(iv.begin(), iv.end()), key(block);
    String out;
    out.Resize(static_cast<int>(in.size()));
    auto* target = reinterpret_cast<uint8_t*>(out.Buffer());
    auto* source = reinterpret_cast<const uint8_t*>(in.data());
    for (size_t at = 0; at < in.size(); at += block) {
        if (!cipher.EncryptBlock(reg.data(), key.data())) return std::nullopt;
        // With 16-byte blocks and 20 bytes of input, the second round has n = 4 and leaves the
        // other 12 key bytes unused.
        size_t n = std::min<size_t>(block, in.size() - at);
        for (size_t i = 0; i < n; ++i) {
            target[at + i] = source[at + i] ^ key[i];
            // The register must take the ciphertext in both directions: that is the output when
            // encrypting and the input when decrypting. Otherwise the two sides would drift apart
            // after the first block.
            reg[i] = encrypt ? target[at + i] : source[at + i];
        }
    }
    return out;
}

}  // namespace

bool CipherMode::SetIV(const String& value) {
    if (!cipher_ || value.Length() != cipher_->BlockSize()) return false;
    iv_ = value;
    return true;
}

void CipherMode::SetCounter(uint32_t value) {
    String block;
    // Without a cipher a 16-byte block is assumed. If a cipher of another block size is attached
    // later, RegisterOrZeros finds the length wrong and uses zeros instead.
    block.Resize(cipher_ ? cipher_->BlockSize() : 16);
    char* bytes = block.Buffer();
    std::memset(bytes, 0, block.Length());
    // The shifts run 24, 16, 8, 0, so 0x01020304 is stored as the bytes 01 02 03 04.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (24 - 8 * i));
    iv_ = block;
}

namespace {

std::optional<String> EcbRun(BlockCipher* cipher, const String& in, bool encrypt) {
    if (!cipher) return std::nullopt;
    const int block = cipher->BlockSize();
    // Empty input passes and gives an empty result without calling the cipher.
    if (in.Length() % block != 0) return std::nullopt;
    String out;
    out.Resize(in.Length());
    auto* target = reinterpret_cast<uint8_t*>(out.Buffer());
    for (int at = 0; at < in.Length(); at += block) {
        bool done = encrypt ? cipher->EncryptBlock(BytesOf(in) + at, target + at)
                            : cipher->DecryptBlock(BytesOf(in) + at, target + at);
        if (!done) return std::nullopt;
    }
    return out;
}

// The register of CFB and the counter block of CTR: the value set, or zeros.
String RegisterOrZeros(const String& iv, int block) {
    // The length is tested again because the cipher may have been replaced since the value was
    // set.
    if (iv.Length() == block) return iv;
    String zeros;
    zeros.Resize(block);
    std::memset(zeros.Buffer(), 0, block);
    return zeros;
}

}  // namespace

std::optional<String> EcbMode::Encrypt(const String& in) { return EcbRun(cipher_, in, true); }

std::optional<String> EcbMode::Decrypt(const String& in) { return EcbRun(cipher_, in, false); }

std::optional<String> CfbMode::Encrypt(const String& in) {
    if (!cipher_) return std::nullopt;
    return CfbRun(*cipher_, RegisterOrZeros(iv_, cipher_->BlockSize()), in, true);
}

std::optional<String> CfbMode::Decrypt(const String& in) {
    if (!cipher_) return std::nullopt;
    return CfbRun(*cipher_, RegisterOrZeros(iv_, cipher_->BlockSize()), in, false);
}

std::optional<String> CtrMode::Encrypt(const String& in) {
    // The block index is written to bytes 12 to 15, so a shorter block has no room for it.
    if (!cipher_ || cipher_->BlockSize() < 16) return std::nullopt;
    const int block = cipher_->BlockSize();
    String counter_text = RegisterOrZeros(iv_, block);
    std::vector<uint8_t> counter(BytesOf(counter_text), BytesOf(counter_text) + block), key(block);
    String out;
    out.Resize(in.Length());
    auto* target = reinterpret_cast<uint8_t*>(out.Buffer());
    uint32_t index = 0;
    for (int at = 0; at < in.Length(); at += block, ++index) {
        // Block 0 keeps bytes 12 to 15 as they were set. From block 1 on they are overwritten, not
        // added to: block 1 gets 00 00 00 01 whatever stood there, while the other bytes stay as
        // set.
        if (index > 0)
            for (int i = 0; i < 4; ++i) counter[12 + i] = static_cast<uint8_t>(index >> (24 - 8 * i));
        if (!cipher_->EncryptBlock(counter.data(), key.data())) return std::nullopt;
        int n = std::min(block, in.Length() - at);
        for (int i = 0; i < n; ++i) target[at + i] = BytesOf(in)[at + i] ^ key[i];
    }
    return out;
}

std::optional<String> PgpCfbMode::Encrypt(const String& in) {
    if (!cipher_) return std::nullopt;
    const int block = cipher_->BlockSize();
    // The empty String makes the helper return zeros; a value given to SetIV plays no part in this
    // mode.
    String zeros = RegisterOrZeros(String(), block);
    String prefix;
    prefix.Resize(block + 2);
    char* bytes = prefix.Buffer();
    RandomBytes(bytes, block);
    // With 16-byte blocks, bytes 16 and 17 repeat bytes 14 and 15, which is what Decrypt compares.
    bytes[block] = bytes[block - 2];
    bytes[block + 1] = bytes[block - 1];
    if (!resynchronise_) return CfbRun(*cipher_, zeros, prefix + in, true);

    std::optional<String> head = CfbRun(*cipher_, zeros, prefix, true);
    if (!head) return std::nullopt;
    // The data starts from a fresh register: the last full block of the prefix's ciphertext. With
    // 16-byte blocks the prefix is 18 bytes and the register is its bytes 2 to 17.
    std::optional<String> body = CfbRun(*cipher_, head->View().substr(2, block), in, true);
    if (!body) return std::nullopt;
    return *head + *body;
}

std::optional<String> PgpCfbMode::Decrypt(const String& in) {
    if (!cipher_) return std::nullopt;
    const int block = cipher_->BlockSize();
    // This also guarantees that the substr calls and the byte comparison below stay inside the
    // text.
    if (in.Length() < block + 2) return std::nullopt;
    String zeros = RegisterOrZeros(String(), block);
    std::optional<String> plain;
    if (!resynchronise_) {
        plain = CfbRun(*cipher_, zeros, in, false);
    } else {
        std::optional<String> head = CfbRun(*cipher_, zeros, in.View().substr(0, block + 2), false);
        // The register is read from the input, since the ciphertext of the prefix is already
        // there; the data can be decrypted independently of the head.
        std::optional<String> body =
            CfbRun(*cipher_, in.View().substr(2, block), in.View().substr(block + 2), false);
        if (head && body) plain = *head + *body;
    }
    if (!plain) return std::nullopt;
    // The quick check: a wrong key almost never repeats the two bytes.
    if (plain->Byte(block - 2) != plain->Byte(block) || plain->Byte(block - 1) != plain->Byte(block + 1))
        return std::nullopt;
    // Drops the prefix: with 16-byte blocks, 30 bytes of input give 12 bytes of data, and 18 bytes
    // give an empty String.
    return plain->Mid(block + 2, plain->Length() - block - 2);
}
