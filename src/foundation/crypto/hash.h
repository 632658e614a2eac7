#pragma once
// Message digests MD5, SHA-1, SHA-256 and SHA-512 (OpenSSL computes them). A context is fed any
// number of byte ranges; Final returns the digest, wipes the state and leaves the context ready for
// a new message.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/text/string.h"

struct evp_md_ctx_st;
struct evp_md_st;

template <size_t N>
using DigestBytes = std::array<uint8_t, N>;

// The common body of the four contexts; not used on its own.
class HashContext {
  public:
    HashContext(const HashContext&) = delete;
    HashContext& operator=(const HashContext&) = delete;
    ~HashContext();

    void Update(const void* bytes, size_t count);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // Forgets what was fed and starts a new message.
    void Restart();

  protected:
    explicit HashContext(const evp_md_st* algorithm);
    // Pads, writes the digest to out and starts a fresh message.
    void FinishInto(uint8_t* out);

  private:
    const evp_md_st* algorithm_;
    evp_md_ctx_st* context_;
};

template <size_t N, const evp_md_st* (*Algorithm)()>
class DigestContext : public HashContext {
  public:
    static constexpr size_t kDigestSize = N;
    using Digest = DigestBytes<N>;
    DigestContext() : HashContext(Algorithm()) {}
    [[nodiscard]] Digest Final() {
        Digest digest;
        FinishInto(digest.data());
        return digest;
    }
};

namespace hash_algorithms {
const evp_md_st* Md5();
const evp_md_st* Sha1();
const evp_md_st* Sha256();
const evp_md_st* Sha512();
}  // namespace hash_algorithms

using Md5Context = DigestContext<16, hash_algorithms::Md5>;
using Sha1Context = DigestContext<20, hash_algorithms::Sha1>;
using Sha256Context = DigestContext<32, hash_algorithms::Sha256>;
using Sha512Context = DigestContext<64, hash_algorithms::Sha512>;

// One-call digests.
[[nodiscard]] DigestBytes<16> Md5Of(std::string_view bytes);
[[nodiscard]] DigestBytes<20> Sha1Of(std::string_view bytes);
[[nodiscard]] DigestBytes<32> Sha256Of(std::string_view bytes);
[[nodiscard]] DigestBytes<64> Sha512Of(std::string_view bytes);

// Lower-case hexadecimal text of bytes, two digits per byte.
[[nodiscard]] String HexOfBytes(const uint8_t* bytes, size_t count);
[[nodiscard]] inline String Md5ToHex(const DigestBytes<16>& digest) {
    return HexOfBytes(digest.data(), digest.size());
}
// The 32-digit lower-case MD5 text of the bytes.
[[nodiscard]] inline String Md5HexOfBuffer(std::string_view bytes) { return Md5ToHex(Md5Of(bytes)); }

template <size_t N>
String DigestToString(const DigestBytes<N>& digest) {
    return String(digest.data(), static_cast<int>(N));
}
