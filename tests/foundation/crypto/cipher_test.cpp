/*
 * Checks AES-128, the ECB, CFB, CTR and PGP CFB modes built on it, the random source and the
 * search through stored service keys. A mode works on an Aes128 attached by pointer, so the cipher
 * must outlive it and is given its key first; an IV or counter is set after that. Failure, such as
 * a wrong length or no key, is reported by an empty optional or false. FindStoredKey deciphers
 * base64 entries under a master key and leaves it to a callback to say which resulting key fits.
 */
#include <gtest/gtest.h>

#include "foundation/crypto/aes128.h"
#include "foundation/crypto/cipher_mode.h"
#include "foundation/crypto/hmac.h"
#include "foundation/crypto/random.h"
#include "foundation/crypto/stored_keys.h"
#include "foundation/settings/program_settings.h"
#include "support/hex_bytes.h"

namespace {

TEST(Aes128, Fips197ExampleAndItsInverse) {
    Aes128 aes;
    ASSERT_TRUE(aes.SetKey(FromHex("000102030405060708090a0b0c0d0e0f")));
    std::optional<String> cipher = aes.Encrypt(FromHex("00112233445566778899aabbccddeeff"));
    ASSERT_TRUE(cipher);
    EXPECT_EQ(ToHex(cipher->View()), "69c4e0d86a7b0430d8cdb78070b4c55a");
    EXPECT_EQ(ToHex(aes.Decrypt(*cipher)->View()), "00112233445566778899aabbccddeeff");
    // The text is 15 bytes long and a single block must be exactly 16.
    EXPECT_FALSE(aes.Encrypt(String("fifteen bytes!!")));
}

TEST(Aes128, RefusesOtherKeyLengthsAndWorksOnlyWithAKey) {
    Aes128 aes;
    String block = String::Repeat("x", 16);
    EXPECT_FALSE(aes.Encrypt(block));
    ASSERT_TRUE(aes.SetKey(String::Repeat("k", 16)));
    // A refused key also drops the one set before, so a caller that misses the failure cannot go
    // on encrypting under the old key.
    EXPECT_FALSE(aes.SetKey(String::Repeat("k", 24)));
    EXPECT_FALSE(aes.HasEncryptKey());
    EXPECT_FALSE(aes.Encrypt(block));
}

TEST(CipherMode, EcbTakesOnlyWholeBlocks) {
    Aes128 aes;
    ASSERT_TRUE(aes.SetKey(String::Repeat("k", 16)));
    EcbMode ecb;
    EXPECT_FALSE(ecb.Encrypt(String::Repeat("a", 32)));  // no cipher attached
    ecb.Attach(&aes);
    std::optional<String> out = ecb.Encrypt(String::Repeat("a", 32));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Length(), 32);
    // ECB enciphers each block by itself, so equal blocks of plaintext give equal blocks of
    // output.
    EXPECT_EQ(out->Mid(0, 16), out->Mid(16, 16));
    EXPECT_EQ(ecb.Decrypt(*out), String::Repeat("a", 32));
    // No padding is added, so 33 bytes are refused instead of being extended to 48.
    EXPECT_FALSE(ecb.Encrypt(String::Repeat("a", 33)));
}

TEST(CipherMode, CfbMatchesSp800_38aAndTakesAShortLastBlock) {
    Aes128 aes;
    ASSERT_TRUE(aes.SetKey(FromHex("2b7e151628aed2a6abf7158809cf4f3c")));
    CfbMode cfb;
    // Without a cipher attached even an IV of the right length is refused, so Attach has to come
    // before SetIV.
    EXPECT_FALSE(cfb.SetIV(FromHex("000102030405060708090a0b0c0d0e0f")));
    cfb.Attach(&aes);
    EXPECT_FALSE(cfb.SetIV(String("short")));
    ASSERT_TRUE(cfb.SetIV(FromHex("000102030405060708090a0b0c0d0e0f")));
    String plain = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    EXPECT_EQ(ToHex(cfb.Encrypt(plain)->View()),
              "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b");
    // 20 bytes are one whole block and four bytes more.
    String short_plain = plain.Mid(0, 20);
    std::optional<String> short_cipher = cfb.Encrypt(short_plain);
    // The output equals the first 20 bytes of the longer one, so each call starts again from the
    // IV that was set and does not carry on from the call before.
    EXPECT_EQ(ToHex(short_cipher->View()), "3b3fd92eb72dad20333449f8e83cfb4ac8a64537");
    EXPECT_EQ(cfb.Decrypt(*short_cipher), short_plain);
}

TEST(CipherMode, CtrCountsInTheLastFourBytes) {
    Aes128 aes;
    ASSERT_TRUE(aes.SetKey(String::Repeat("k", 16)));
    CtrMode ctr;
    ctr.Attach(&aes);
    ctr.SetCounter(7);
    String zeros;
    zeros.Resize(20);
    std::memset(zeros.Buffer(), 0, 20);
    // Zeros leave the key stream bare, because the mode combines data and key stream by XOR. The
    // 20 bytes show all of block 0 and the start of block 1.
    std::optional<String> out = ctr.Encrypt(zeros);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Length(), 20);
    // The counter that was set fills the first four bytes, high byte first, and the block number
    // the last four.
    String key0 = *aes.Encrypt(FromHex("00000007000000000000000000000000"));
    String key1 = *aes.Encrypt(FromHex("00000007000000000000000000000001"));
    EXPECT_EQ(out->Mid(0, 16), key0);
    EXPECT_EQ(out->Mid(16, 4), key1.Mid(0, 4));
    // Decrypting repeats the same XOR, which works because the block number starts from 0 again.
    EXPECT_EQ(ctr.Decrypt(*out), zeros);
}

