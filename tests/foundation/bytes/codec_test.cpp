/*
 * These tests pin known byte strings for hashes, padding, compression and big-number encoding,
 * then check that damaged or wrongly sized input is refused. Failure mostly shows as an empty
 * optional, so a test unwraps a result directly where success is expected and uses EXPECT_FALSE
 * where it is not. Builders and their inverses are tested as pairs: a block or stream is made,
 * read back, then altered at a chosen offset to see the reader reject it.
 */
#include <gtest/gtest.h>

#include "foundation/bytes/compressor.h"
#include "foundation/bytes/digest.h"
#include "foundation/bytes/mpi.h"
#include "foundation/bytes/padding.h"
#include "foundation/crypto/aes128.h"
#include "support/hex_bytes.h"

namespace {

TEST(DigestObjects, GiveTheHashesAndStartOverOnInit) {
    Sha256Digest digest;
    EXPECT_EQ(digest.Type(), DigestType::Sha256);
    digest.Update("junk");
    // Init drops the "junk" already fed in, so the expected value is the hash of "abc" alone, here
    // given in two pieces.
    digest.Init();
    digest.Update("ab");
    digest.Update("c");
    EXPECT_EQ(ToHex(digest.Final().View()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Md5Digest md5;
    md5.Update("abc");
    EXPECT_EQ(ToHex(md5.Final().View()), "900150983cd24fb0d6963f7d28e17f72");
    for (DigestType type : {DigestType::Md5, DigestType::Ripemd160, DigestType::Sha1, DigestType::Sha224,
                            DigestType::Sha256, DigestType::Sha384, DigestType::Sha512}) {
        std::string_view prefix = DigestInfoPrefix(type);
        // In this DER prefix, byte 3 is the length of the inner sequence. Around it stand two
        // 2-byte headers in front and the 2-byte octet string header behind, six bytes in all. For
        // SHA-1 that is 9 + 6 = 15, the width used in the type 1 padding test.
        EXPECT_EQ(prefix.size(), static_cast<size_t>(prefix[3]) + 6);
    }
    EXPECT_EQ(DigestLength(DigestType::Sha512), 64);
}

TEST(Padding, Pkcs7) {
    String sixteen = String::Repeat("a", 16);
    // A text that already fills its block gains a whole block of padding, so the last byte can be
    // read as a count in every case.
    EXPECT_EQ(*Pkcs7Pad(16, sixteen), sixteen + String::Repeat("\x10", 16));
    EXPECT_EQ(*Pkcs7Pad(16, sixteen.Mid(0, 15)), sixteen.Mid(0, 15) + "\x01");
    EXPECT_FALSE(Pkcs7Pad(0, sixteen));
    EXPECT_EQ(*Pkcs7Unpad(16, *Pkcs7Pad(16, String("abc"))), "abc");
    EXPECT_FALSE(Pkcs7Unpad(16, String("abc")));
    EXPECT_FALSE(Pkcs7Unpad(16, String()));
    // The last byte claims 9 bytes of padding in a text of 4. The result is an empty string, not
    // an empty optional.
    EXPECT_EQ(*Pkcs7Unpad(4, String("abc\x09")), "");
}

TEST(Padding, Pkcs1Type1ForASha1Digest) {
    String digest = String::Repeat("d", 20);
    // The 128 bytes divide into 2 leading bytes, 90 of 0xff filler, 1 zero, the 15-byte prefix and
    // the 20-byte digest. The offsets checked below follow from that sum.
    std::optional<String> block = Pkcs1Type1Pad(128, DigestType::Sha1, digest);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->Length(), 128);
    EXPECT_EQ(block->Mid(0, 2), String(std::string_view("\0\x01", 2)));
    EXPECT_EQ(block->Mid(2, 90), String::Repeat("\xff", 90));
    EXPECT_EQ(block->Byte(92), 0);
    EXPECT_EQ(block->Mid(93, 15), String(DigestInfoPrefix(DigestType::Sha1)));
    EXPECT_EQ(block->Mid(108, 20), digest);
    EXPECT_EQ(Pkcs1Type1Unpad(128, DigestType::Sha1, *block), digest);
    EXPECT_FALSE(Pkcs1Type1Unpad(128, DigestType::Sha256, *block));
    EXPECT_FALSE(Pkcs1Type1Pad(128, DigestType::Sha1, digest.Mid(0, 19)));
    // Prefix, digest and the three fixed bytes take 38 of the 40, which leaves 2 for filler where
    // PKCS #1 demands at least 8.
    EXPECT_FALSE(Pkcs1Type1Pad(40, DigestType::Sha1, digest));
    String broken = *block;
    // Offset 50 lies inside the filler, which runs from 2 to 91, so a zero there ends it too
    // early.
    broken.Buffer()[50] = 0;
    EXPECT_FALSE(Pkcs1Type1Unpad(128, DigestType::Sha1, broken));
}

TEST(Padding, Pkcs1Type2HasNoZeroInItsFiller) {
    String message("secret");
    std::optional<String> block = Pkcs1Type2Pad(128, message);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Byte(0), 0);
    EXPECT_EQ(block->Byte(1), 2);
    // The search starts after the two leading bytes. Finding the first zero at 121, right before
    // the 6-byte message, proves that the random filler holds none; one there would cut the
    // message at the wrong place.
    EXPECT_EQ(block->Find(std::string_view("\0", 1), 2), 128 - 6 - 1);
    EXPECT_EQ(Pkcs1Type2Unpad(128, *block), message);
    // The overhead is 11 bytes: two leading, at least eight of filler and one zero. 128 - 11 = 117
    // is therefore the longest message that fits.
    EXPECT_FALSE(Pkcs1Type2Pad(128, String::Repeat("x", 118)));
    EXPECT_TRUE(Pkcs1Type2Pad(128, String::Repeat("x", 117)));
    EXPECT_FALSE(Pkcs1Type2Unpad(127, *block));
}

TEST(Compressors, RoundTripAndRefuseDamage) {
    String text = String::Repeat("the quick brown fox ", 500);
    RawDeflate raw;
    ZlibDeflate zlib;
    GzipDeflate gzip;
    for (Compressor* compressor : std::initializer_list<Compressor*>{&raw, &zlib, &gzip}) {
        std::optional<String> packed = compressor->Compress(text);
        ASSERT_TRUE(packed);
        EXPECT_LT(packed->Length(), text.Length());
        EXPECT_EQ(compressor->Decompress(*packed), text);
        // Nine bytes is one more than the 8-byte gzip trailer, so each of the three formats loses
        // compressed data and not just a checksum.
        EXPECT_FALSE(compressor->Decompress(packed->Mid(0, packed->Length() - 9)));
        EXPECT_EQ(compressor->Decompress(*compressor->Compress(String())), String());
    }
    String member = *gzip.Compress(text);
    EXPECT_EQ(ToHex(member.View().substr(0, 10)), "1f8b0800000000000003");
    String wrong_crc = member;
    // A gzip member ends with a 4-byte CRC and then a 4-byte size, so the CRC starts 8 bytes from
    // the end.
    wrong_crc.Buffer()[member.Length() - 8] ^= 1;
    EXPECT_FALSE(gzip.Decompress(wrong_crc));
}

TEST(Compressors, GzipSkipsTheOptionalHeaderFields) {
    GzipDeflate gzip;
    String plain("hello, hello, hello");
    String member = *gzip.Compress(plain);
    // FEXTRA, FNAME, FCOMMENT and FHCRC all present.
    String header = member.Mid(0, 10);
    header.Buffer()[3] = 0x02 | 0x04 | 0x08 | 0x10;
    // The fields must come in the order the gzip format fixes: extra data behind a little-endian
    // length of 3, the zero-ended name and comment, then two bytes in the place of the header CRC.
    String decorated = header + String(std::string_view("\x03\x00xyz", 5)) +
                       String(std::string_view("a.txt\0", 6)) + String(std::string_view("note\0", 5)) +
                       String("cc") + member.Mid(10, member.Length() - 10);
    EXPECT_EQ(gzip.Decompress(decorated), plain);
    // A forged huge stored size is refused, not allocated.
    String forged = member;
    std::memset(forged.Buffer() + forged.Length() - 4, 0xff, 4);
    EXPECT_FALSE(gzip.Decompress(forged));
}

TEST(Mpi, OpenPgpFormAndExport) {
    uint8_t one = 1;
    Mpi number = Mpi::Import(&one, 1, true);
    EXPECT_EQ(ToHex(number.ToString(true).View()), "000101");
    uint8_t bytes[] = {0x00, 0x01, 0x80};
    Mpi padded = Mpi::Import(bytes, 3, true);
    // The OpenPGP form puts a 16-bit bit count first and drops leading zero bytes: 0x0180 has 9
    // bits, hence 0009 and two bytes. The plain form below keeps the zero byte that was imported.
    EXPECT_EQ(ToHex(padded.ToString(true).View()), "00090180");
    EXPECT_EQ(ToHex(padded.ToString(false).View()), "000180");
    uint8_t out[4];
    ASSERT_TRUE(padded.Export(out, 4, false));
    EXPECT_EQ(ToHex(std::string_view(reinterpret_cast<char*>(out), 4)), "80010000");
    EXPECT_FALSE(padded.Export(out, 1, true));

    // A count of 9 bits rounds up to 2 bytes, so reading stops at position 4 and leaves the final
    // 7f for the next reader.
    ByteBuffer big(FromHex("000901807f"), true);
    std::optional<Mpi> read = Mpi::ReadFrom(big);
    ASSERT_TRUE(read);
    EXPECT_EQ(ToHex(read->ToString(false).View()), "0180");
    EXPECT_EQ(big.Position(), 4);
    // In a little-endian buffer both the count and the number's own bytes are reversed.
    ByteBuffer little(FromHex("09008001"));
    EXPECT_EQ(ToHex(Mpi::ReadFrom(little)->ToString(false).View()), "0180");
    // The count 0x0010 asks for 16 bits, two bytes, and one is there.
    ByteBuffer short_buffer(FromHex("001001"), true);
    EXPECT_FALSE(Mpi::ReadFrom(short_buffer));
}

TEST(Mpi, CipherRoundTrip) {
    Aes128 aes;
    ASSERT_TRUE(aes.SetKey(String::Repeat("k", 16)));
    uint8_t bytes[] = {0x12, 0x34};
    Mpi number = Mpi::Import(bytes, 2, true);
    ASSERT_TRUE(number.Encipher(aes));
    // The two bytes grow to one whole AES block. Deciphering has to bring back the original length
    // too, which the bit count 0x000d (13 bits for 0x1234) confirms.
    EXPECT_EQ(number.Bytes().size(), 16u);
    ASSERT_TRUE(number.Decipher(aes));
    EXPECT_EQ(ToHex(number.ToString(true).View()), "000d1234");
}

}  // namespace
