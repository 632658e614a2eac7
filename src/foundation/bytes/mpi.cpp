/*
 * Holds big numbers as bytes, most significant first, and converts them to and from buffers,
 * strings and cipher blocks. Little-endian input and output is handled by reversing at the edges,
 * so the other code sees one order. Wipe clears the old bytes before they are replaced or freed.
 */
#include "foundation/bytes/mpi.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

Mpi& Mpi::operator=(const Mpi& other) {
    // Without this test, self-assignment would wipe the source before copying it.
    if (this != &other) {
        Wipe();
        bytes_ = other.bytes_;
    }
    return *this;
}

Mpi::~Mpi() { Wipe(); }

void Mpi::Wipe() {
    // Overwrites the bytes while the vector still covers them; clear() alone would leave them in
    // memory.
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_.clear();
}

Mpi Mpi::Import(const void* bytes, int length, bool big_endian) {
    Mpi number;
    auto* source = static_cast<const uint8_t*>(bytes);
    number.bytes_.assign(source, source + std::max(length, 0));
    if (!big_endian) std::reverse(number.bytes_.begin(), number.bytes_.end());
    return number;
}

std::optional<Mpi> Mpi::ReadFrom(ByteBuffer& buffer) {
    // Replaces any mark the caller had set. When the number's bytes are incomplete, going back to
    // it returns the bit count too, so the whole read can be repeated.
    buffer.Mark();
    std::optional<uint16_t> bits = buffer.ReadU16();
    if (!bits) return std::nullopt;
    // Rounds up to whole bytes: 9 bits take 2 bytes, 0 bits take none.
    int length = (*bits + 7) / 8;
    if (buffer.Remaining() < length) {
        buffer.ResetToMark();
        return std::nullopt;
    }
    Mpi number;
    number.bytes_.resize(length);
    if (length) buffer.Read(number.bytes_.data(), length);
    if (!buffer.IsBigEndian()) std::reverse(number.bytes_.begin(), number.bytes_.end());
    return number;
}

int Mpi::SignificantLength() const {
    auto first = std::find_if(bytes_.begin(), bytes_.end(), [](uint8_t b) { return b != 0; });
    return static_cast<int>(bytes_.end() - first);
}

bool Mpi::Export(void* buffer, int length, bool big_endian) const {
    int significant = SignificantLength();
    if (significant > length) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, length);
    // Copies from the end of the stored bytes: 00 01 02 exported to 4 bytes gives 00 00 01 02, or
    // 02 01 00 00 after the reversal.
    std::memcpy(out + length - significant, bytes_.data() + bytes_.size() - significant, significant);
    if (!big_endian) std::reverse(out, out + length);
    return true;
}

String Mpi::ToString(bool openpgp) const {
    if (!openpgp) return String(bytes_.data(), static_cast<int>(bytes_.size()));
    int significant = SignificantLength();
    const uint8_t* start = bytes_.data() + bytes_.size() - significant;
    // For 01 00 01 this is 2 * 8 + 1 = 17 bits. Zero is handled apart because __builtin_clz is
    // undefined for 0.
    int bits = significant ? (significant - 1) * 8 + (32 - __builtin_clz(start[0])) : 0;
    String out;
    out.AppendChar(static_cast<char>(bits >> 8));
    out.AppendChar(static_cast<char>(bits));
    out.AppendBytes(start, significant);
    return out;
}

// Works on a scratch block, so the number is unchanged if the cipher refuses; the scratch is wiped
// either way. On success the number takes the full block size, leading zeros included.
bool Mpi::RunCipher(BlockCipher& cipher, bool encrypt) {
    std::vector<uint8_t> block(cipher.BlockSize());
    if (!Export(block.data(), static_cast<int>(block.size()), true)) return false;
    bool done = encrypt ? cipher.EncryptBlock(block.data(), block.data())
                        : cipher.DecryptBlock(block.data(), block.data());
    if (done) {
        Wipe();
        bytes_ = block;
    }
    OPENSSL_cleanse(block.data(), block.size());
    return done;
}

bool Mpi::Encipher(BlockCipher& cipher) { return RunCipher(cipher, true); }

bool Mpi::Decipher(BlockCipher& cipher) { return RunCipher(cipher, false); }
