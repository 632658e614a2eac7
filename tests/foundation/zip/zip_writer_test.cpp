/*
 * Writes archives into a sink in memory and takes the bytes apart again, from local header through
 * data and descriptor to the directory and end record. The calls run AddEntry, Write or AddFile,
 * CloseEntry, Finish, where AddEntry and Finish close an entry that is still open. The readers
 * ReadLocalHeader and ReadEnd give the tests the offsets they need for everything between. The
 * last tests cover failing sinks, unreadable files and calls out of order.
 */
#include "foundation/zip/zip_writer.h"

#include <gtest/gtest.h>

#include "foundation/bytes/compressor.h"
#include "foundation/core/byte_reader.h"
#include "foundation/crypto/random.h"

namespace {

struct LocalHeader {
    uint32_t signature;
    uint16_t version, flags, method;
    uint32_t crc, compressed, uncompressed;
    String name;
    String extra;
};

// The statements follow the stored order of the fields, so none may be moved. The four skipped
// bytes hold time and date, and `in` is left at the first byte of the entry's data.
LocalHeader ReadLocalHeader(ByteReader& in) {
    LocalHeader h{};
    h.signature = in.U32();
    h.version = in.U16();
    h.flags = in.U16();
    h.method = in.U16();
    in.Skip(4);
    h.crc = in.U32();
    h.compressed = in.U32();
    h.uncompressed = in.U32();
    // The two declarators are evaluated left to right, so the name length is read first, as
    // stored.
    uint16_t name_length = in.U16(), extra_length = in.U16();
    h.name = String(in.Bytes(name_length).value_or(""));
    h.extra = String(in.Bytes(extra_length).value_or(""));
    return h;
}

// The end record: entry count, directory size and offset.
struct EndRecord {
    uint16_t entries;
    uint32_t size, offset;
};

// The end record is 22 bytes long when no archive comment follows, which the last check confirms.
// The entry count is stored twice, for this disk and for the whole archive, and both must agree.
// The archive must hold at least those 22 bytes.
EndRecord ReadEnd(const String& archive) {
    ByteReader in(archive.View().substr(archive.Length() - 22));
    EXPECT_EQ(in.U32(), 0x06054B50u);
    in.Skip(4);
    EndRecord end{};
    end.entries = in.U16();
    EXPECT_EQ(in.U16(), end.entries);
    end.size = in.U32();
    end.offset = in.U32();
    EXPECT_EQ(in.U16(), 0);
    return end;
}

TEST(ZipWriter, OnePlainEntry) {
    StringTextSink sink;
    ZipWriter zip(&sink);
    ASSERT_TRUE(zip.AddEntry("a.txt"));
    ASSERT_TRUE(zip.Write("abc"));
    ASSERT_TRUE(zip.CloseEntry());
    ASSERT_TRUE(zip.Finish());
    const String& archive = sink.Text();
    EXPECT_EQ(zip.BytesWritten(), static_cast<uint32_t>(archive.Length()));

    ByteReader in(archive.View());
    LocalHeader local = ReadLocalHeader(in);
    EXPECT_EQ(local.signature, 0x04034B50u);
    EXPECT_EQ(local.version, 20);
    // Bit 3 says that CRC and sizes follow the data in a descriptor, which is why the CRC in this
    // header is 0.
    EXPECT_EQ(local.flags, 8);
    EXPECT_EQ(local.method, 8);
    EXPECT_EQ(local.crc, 0u);
    EXPECT_EQ(local.name, "a.txt");
    EXPECT_TRUE(local.extra.IsEmpty());

    EndRecord end = ReadEnd(archive);
    EXPECT_EQ(end.entries, 1);
    // The descriptor takes 16 bytes (signature, CRC and two sizes). With a single entry it lies
    // directly before the directory, so the data ends 16 bytes ahead of it.
    size_t data_end = end.offset - 16;
    std::optional<std::string_view> data = in.Bytes(data_end - in.Position());
    ASSERT_TRUE(data);
    EXPECT_EQ(RawDeflate().Decompress(String(*data)), "abc");
    EXPECT_EQ(in.U32(), 0x08074B50u);
    EXPECT_EQ(in.U32(), 0x352441C2u);
    EXPECT_EQ(in.U32(), data->size());
    EXPECT_EQ(in.U32(), 3u);

    EXPECT_EQ(in.U32(), 0x02014B50u);
    in.Skip(12);
    EXPECT_EQ(in.U32(), 0x352441C2u);
    // A directory record has 46 fixed bytes; the other 5 are the name "a.txt", which leaves no
    // room for an extra field.
    EXPECT_EQ(end.size, 46u + 5);
}

TEST(ZipWriter, EntriesCarryTheirDateAndTime) {
    struct Case {
        UnixSeconds at;
        // The time holds hours from bit 11, minutes from bit 5 and half the seconds below; the
        // date holds years since 1980 from bit 9, the month from bit 5 and the day below. So
        // 13:45:31 is kept as 13, 45 and 15.
        uint16_t time, date;
    } cases[] = {
        // 2026-12-29 13:45:31: seconds are kept in steps of two.
        {1798551931, 13 << 11 | 45 << 5 | 15, (2026 - 1980) << 9 | 12 << 5 | 29},
        {315532800, 0, 0 << 9 | 1 << 5 | 1},  // 1980-01-01, the first date the form holds
    };
    for (const Case& c : cases) {
        StringTextSink sink;
        ZipWriter zip(&sink);
        zip.SetEntryTime(c.at);
        ASSERT_TRUE(zip.AddEntry("a.txt", std::string_view("secret")));
        ASSERT_TRUE(zip.Write("abc"));
        ASSERT_TRUE(zip.Finish());
        const String& archive = sink.Text();
        ByteReader local(archive.View().substr(10));
        EXPECT_EQ(local.U16(), c.time);
        EXPECT_EQ(local.U16(), c.date);
        // Time and date start at byte 12 here but at byte 10 in the local header, because a
        // directory record has one more two-byte version field in front.
        ByteReader central(archive.View().substr(ReadEnd(archive).offset + 12));
        EXPECT_EQ(central.U16(), c.time);
        EXPECT_EQ(central.U16(), c.date);
    }
    // Without a time set, an entry is dated now: never the month and day 0 that some tools refuse.
    StringTextSink sink;
    ZipWriter zip(&sink);
    ASSERT_TRUE(zip.AddEntry("b.txt"));
    ASSERT_TRUE(zip.Finish());
    ByteReader local(sink.Text().View().substr(12));
    const uint16_t date = local.U16();
    EXPECT_GE(date >> 5 & 15, 1);
    EXPECT_GE(date & 31, 1);
    EXPECT_GE(date >> 9, 2024 - 1980);
}

TEST(ZipWriter, EncryptedEntryCarriesSaltVerifierAndCode) {
    StringTextSink plain_sink, sealed_sink;
    ZipWriter plain(&plain_sink), sealed(&sealed_sink);
    String text = String::Repeat("some text to pack ", 300);
    ASSERT_TRUE(plain.AddEntry("t") && plain.Write(text.View()) && plain.CloseEntry() && plain.Finish());
    ASSERT_TRUE(sealed.AddEntry("t", "pw") && sealed.Write(text.View()) && sealed.CloseEntry() &&
                sealed.Finish());

    ByteReader in(sealed_sink.Text().View());
    LocalHeader local = ReadLocalHeader(in);
    // Bit 0 marks encryption and adds to the descriptor bit: 1 + 8 = 9. Method 99 stands for AES,
    // and the real method, 8, moves to the last two bytes of the extra field.
    EXPECT_EQ(local.flags, 9);
    EXPECT_EQ(local.method, 99);
    EXPECT_EQ(local.extra, String(std::string_view("\x01\x99\x07\x00\x02\x00"
                                                   "AE\x01\x08\x00",
                                                   11)));

    // Compressed sizes from the data descriptors: the deflated size plus 20.
    auto descriptor_size = [](const String& archive) {
        EndRecord end = ReadEnd(archive);
        ByteReader d(archive.View().substr(end.offset - 16));
        d.Skip(8);
        return d.U32();
    };
    // The 20 bytes are a salt of 8, a password verifier of 2 and an authentication code of 10.
    EXPECT_EQ(descriptor_size(sealed_sink.Text()), descriptor_size(plain_sink.Text()) + 20);
    // The same text and password never give the same bytes: the salt is random.
    StringTextSink again_sink;
    ZipWriter again(&again_sink);
    ASSERT_TRUE(again.AddEntry("t", "pw") && again.Write(text.View()) && again.Finish());
    EXPECT_NE(again_sink.Text(), sealed_sink.Text());
}

TEST(ZipWriter, EmptyEntryStillHasAllItsRecords) {
    StringTextSink sink;
    ZipWriter zip(&sink);
    ASSERT_TRUE(zip.AddEntry("empty") && zip.CloseEntry() && zip.Finish());
    const String& archive = sink.Text();
    EndRecord end = ReadEnd(archive);
    EXPECT_EQ(end.entries, 1);
    // Local header (30 + 5), the two-byte empty deflate block, the 16-byte descriptor.
    EXPECT_EQ(end.offset, 35u + 2 + 16);
    EXPECT_EQ(RawDeflate().Decompress(archive.Mid(35, 2)), String());
    // Entries, directory and end record fill the archive with no gap between them.
    EXPECT_EQ(static_cast<uint32_t>(archive.Length()), end.offset + end.size + 22);
}

// Accepts bytes until the budget is used up. The budget keeps falling after a refusal, so later
// writes fail too; it has no initial value and must be set first. The using line keeps the other
// Write overloads visible beside the override.
class FailingSink final : public TextSink {
  public:
    using TextSink::Write;
    bool Write(const void*, int length) override {
        budget -= length;
        return budget >= 0;
    }
    int budget;
};

TEST(ZipWriter, SinkFailuresAndUnreadableFilesAreReported) {
    FailingSink sink;
    // The local header takes 30 + 5 bytes, so AddEntry succeeds and 5 bytes remain for the data.
    sink.budget = 40;
    ZipWriter zip(&sink);
    ASSERT_TRUE(zip.AddEntry("a.txt"));
    String noise;
    noise.Resize(100000);
    // Random bytes hardly shrink, so far more than 5 bytes reach the sink during Write itself.
    RandomBytes(noise.Buffer(), noise.Length());
    EXPECT_FALSE(zip.Write(noise.View()));
    EXPECT_TRUE(zip.HasFailed());
    // The failure sticks: closing and finishing are refused as well, so a broken archive is not
    // reported as complete.
    EXPECT_FALSE(zip.CloseEntry());
    EXPECT_FALSE(zip.Finish());

    StringTextSink good;
    ZipWriter files(&good);
    ASSERT_TRUE(files.AddEntry("missing"));
    // A file that cannot be opened also spoils the archive, as the refused Finish shows, although
    // the sink itself is in order.
    EXPECT_FALSE(files.AddFile("/nonexistent/orvanto/file"));
    EXPECT_FALSE(files.Finish());

    ZipWriter nowhere;
    EXPECT_FALSE(nowhere.AddEntry("x"));
    ZipWriter no_entry(&good);
    EXPECT_FALSE(no_entry.Write("abc"));
}

TEST(ZipWriter, AddEntryClosesTheOpenOne) {
    StringTextSink sink;
    ZipWriter zip(&sink);
    ASSERT_TRUE(zip.AddEntry("one") && zip.Write("1") && zip.AddEntry("two") && zip.Write("2") &&
                zip.Finish());
    EXPECT_EQ(ReadEnd(sink.Text()).entries, 2);
    EXPECT_EQ(zip.EntryCount(), 2);
}

}  // namespace
