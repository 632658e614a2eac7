/*
 * Checks the MD5, SHA-1, SHA-256, SHA-512 and HMAC functions against published values, compared as
 * hex. Where the interest is in how input is fed or how long a key is, the tests compare two
 * routes to the same result: a context against the one-call function, or HmacSha1 against a
 * version written out here. Later tests pick the "abc" row of the digest table by its index 1, so
 * the order of the rows matters.
 */
#include "foundation/crypto/hash.h"

#include <gtest/gtest.h>

#include "foundation/crypto/hmac.h"
#include "support/hex_bytes.h"

namespace {

// Digests are lower-case hex of 32, 40, 64 and 128 digits, as ToHex must give them.
struct DigestCase {
    const char* message;
    const char* md5;
    const char* sha1;
    const char* sha256;
    const char* sha512;
};

// RFC 1321 and FIPS 180-4 example values.
const DigestCase kDigestCases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931b"
     "d47417a81a538327af927da3e"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d442"
     "3643ce80e2a9ac94fa54ca49f"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c"
     "7a71dd70354ec631238ca3445"},
};

TEST(Hash, PublishedValues) {
    // The empty message hashes padding alone. The 56-byte one leaves no room in a 64-byte block
    // for the marker byte and the 8-byte length (56 + 1 + 8 = 65), so MD5, SHA-1 and SHA-256 need
    // a second block.
    for (const DigestCase& c : kDigestCases) {
        EXPECT_EQ(ToHex(Md5Of(c.message)), c.md5) << c.message;
        EXPECT_EQ(ToHex(Sha1Of(c.message)), c.sha1) << c.message;
        EXPECT_EQ(ToHex(Sha256Of(c.message)), c.sha256) << c.message;
        EXPECT_EQ(ToHex(Sha512Of(c.message)), c.sha512) << c.message;
    }
}

TEST(Hash, Md5HexGivesRfc1321Texts) {
    EXPECT_EQ(Md5HexOfBuffer("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(Md5HexOfBuffer("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b");
    EXPECT_EQ(String("a").Md5Hex(), "0cc175b9c0f1b6a831c399e269772661");
    // Sha1() returns the raw digest bytes and needs ToHex, whereas Md5Hex() already returns text.
    EXPECT_EQ(ToHex(String("abc").Sha1().View()), kDigestCases[1].sha1);
}

TEST(Hash, PiecesGiveTheSameDigestAsOneFeed) {
    std::string message;
    for (int i = 0; i < 1000; ++i) message.push_back(static_cast<char>(i * 7));
    Sha256Context sha256;
    Sha512Context sha512;
    // The piece lengths run 1, 4, 13, 40, 121, 102, 45 and so on, so pieces end at uneven places
    // within the 64- and 128-byte blocks and some span several. The position advances by the old
    // step before the next one is worked out, and substr shortens the last piece.
    for (size_t at = 0, step = 1; at < message.size(); at += step, step = step * 3 % 131 + 1) {
        std::string_view piece = std::string_view(message).substr(at, step);
        sha256.Update(piece);
        sha512.Update(piece);
    }
    EXPECT_EQ(sha256.Final(), Sha256Of(message));
    EXPECT_EQ(sha512.Final(), Sha512Of(message));
    // Final starts a new message.
    sha256.Update("abc");
    EXPECT_EQ(ToHex(sha256.Final()), kDigestCases[1].sha256);
}

TEST(Hmac, Rfc2202And4231Values) {
    String key20 = String::Repeat("\x0b", 20);
    // 131 bytes exceed the 64-byte block of SHA-1 and SHA-256, so the key is hashed first. RFC
    // 2202 uses 80 such bytes for its SHA-1 case, hence the shorter view below.
    String long_key = String::Repeat("\xaa", 131);
    const char* long_text = "Test Using Larger Than Block-Size Key - Hash Key First";
    EXPECT_EQ(ToHex(HmacSha1("Hi There", key20)), "b617318655057264e28bc0b6fb378c8ef146be00");
    EXPECT_EQ(ToHex(HmacSha1("what do ya want for nothing?", "Jefe")),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(ToHex(HmacSha1(long_text, long_key.View().substr(0, 80))),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
    EXPECT_EQ(ToHex(HmacSha256("Hi There", key20)),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(ToHex(HmacSha256("what do ya want for nothing?", "Jefe")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(ToHex(HmacSha256(long_text, long_key)),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

// HMAC written out from the hash, to pin the block-size boundary of the key.
DigestBytes<20> ReferenceHmacSha1(std::string_view message, std::string key) {
    // A key of exactly 64 bytes is used as it is; from 65 on its 20-byte digest takes its place.
    if (key.size() > 64) {
        auto digest = Sha1Of(key);
        key.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
    }
    // Shorter keys and digests are filled up with zero bytes to one whole block before the pads
    // are applied.
    key.resize(64, '\0');
    std::string inner_pad(key), outer_pad(key);
    for (char& c : inner_pad) c ^= 0x36;
    for (char& c : outer_pad) c ^= 0x5c;
    auto inner = Sha1Of(inner_pad + std::string(message));
    return Sha1Of(outer_pad + std::string(reinterpret_cast<const char*>(inner.data()), inner.size()));
}

TEST(Hmac, KeysOfBlockSizeAndOneMore) {
    // 63 bytes get one zero of padding, 64 get none and 65 are hashed. Hashing already at 64 would
    // fail the middle case.
    for (size_t length : {63, 64, 65}) {
        std::string key(length, '\0');
        // No key byte is zero, so a lost last byte cannot pass for padding.
        for (size_t i = 0; i < length; ++i) key[i] = static_cast<char>(i + 1);
        EXPECT_EQ(HmacSha1("message", key), ReferenceHmacSha1("message", key)) << length;
    }
}

TEST(Hmac, ContextReusesItsKeyAndClearForgetsIt) {
    HmacSha1Context context("Jefe");
    context.Update("what do ya ");
    context.Update("want for nothing?");
    EXPECT_EQ(ToHex(context.Final()), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    // Final goes back to the keyed start, so the same message gives the same code without setting
    // the key again.
    context.Update("what do ya want for nothing?");
    EXPECT_EQ(ToHex(context.Final()), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    context.Clear();
    context.Update("x");
    // After Clear the context acts as one with an empty key, not as one that refuses input.
    EXPECT_EQ(context.Final(), HmacSha1("x", ""));
}

}  // namespace
