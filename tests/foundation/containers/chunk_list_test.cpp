#include "foundation/containers/chunk_list.h"

#include <gtest/gtest.h>

#include "foundation/core/byte_writer.h"

TEST(ChunkList, AddRemoveAndCopyOut) {
    ChunkList list;
    EXPECT_EQ(list.SerializedSize(), 4);
    list.Add("abc");
    list.Add("");
    list.Add("defgh");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Total(), 8);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(list.CopyOut(2, buffer, 3));
    EXPECT_EQ(std::string_view(buffer, 4), "defx");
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
    EXPECT_EQ(*list.Chunk(2), "zz");
}

TEST(ChunkList, MemoryImageRoundTrips) {
    ChunkList list;
    list.Add("one");
    list.Add(std::string_view("\0\1", 2));
    String image = list.Serialize();
    EXPECT_EQ(image.Length(), list.SerializedSize());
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
    ByteWriter(huge_length).U32(0xFFFFFFF0);
    huge_length.Append("abc");
    String many_chunks;
    ByteWriter(many_chunks).U32(1000000000);
    for (const String& bad : {image.Mid(0, image.Length() - 1), huge_length, many_chunks, String("\1\0")}) {
        ChunkList target;
        target.Add("old");
        EXPECT_FALSE(target.Deserialize(bad));
        EXPECT_TRUE(target.IsEmpty());
        EXPECT_EQ(target.Total(), 0);
    }
}
