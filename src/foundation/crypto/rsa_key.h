#pragma once
// RSA-1024 arithmetic on the key record: every number least significant byte first. OpenSSL's big
// numbers do the modular work. The record is wiped on destruction.
#include <array>
#include <cstdint>

// 1024-bit numbers as 128 little-endian bytes; halves as 64.
using RsaBlock = std::array<uint8_t, 128>;
using RsaHalf = std::array<uint8_t, 64>;

struct RsaKey {
    RsaHalf p{};
    RsaHalf q{};
    RsaHalf dp{};    // d mod (p - 1)
    RsaHalf dq{};    // d mod (q - 1)
    RsaHalf pinv{};  // p^-1 mod q
    uint32_t e = 0;
    RsaBlock n{};

    RsaKey() = default;
    RsaKey(const RsaKey&) = default;
    RsaKey& operator=(const RsaKey&) = default;
    ~RsaKey() { Wipe(); }
    void Wipe();
    // A public key has zeros in the five private fields.
    bool HasPrivatePart() const;
};
static_assert(sizeof(RsaKey) == 452, "the key record is 452 bytes");

// block := block^e mod n. False when the block is not below n or the key has no modulus.
[[nodiscard]] bool RsaPublic(const RsaKey& key, RsaBlock& block);
// block := block^d mod n through the Chinese remainder theorem. False when the block is not below n
// or the key has no private part.
[[nodiscard]] bool RsaPrivate(RsaBlock& block, const RsaKey& key);
// Fills dp, dq and pinv from p, q and d. False when p or q is not usable (zero or even).
[[nodiscard]] bool RsaDeriveCrt(RsaKey& key, const RsaBlock& d);
