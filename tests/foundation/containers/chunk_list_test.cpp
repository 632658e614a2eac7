/*
 * Exercises a list of byte chunks in memory, as a serialised image and as a file. The image is a
 * little-endian 32-bit count followed by each chunk as a 32-bit length and its bytes; the file has
 * four magic bytes in front of that. Both ways of reading first discard what the list held. They
 * differ on bad input: a refused image leaves the list empty, while a damaged file keeps the
 * complete chunks that came before the damage.
 */
#include "foundation/containers/chunk_list.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/core/byte_writer.h"

TEST(ChunkList, AddRemoveAndCopyOut) {
    ChunkList list;
    // An empty list still writes its four-byte count.
    EXPECT_EQ(list.SerializedSize(), 4);
    list.Add("abc");
    // An empty chunk is a chunk too: it raises Count but adds nothing to Total.
    list.Add("");
    list.Add("defgh");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Total(), 8);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // The first argument is a chunk index, not a byte offset: chunk 2 is "defgh", and its first
    // three bytes are copied. The fourth byte of the buffer keeps its 'x'.
    EXPECT_TRUE(list.CopyOut(2, buffer, 3));
    EXPECT_EQ(std::string_view(buffer, 4), "defx");
    // There is no chunk 7, so the call fails and fills the requested four bytes with zeros.
    EXPECT_FALSE(list.CopyOut(7, buffer, 4));
    EXPECT_EQ(std::string_view(buffer, 4), std::string_view("\0\0\0\0", 4));
    EXPECT_TRUE(list.RemoveChunk(0));
    EXPECT_EQ(list.Total(), 5);
    ChunkList other;
    other.Add("zz");
    list.TakeAll(other);
    EXPECT_EQ(list.Total(), 7);
    EXPECT_EQ(other.Total(), 0);
    EXPECT_TRUE(other.IsEmpty());
    // The chunks are now "", "defgh" and "zz"; those taken over go after the existing ones.
    EXPECT_EQ(*list.Chunk(2), "zz");
}

TEST(ChunkList, MemoryImageRoundTrips) {
    ChunkList list;
    list.Add("one");
    // The length is given because the text begins with a zero byte, where a plain literal would
    // end.
    list.Add(std::string_view("\0\1", 2));
    String image = list.Serialize();
    EXPECT_EQ(image.Length(), list.SerializedSize());
    // 4 bytes of count, 4 + 3 for "one" and 4 + 2 for the second chunk make 17.
    EXPECT_EQ(image, String(std::string_view("\2\0\0\0\3\0\0\0one\2\0\0\0\0\1", 17)));
    ChunkList copy;
    ASSERT_TRUE(copy.Deserialize(image));
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Total(), 5);
    EXPECT_EQ(*copy.Chunk(1), String(std::string_view("\0\1", 2)));
}

TEST(ChunkList, ImagesThatClaimMoreThanTheyHoldAreRefused) {
    ChunkList list;
    list.Add("kept");
    String image = list.Serialize();
    String huge_length;
    ByteWriter(huge_length).U32(1);
    // Each ByteWriter appends to the same string, so this length follows the count. Taken as a
    // signed 32-bit number it is -16, which a signed comparison with the bytes left would let
    // through.
    ByteWriter(huge_length).U32(0xFFFFFFF0);
    huge_length.Append("abc");
    String many_chunks;
    // A thousand million chunks would need 4 GB for their lengths alone, and nothing follows the
    // count.
    ByteWriter(many_chunks).U32(1000000000);
    for (const String& bad : {image.Mid(0, image.Length() - 1), huge_length, many_chunks, String("\1\0")}) {
        ChunkList target;
        target.Add("old");
        EXPECT_FALSE(target.Deserialize(bad));
        EXPECT_TRUE(target.IsEmpty());
        EXPECT_EQ(target.Total(), 0);
    }
}

namespace {

// A folder of its own under the test's temporary folder, removed afterwards.
class ChunkListFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "chunks.XXXXXX";
        // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this
        // call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/journal.bin";
    }
    void TearDown() override {
        // The file goes first because rmdir removes only empty folders.
        std::remove(path_.c_str());
        rmdir(folder_.c_str());
    }
    void WriteRaw(const String& bytes) {
        FILE* file = std::fopen(path_.c_str(), "wb");
        // A failed ASSERT returns from this helper alone; the calling test runs on.
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.Data(), 1, bytes.Length(), file);
        std::fclose(file);
    }
    String ReadRaw() { return String::LoadFile(path_.c_str()).value_or(String()); }

    std::string folder_, path_;
};

}  // namespace

TEST_F(ChunkListFile, SaveAndLoadRoundTrip) {
    ChunkList list;
    list.Add("first");
    list.Add("second chunk");
    ASSERT_TRUE(list.Save(path_.c_str(), true));
    String bytes = ReadRaw();
    EXPECT_EQ(bytes.Mid(0, 8), String(std::string_view("\x56\x34\x78\x12\2\0\0\0", 8)));
    ChunkList loaded;
    // Load must replace this chunk, not add to it.
    loaded.Add("stale");
    ASSERT_TRUE(loaded.Load(path_.c_str()));
    EXPECT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Total(), 17);
    EXPECT_EQ(*loaded.Chunk(1), "second chunk");
    EXPECT_FALSE(list.Save((folder_ + "/missing/x.bin").c_str(), false));
}

TEST_F(ChunkListFile, DamagedFilesKeepOnlyWholeChunks) {
    ChunkList list;
    list.Add("aaaa");
    list.Add("bbbb");
    ASSERT_TRUE(list.Save(path_.c_str(), false));
    String whole = ReadRaw();

    // The count still says 2, but the second chunk has two of its four bytes, so it is left out
    // and Load reports failure.
    WriteRaw(whole.Mid(0, whole.Length() - 2));  // cut inside the second chunk
    ChunkList loaded;
    EXPECT_FALSE(loaded.Load(path_.c_str()));
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(*loaded.Chunk(0), "aaaa");

    String huge = whole.Mid(0, 8);  // one chunk claiming almost 4 GB
    ByteWriter(huge).U32(0xFFFFFFFF);
    WriteRaw(huge);
    EXPECT_FALSE(loaded.Load(path_.c_str()));
    EXPECT_TRUE(loaded.IsEmpty());

    String other_magic = whole;
    other_magic.Buffer()[0] = 0x57;
    WriteRaw(other_magic);
    EXPECT_FALSE(loaded.Load(path_.c_str()));
    EXPECT_TRUE(loaded.IsEmpty());

    EXPECT_FALSE(loaded.Load((folder_ + "/absent").c_str()));
}
