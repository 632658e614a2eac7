#include "foundation/bytes/byte_buffer.h"

#include <gtest/gtest.h>

#include "support/hex_bytes.h"

namespace {

TEST(ByteBuffer, ReadsInEitherByteOrderAndStopsAtTheEnd) {
    String data = FromHex("01020304");
    ByteBuffer big(data, true);
    EXPECT_EQ(big.GetU32(), 0x01020304u);
    ByteBuffer little(data);
    EXPECT_EQ(little.GetU32(), 0x04030201u);
    little.Rewind();
    EXPECT_EQ(little.GetU16(), 0x0201);
    EXPECT_EQ(little.GetU16(), 0x0403);
    EXPECT_EQ(little.GetU16(), 0);
    EXPECT_EQ(little.Position(), 4);
    little.Seek(1);
    EXPECT_FALSE(little.ReadU32());
    EXPECT_EQ(little.Position(), 1);
    uint16_t values[3] = {};
    EXPECT_EQ(little.ReadU16s(values, 3), 1);
    EXPECT_EQ(values[0], 0x0302);
    EXPECT_EQ(little.GetByte(), 4);
    EXPECT_FALSE(little.HasRemaining());
}

TEST(ByteBuffer, WritesOverwriteAndNeverGrow) {
    ByteBuffer buffer(FromHex("00000000"), true);
    buffer.Seek(2);
    EXPECT_EQ(buffer.Write("abcde", 5), 2);
    EXPECT_EQ(buffer.Position(), 4);
    EXPECT_EQ(buffer.Data(), String(std::string_view("\0\0ab", 4)));
    buffer.Rewind();
    EXPECT_TRUE(buffer.WriteU16(0x0102));
    EXPECT_FALSE(buffer.WriteU32(1));
    EXPECT_EQ(buffer.Position(), 2);
    uint16_t values[] = {0x0304, 0x0506};
    EXPECT_EQ(buffer.WriteU16s(values, 2), 1);
    EXPECT_EQ(ToHex(buffer.Data().View()), "01020304");
    buffer.Resize(6);
    EXPECT_EQ(ToHex(buffer.Data().View()), "010203040000");
    EXPECT_TRUE(buffer.WriteU16(0xFFEE));
    buffer.Resize(2);
    EXPECT_EQ(buffer.Position(), 2);
}

TEST(ByteBuffer, MarkSeekCompactAndFind) {
    ByteBuffer buffer(String("0123456789"));
    buffer.Seek(5);
    buffer.Mark();
    buffer.Seek(7);
    buffer.ResetToMark();
    EXPECT_EQ(buffer.Position(), 5);
    buffer.Seek(3);  // below the mark: the mark goes back to 0
    buffer.Seek(8);
    buffer.ResetToMark();
    EXPECT_EQ(buffer.Position(), 0);
    buffer.Seek(-4);
    EXPECT_EQ(buffer.Position(), 0);
    buffer.Seek(99);
    EXPECT_EQ(buffer.Position(), 10);

    buffer.Seek(2);
    EXPECT_EQ(buffer.Find("45"), 4);
    EXPECT_EQ(buffer.Find("01"), -1);
    buffer.Compact();
    EXPECT_EQ(buffer.Data(), "23456789");
    EXPECT_EQ(buffer.Position(), 0);
}

TEST(ByteBuffer, ReadStringSharesTheWholeDataOnly) {
    String data("abcdef");
    ByteBuffer buffer(data);
    String all = buffer.ReadString(100);
    EXPECT_EQ(all.Data(), data.Data());
    EXPECT_FALSE(buffer.HasRemaining());
    buffer.Seek(2);
    EXPECT_EQ(buffer.ReadString(3), "cde");
    String target("xyz");
    EXPECT_EQ(buffer.ReadInto(target), 1);
    EXPECT_EQ(target, "fyz");
}

}  // namespace
