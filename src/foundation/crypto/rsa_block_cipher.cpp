/*
 * Runs RSA on single big-endian blocks, while the key record and its arithmetic are little-endian,
 * so each block is reversed on the way in and out. The setters fill the record and then set the
 * key flags, and both block operations refuse to run without their key. Public results pass
 * through a shared cache; private ones are not stored.
 */
#include "foundation/crypto/rsa_block_cipher.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <vector>

#include "foundation/crypto/hash.h"
#include "foundation/crypto/random.h"

namespace {

struct CachedResult {
    String key;
    String result;
};

constexpr size_t kCacheEntries = 16;

std::vector<CachedResult>& Cache() {
    static std::vector<CachedResult> cache;
    return cache;
}

String CacheKey(const RsaKey& key, const uint8_t* in) {
    Md5Context md5;
    // The record has no padding (5 * 64 + 4 + 128 = 452 bytes), so equal keys hash alike. Another
    // key gives other cache keys, so changing it needs no flush.
    md5.Update(&key, sizeof key);
    md5.Update(in, RsaBlockCipher::kSize);
    return DigestToString(md5.Final());
}

void Remember(String key, String result) {
    std::vector<CachedResult>& cache = Cache();
    if (cache.size() < kCacheEntries) {
        cache.push_back({std::move(key), std::move(result)});
        return;
    }
    uint8_t pick;
    RandomBytes(&pick, 1);
    // The cache is full here with 16 entries, and 16 divides 256, so one random byte picks every
    // slot with equal chance.
    cache[pick % cache.size()] = {std::move(key), std::move(result)};
}

template <size_t N>
bool ExportLittleEndian(const Mpi& number, std::array<uint8_t, N>& out) {
    return number.Export(out.data(), static_cast<int>(N), false);
}

RsaBlock Reversed(const uint8_t* in) {
    RsaBlock block;
    std::reverse_copy(in, in + RsaBlockCipher::kSize, block.begin());
    return block;
}

}  // namespace

void RsaBlockCipher::ClearKey() {
    key_.Wipe();
    SetKeyFlags(false, false);
}

bool RsaBlockCipher::SetPublicKey(const Mpi& n, const Mpi& e) {
    ClearKey();
    std::array<uint8_t, 4> exponent{};
    if (!ExportLittleEndian(n, key_.n) || !ExportLittleEndian(e, exponent)) {
        ClearKey();
        return false;
    }
    // Bytes 01 00 01 00 give 65537. The top byte is widened first because shifting it by 24 as an
    // int could overflow.
    key_.e = exponent[0] | exponent[1] << 8 | exponent[2] << 16 | static_cast<uint32_t>(exponent[3]) << 24;
    SetKeyFlags(true, false);
    return true;
}

bool RsaBlockCipher::SetPrivateKey(const Mpi& n, const Mpi& e, const Mpi& d, const Mpi& p, const Mpi& q) {
    RsaBlock d_bytes{};
    // SetPublicKey must run first, as it wipes the record, and RsaDeriveCrt last, as it reads the
    // p and q just stored.
    if (!SetPublicKey(n, e) || !ExportLittleEndian(d, d_bytes) || !ExportLittleEndian(p, key_.p) ||
        !ExportLittleEndian(q, key_.q) || !RsaDeriveCrt(key_, d_bytes)) {
        std::fill(d_bytes.begin(), d_bytes.end(), 0);
        ClearKey();
        return false;
    }
    std::fill(d_bytes.begin(), d_bytes.end(), 0);
    SetKeyFlags(true, true);
    return true;
}

bool RsaBlockCipher::EncryptBlock(const uint8_t* in, uint8_t* out) {
    if (!HasEncryptKey()) return false;
    String cache_key = CacheKey(key_, in);
    for (const CachedResult& entry : Cache()) {
        if (entry.key == cache_key) {
            std::memcpy(out, entry.result.Data(), kSize);
            return true;
        }
    }
    RsaBlock block = Reversed(in);
    if (!RsaPublic(key_, block)) return false;
    std::reverse_copy(block.begin(), block.end(), out);
    Remember(cache_key, String(out, kSize));
    return true;
}

bool RsaBlockCipher::DecryptBlock(const uint8_t* in, uint8_t* out) {
    if (!HasDecryptKey()) return false;
    RsaBlock block = Reversed(in);
    bool done = RsaPrivate(block, key_);
    if (done) std::reverse_copy(block.begin(), block.end(), out);
    // Wiped on both paths, since after success it holds the private result; on failure out is left
    // unwritten.
    OPENSSL_cleanse(block.data(), block.size());
    return done;
}