TEST(CipherMode, PgpCfbRoundTripsAndChecksTheRepeatedBytes) {
    Aes128 aes;
    ASSERT_TRUE(aes.SetKey(String::Repeat("k", 16)));
    for (bool resynchronise : {true, false}) {
        PgpCfbMode pgp(resynchronise);
        pgp.Attach(&aes);
        String plain("a message longer than one block of the cipher");
        std::optional<String> sealed = pgp.Encrypt(plain);
        ASSERT_TRUE(sealed);
        // The 18 extra bytes are 16 random ones and a repeat of the last two of them, which
        // Decrypt compares to detect a wrong key or damage.
        EXPECT_EQ(sealed->Length(), plain.Length() + 18);
        EXPECT_EQ(pgp.Decrypt(*sealed), plain);
        // In CFB a flipped bit of the repeat flips the same plaintext bit, so the check must fail.
        String broken = *sealed;
        // Index 16 is the first of the two repeated bytes.
        broken.Buffer()[16] ^= 1;
        EXPECT_FALSE(pgp.Decrypt(broken)) << resynchronise;
        // 17 bytes cannot hold the 18-byte prefix, so the text is refused before there is any
        // message to decipher.
        EXPECT_FALSE(pgp.Decrypt(sealed->Mid(0, 17)));
    }
}

TEST(RandomBytes, EachCallStartsANewCounterBlock) {
    uint8_t one[16], two[16], three[8];
    RandomBytes(one, 16);
    RandomBytes(two, 8);
    RandomBytes(two + 8, 8);
    EXPECT_NE(std::memcmp(one, two, 16), 0);
    // Two requests of 8 bytes would give equal halves if the second began at the same counter
    // block as the first.
    EXPECT_NE(std::memcmp(two, two + 8, 8), 0);
    std::memset(three, 0x5a, sizeof three);
    // A length of 0 must leave the buffer alone.
    RandomBytes(three, 0);
    EXPECT_EQ(three[0], 0x5a);
}

TEST(StoredKeys, FindsTheEntryWhoseKeyMadeTheCode) {
    String master = String::Repeat("m", 16);
    String service_key = String::Repeat("s", 16);
    Aes128 aes;
    ASSERT_TRUE(aes.SetKey(master));
    String stored = aes.Encrypt(service_key)->Base64Encode();
    String other = aes.Encrypt(String::Repeat("o", 16))->Base64Encode();
    // Entry 0 is not base64 and entry 1 decodes to 5 bytes, less than a cipher block. Entry 2
    // deciphers to a key that does not fit, and entry 3 to the right one.
    StringList entries{"not base64!", String("short").Base64Encode(), other, stored};

    String challenge = String::Repeat("c", 16);
    auto code = HmacSha1(challenge, service_key);
    // The view points into code, which therefore has to live as long as the view is used.
    std::string_view code_view(reinterpret_cast<const char*>(code.data()), code.size());
    std::vector<int> asked;
    // The comparison reads 20 bytes of received, the length of an HMAC-SHA1, so it relies on
    // FindStoredKey to turn away shorter codes.
    auto checker = [&](std::string_view received, std::string_view key, int index) {
        asked.push_back(index);
        auto expected = HmacSha1(challenge, key);
        return std::memcmp(expected.data(), received.data(), expected.size()) == 0;
    };
    EXPECT_TRUE(FindStoredKey(master, entries, code_view, checker));
    // Unusable entries are skipped without a call, yet the index passed is still the position in
    // the full list.
    EXPECT_EQ(asked, (std::vector<int>{2, 3}));

    asked.clear();
    EXPECT_FALSE(FindStoredKey(master, entries, code_view.substr(0, 16), checker));
    // The code of 16 bytes was refused before the callback was asked at all.
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(FindStoredKey(master, StringList{other}, code_view, checker));

    // Each look-up deciphers under the master key it is given, whichever came before it.
    EXPECT_FALSE(FindStoredKey(String::Repeat("n", 16), entries, code_view, checker));
    // A master key of 15 bytes is no AES-128 key, so no entry can be deciphered.
    EXPECT_FALSE(FindStoredKey(String::Repeat("m", 15), entries, code_view, checker));
    EXPECT_TRUE(FindStoredKey(master, entries, code_view, checker));

    // The number completes the setting's name, and the entries are joined by a comma and a blank,
    // which StoredKeyList splits again.
    ProgramSettings.SetText((other + ", " + stored).CStr(), "ServiceKeys%d", 3);
    EXPECT_EQ(StoredKeyList(3).Count(), 2);
    EXPECT_TRUE(FindStoredKey(master, 3, code_view, checker));
    // No keys are set under number 4, so nothing can match.
    EXPECT_FALSE(FindStoredKey(master, 4, code_view, checker));
    // ProgramSettings is shared by the whole program, so the entry is removed to keep it out of
    // other tests.
    ProgramSettings.Remove("ServiceKeys%d", 3);
}

}  // namespace
