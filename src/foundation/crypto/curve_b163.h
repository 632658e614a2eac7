#pragma once
// Elliptic-curve operations on NIST B-163 (sect163r2) for the tunnel-engine client: key pairs,
// Diffie-Hellman shared points and ECDSA-style signatures over the program's own 64-byte message
// hash. OpenSSL does the curve arithmetic. Numbers are six 32-bit words, least significant first.
// Every operation that could meet the point at infinity or an invalid input reports it as nullopt
// or false.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

using EcWords = std::array<uint32_t, 6>;

struct EcPoint {
    EcWords x{};
    EcWords y{};
    friend bool operator==(const EcPoint&, const EcPoint&) = default;
};

struct EcSignature {
    EcWords r{};
    EcWords s{};
};

// The 64 bytes that a signature covers.
using EcMessage = std::array<uint8_t, 64>;

// The order n of the base point and the base point G.
const EcWords& EcOrder();
const EcPoint& EcBasePoint();

// A random scalar in 1..n-1 from RandomBytes.
[[nodiscard]] EcWords EcGenerateScalar();
// scalar * G; nullopt for the point at infinity.
[[nodiscard]] std::optional<EcPoint> EcPublicKey(const EcWords& scalar);
// True when both coordinates are below x^163, the point lies on the curve and n times it is the
// point at infinity.
[[nodiscard]] bool EcValidatePoint(const EcPoint& point);
// scalar * peer after validating the peer; nullopt for an invalid peer or the point at infinity.
[[nodiscard]] std::optional<EcPoint> EcSharedPoint(const EcPoint& peer, const EcWords& scalar);
// 2 * point (the cofactor); nullopt for the point at infinity.
[[nodiscard]] std::optional<EcPoint> EcCofactorMultiply(const EcPoint& point);

// The 163-bit message hash of signatures: Matyas-Meyer-Oseas and Davies-Meyer chains over AES-128.
[[nodiscard]] EcWords EcHash(const EcMessage& message);
[[nodiscard]] bool EcVerify(const EcMessage& message, uint32_t key_id, const EcPoint& public_key,
                            const EcSignature& signature);
// A signature under the private scalar with a random nonce; nullopt for a scalar outside 1..n-1.
[[nodiscard]] std::optional<EcSignature> EcSign(const EcWords& private_scalar, const EcMessage& message,
                                                uint32_t key_id);

// A key certificate: "TT-WWWWWWWW" x5 "-" + 48 digits x6, upper-case hexadecimal, 341 characters.
struct KeyCertificate {
    static constexpr uint32_t kCurveName = 0x42313633;  // "B163" in word 1
    static constexpr uint32_t kCurveBits = 163;         // in word 2

    uint32_t type = 0;
    std::array<uint32_t, 5> words{};
    std::array<EcWords, 6> numbers{};

    // Word 4 and numbers 0 and 1 of a certificate for this curve.
    bool IsForCurveB163() const { return words[1] == kCurveName && words[2] == kCurveBits; }
    uint32_t KeyId() const { return words[4]; }
    EcPoint PublicPoint() const { return {numbers[0], numbers[1]}; }
};

// The certificate when the whole text is exactly one, else nullopt.
[[nodiscard]] std::optional<KeyCertificate> ParseKeyCertificate(std::string_view text);
