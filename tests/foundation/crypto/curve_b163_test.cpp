/*
 * Checks point generation, validation, shared points, signatures, hashing and certificate parsing
 * for curve B-163. Every number is six 32-bit words, least significant first, so word 5 holds bits
 * 160 and up. The base point and the order are pinned to constants. Tests that draw scalars from
 * EcGenerateScalar have no fixed answer, so they compare results with one another.
 */
#include "foundation/crypto/curve_b163.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// FIPS 186 B-163: Gx, Gy and n, least significant word first.
const EcWords kGx = {0xe8343e36, 0xd4994637, 0xa0991168, 0x86a2d57e, 0xf0eba162, 0x3};
const EcWords kGy = {0x797324f1, 0xb11c5c0c, 0xa2cdd545, 0x71a0094f, 0xd51fbc6c, 0x0};
const EcWords kN = {0xa4234c33, 0x77e70c12, 0x000292fe, 0x00000000, 0x00000000, 0x4};

// Adds two field elements: in a binary field, addition is XOR of the words, with no carry between
// them.
EcWords Xor(const EcWords& a, const EcWords& b) {
    EcWords out;
    for (int i = 0; i < 6; ++i) out[i] = a[i] ^ b[i];
    return out;
}

// Bytes step by 5 from the seed and wrap at 256, so Message(1) starts 1, 6, 11 and two different
// seeds differ in every byte.
EcMessage Message(uint8_t seed) {
    EcMessage message;
    for (int i = 0; i < 64; ++i) message[i] = static_cast<uint8_t>(seed + i * 5);
    return message;
}

TEST(CurveB163, BasePointAndItsNegative) {
    EXPECT_EQ(EcOrder(), kN);
    EcWords one = {1, 0, 0, 0, 0, 0};
    std::optional<EcPoint> g = EcPublicKey(one);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, kGx);
    EXPECT_EQ(g->y, kGy);
    EcWords n_minus_1 = kN;
    // The low word is 0xa4234c33, so taking 1 off needs no borrow from the next word.
    n_minus_1[0] -= 1;
    std::optional<EcPoint> negative = EcPublicKey(n_minus_1);
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->x, kGx);
    // (n-1)G is -G, and on a binary curve the negative of (x, y) is (x, x + y).
    EXPECT_EQ(negative->y, Xor(kGx, kGy));
    // Both n and 0 lead to the point at infinity, which has no x and y to return.
    EXPECT_FALSE(EcPublicKey(kN));
    EXPECT_FALSE(EcPublicKey(EcWords{}));
}

TEST(CurveB163, ValidationRefusesUnreducedAndOffCurvePoints) {
    EXPECT_TRUE(EcValidatePoint({kGx, kGy}));
    EcPoint off = {kGx, kGy};
    off.y[0] ^= 1;
    EXPECT_FALSE(EcValidatePoint(off));
    EcPoint unreduced = {kGx, kGy};
    unreduced.x[5] |= 8;  // degree 163
    EXPECT_FALSE(EcValidatePoint(unreduced));
    EXPECT_FALSE(EcSharedPoint(off, EcGenerateScalar()));
}

TEST(CurveB163, SharedPointsAgreeAndCofactorDoubles) {
    EcWords a = EcGenerateScalar(), b = EcGenerateScalar();
    std::optional<EcPoint> pa = EcPublicKey(a), pb = EcPublicKey(b);
    ASSERT_TRUE(pa && pb);
    std::optional<EcPoint> ab = EcSharedPoint(*pb, a), ba = EcSharedPoint(*pa, b);
    ASSERT_TRUE(ab && ba);
    EXPECT_EQ(*ab, *ba);
    // The cofactor of B-163 is 2, so multiplying G by it must give the public key of scalar 2.
    EXPECT_EQ(EcCofactorMultiply(*EcPublicKey({1, 0, 0, 0, 0, 0})), EcPublicKey({2, 0, 0, 0, 0, 0}));
}

TEST(CurveB163, SignaturesVerifyOnlyForTheirMessageAndKeyId) {
    EcWords d = EcGenerateScalar();
    EcPoint q = *EcPublicKey(d);
    EcMessage message = Message(1);
    std::optional<EcSignature> signature = EcSign(d, message, 77);
    ASSERT_TRUE(signature);
    EXPECT_TRUE(EcVerify(message, 77, q, *signature));
    EXPECT_FALSE(EcVerify(message, 78, q, *signature));
    EXPECT_FALSE(EcVerify(Message(2), 77, q, *signature));
    EXPECT_FALSE(EcVerify(message, 77, *EcPublicKey(EcGenerateScalar()), *signature));

    // Valid r and s lie in 1 to n-1; zero and n are the nearest values outside that range.
    EcSignature bad = *signature;
    bad.r = {};
    EXPECT_FALSE(EcVerify(message, 77, q, bad));
    bad = *signature;
    bad.s = {};
    EXPECT_FALSE(EcVerify(message, 77, q, bad));
    bad = *signature;
    bad.r = kN;
    EXPECT_FALSE(EcVerify(message, 77, q, bad));
    bad = *signature;
    bad.s = kN;
    EXPECT_FALSE(EcVerify(message, 77, q, bad));
    EXPECT_FALSE(EcSign(kN, message, 77));
}

TEST(CurveB163, HashIsFixedAnd163BitsWide) {
    EcWords first = EcHash(Message(9));
    EXPECT_EQ(first, EcHash(Message(9)));
    EXPECT_NE(first, EcHash(Message(10)));
    // 163 bits are five full words and 3 bits more, so the top word is at most 7.
    EXPECT_LE(first[5], 7u);
}

// Six header fields take 47 characters, and six numbers of a dash and 48 hex digits take 294, 341
// in all. Digits run from the most significant down, so the leading ABCDEF lands in word 5.
std::string Certificate() {
    std::string text = "0A-00000001-42313633-000000A3-00000000-DEADBEEF";
    text += "-" + std::string(47, '0') + "1";
    text += "-ABCDEF" + std::string(42, '0');
    for (int i = 0; i < 4; ++i) text += "-" + std::string(48, '0');
    return text;
}

TEST(KeyCertificate, ParsesTheWholeTextOnly) {
    std::string text = Certificate();
    ASSERT_EQ(text.size(), 341u);
    std::optional<KeyCertificate> certificate = ParseKeyCertificate(text);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(certificate->type, 0x0Au);
    EXPECT_TRUE(certificate->IsForCurveB163());
    EXPECT_EQ(certificate->KeyId(), 0xDEADBEEFu);
    EXPECT_EQ(certificate->numbers[0], (EcWords{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(certificate->numbers[1], (EcWords{0, 0, 0, 0, 0, 0xABCDEF00}));

    std::string lower = text;
    lower[47] = 'd';
    std::string no_dash = text;
    no_dash[2] = '0';
    std::string short_number = text.substr(0, 47) + text.substr(48);
    for (const std::string& bad : {lower, no_dash, short_number, text + "0", text.substr(0, 340)})
        EXPECT_FALSE(ParseKeyCertificate(bad)) << bad;
}

}  // namespace
