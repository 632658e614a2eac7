/*
 * These tests compress text in memory and through streaming objects, then unpack it to compare
 * with the source. The zlib form is unpacked by the zlib library itself, so an error shared by
 * both directions of the code under test would still show. The gzip form is checked through its
 * fixed header, its trailer and its reader, which answers bad input with an empty string. The
 * streaming tests feed data in small pieces and collect whatever each call produces.
 */
#include "foundation/codecs/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "foundation/codecs/gzip_stream.h"
#include "foundation/text/string.h"

namespace {

std::string Std(const String& s) { return std::string(s.View()); }

// Builds repeatable text of exactly the given size by adding numbered lines until it is long
// enough and cutting the excess. The multiplier makes the numbers jump about (0, 919, 838), so the
// text is compressible but not trivially repetitive. Size 0 gives an empty text.
std::string Sample(int size) {
    std::string text;
    for (int i = 0; text.size() < static_cast<size_t>(size); ++i)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    text.resize(size);
    return text;
}

}  // namespace

TEST(Compression, Crc32IsTheStandardOne) {
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32(""), 0u);
    EXPECT_EQ(ZlibBound(100), 114);
}

TEST(Compression, DeflateGivesAZlibStream) {
    std::string text = Sample(5000);
    String packed = String(text).Deflate();
    ASSERT_GT(packed.Length(), 0);
    std::string back(text.size(), '\0');
    // This carries the buffer's capacity into uncompress and the number of bytes written out of
    // it. The buffer is exactly as long as the text, so a longer result fails instead of returning
    // Z_OK.
    uLongf size = back.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size,
                         reinterpret_cast<const Bytef*>(packed.Data()), packed.Length()),
              Z_OK);
    EXPECT_EQ(back, text);
}

