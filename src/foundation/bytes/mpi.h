#pragma once
// Mpi: a multi-precision number as OpenPGP stores it, bytes most significant first. The bytes are
// wiped when the number is freed or replaced, since these numbers are often key material.
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/bytes/byte_buffer.h"
#include "foundation/crypto/block_cipher.h"
#include "foundation/text/string.h"

class Mpi {
  public:
    Mpi() = default;
    Mpi(const Mpi& other) = default;
    Mpi& operator=(const Mpi& other);
    ~Mpi();

    // The number from bytes, most significant first when big_endian, else least significant first.
    static Mpi Import(const void* bytes, int length, bool big_endian);
    // The OpenPGP form: a 16-bit bit count in the buffer's byte order, then (bits + 7) / 8 bytes
    // (reversed in a little-endian buffer). nullopt when the buffer ends first.
    static std::optional<Mpi> ReadFrom(ByteBuffer& buffer);

    // The stored bytes, most significant first (leading zeros kept).
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // Bytes without the leading zeros.
    int SignificantLength() const;
    // The number right-aligned in a zeroed buffer of length bytes, reversed for little-endian;
    // false when it does not fit.
    [[nodiscard]] bool Export(void* buffer, int length, bool big_endian) const;
    // With openpgp: the 16-bit big-endian count of significant bits, then the significant bytes;
    // without: the stored bytes.
    [[nodiscard]] String ToString(bool openpgp) const;
    // The number right-aligned in one block of the cipher, run through it and stored back; false
    // when it does not fit or the cipher refuses the block.
    [[nodiscard]] bool Encipher(BlockCipher& cipher);
    [[nodiscard]] bool Decipher(BlockCipher& cipher);

  private:
    void Wipe();
    bool RunCipher(BlockCipher& cipher, bool encrypt);

    std::vector<uint8_t> bytes_;
};