TEST(Compression, GzipWritesTheFixedHeaderAndGunzipReadsItBack) {
    for (int size : {0, 1, 100, 70000}) {
        std::string text = Sample(size);
        String packed = String(text).Gzip();
        // The smallest member has a 10-byte header and an 8-byte trailer, and even empty text has
        // to produce both.
        ASSERT_GE(packed.Length(), 18);
        EXPECT_EQ(Std(packed).substr(0, 10), std::string("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10));
        EXPECT_EQ(Std(packed.Gunzip()), text) << size;
    }
    // Incompressible bytes still fit.
    std::string noise(10000, '\0');
    // Keeping 8 bits from the middle of each product gives noise that is the same on every run,
    // with no random source.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    EXPECT_EQ(Std(String(noise).Gzip().Gunzip()), noise);
}

TEST(Compression, GunzipHandlesHeaderFieldsAndRejectsBadData) {
    // A member with a file name, as gzip writes one: "hello\n" from a file called "a.txt".
    std::string named(
        "\x1F\x8B\x08\x08\0\0\0\0\0\x03"
        "a.txt\0",
        16);
    // An ordinary member supplies the compressed data and trailer, and its plain 10-byte header is
    // swapped for the named one. The trailer still matches because its CRC and size cover the
    // unpacked text, not the header.
    String body = String("hello\n").Gzip();
    named += Std(body).substr(10);
    EXPECT_EQ(Std(String(named).Gunzip()), "hello\n");

    String packed = String(Sample(3000)).Gzip();
    std::string bytes = Std(packed);
    // An empty string is the reader's sign of failure, and it is also the right answer for a
    // member of empty text.
    EXPECT_EQ(Std(String("plain text, certainly not gzip").Gunzip()), "");
    EXPECT_EQ(Std(String(bytes.substr(0, bytes.size() / 2)).Gunzip()), "");  // cut short
    std::string lying = bytes;
    lying[lying.size() - 1] = '\x7F';            // a size trailer of almost 2 GB is not believed
    EXPECT_EQ(Std(String(lying).Gunzip()), "");  // the trailer no longer matches
    std::string damaged = bytes;
    // Offset 20 is beyond the 10-byte header, so this damages the compressed data itself.
    damaged[20] ^= 0x55;
    EXPECT_EQ(Std(String(damaged).Gunzip()), "");
    // 17 bytes is one short of the smallest possible member.
    EXPECT_EQ(Std(String(bytes.substr(0, 17)).Gunzip()), "");
}

TEST(Compression, GunzipStopsAtItsBound) {
    // 300 MB of zeros packs into about 300 KB; unpacking it would pass the bound.
    std::string packed;
    GzipDeflater writer(1, [&](const void* bytes, size_t size) {
        packed.append(static_cast<const char*>(bytes), size);
        return true;
    });
    // One megabyte is written 300 times, so the test never holds the whole text in memory.
    std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(writer.Write(zeros.data(), zeros.size()));
    ASSERT_TRUE(writer.FinishMember());
    EXPECT_EQ(String(packed).Gunzip().Length(), 0);
}

TEST(Compression, TheInflaterReadsConcatenatedMembersInAnyPieces) {
    std::string one = Std(String("first member ").Gzip()), two = Std(String("second").Gzip());
    std::string data = one + two + "trailing garbage";
    // Pieces of 1 and 3 bytes split headers and trailers between calls, while 1000 delivers both
    // members and the garbage in one call.
    for (size_t piece : {1u, 3u, 1000u}) {
        GzipInflater inflater;
        std::string out;
        // The room is smaller than the 13 bytes of the first text, so output must carry over from
        // one call to the next.
        char room[7];
        for (size_t at = 0; at < data.size();) {
            size_t size = std::min(piece, data.size() - at);
            auto step = inflater.Inflate(data.data() + at, size, room, sizeof room);
            out.append(room, step.produced);
            // A call can stop before the end of its input when the room is full, so the position
            // moves by what was consumed and not by what was offered.
            at += step.consumed;
            if (inflater.IsFinished()) break;
        }
        for (;;) {
            // With no input left, further calls drain text the inflater still holds. A call that
            // produces nothing ends the loop.
            auto step = inflater.Inflate(nullptr, 0, room, sizeof room);
            if (step.produced == 0) break;
            out.append(room, step.produced);
        }
        EXPECT_TRUE(inflater.IsComplete()) << piece;
        EXPECT_EQ(out, "first member second") << piece;
    }
}

// The fastest effort sizes its window to the data; every size still reads back, in both forms.
TEST(Compression, TheFastestEffortReadsBackAtEverySize) {
    std::string noise(3000, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (const std::string& text :
         {Sample(0), Sample(1), Sample(511), Sample(513), Sample(5000), Sample(70000), noise}) {
        SCOPED_TRACE(text.size());
        std::optional<String> gzip = GzipBuffer(text, CompressionEffort::Fastest);
        ASSERT_TRUE(gzip);
        EXPECT_EQ(Std(gzip->Gunzip()), text);
        std::optional<String> zlib = CompressBuffer(text, CompressionEffort::Fastest);
        ASSERT_TRUE(zlib);
        // The spare byte gives uncompress a real buffer even for empty text, and would let an
        // output one byte too long show up in the size.
        std::string back(text.size() + 1, '\0');
        uLongf size = back.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size,
                             reinterpret_cast<const Bytef*>(zlib->Data()), zlib->Length()),
                  Z_OK);
        EXPECT_EQ(back.substr(0, size), text);
    }
    // A stream kept from an earlier call starts afresh: the same data gives the same bytes, whatever
    // was compressed between.
    const std::optional<String> first = GzipBuffer(Sample(1500), CompressionEffort::Fastest);
    // Other data of another length runs in between, so any window or state left behind would
    // change the bytes of the next call.
    ASSERT_TRUE(GzipBuffer(noise.substr(0, 1900), CompressionEffort::Fastest));
    EXPECT_EQ(GzipBuffer(Sample(1500), CompressionEffort::Fastest), first);
}
