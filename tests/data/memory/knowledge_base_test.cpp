#include "data/memory/knowledge_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/byte_reader.h"

namespace {

struct FileEntry {
    std::string key;
    uint32_t offset;
    uint16_t length;
};

// The entries and data area of a file image, read independently of the store.
std::vector<FileEntry> EntriesOf(const String& image, std::string* data = nullptr) {
    ByteReader in(image.View());
    in.Skip(KnowledgeBase::kHeaderSize);
    uint32_t data_length = in.U32(), count = in.U32();
    std::string_view area = *in.Bytes(data_length);
    if (data) *data = std::string(area);
    std::vector<FileEntry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        std::string_view key = *in.Bytes(16);
        FileEntry entry{std::string(key.data(), strnlen(key.data(), 16)), in.U32(), in.U16()};
        in.U16();
        entries.push_back(entry);
    }
    EXPECT_TRUE(in.AtEnd());
    return entries;
}

TEST(KnowledgeBase, KeysAreCutToFifteenBytes) {
    KnowledgeBase store;
    store.Store("0123456789abcdeXXX", "1", false);
    store.Store("0123456789abcdeYYY", "2", false);
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(*store.Find("0123456789abcde-anything"), "2");
    EXPECT_FALSE(store.Find("0123456789abcd").has_value());
}

TEST(KnowledgeBase, DataAreaFollowsKeyOrderWithContiguousOffsets) {
    KnowledgeBase store;
    store.Store("b", "BBBB", false);
    store.Store("a", "AAAAAAAA", false);
    store.Store("c", "CCCC", false);
    std::string data;
    std::vector<FileEntry> entries = EntriesOf(store.FileImage(), &data);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(data, "AAAAAAAABBBBCCCC");
    EXPECT_EQ(entries[0].key, "a");
    EXPECT_EQ(entries[1].offset, 8u);
    EXPECT_EQ(entries[2].offset, 12u);

    // An 8-byte value under the middle key becoming 4 bytes moves the later value down by 4.
    store.Store("b", "12345678", false);
    store.Store("b", "wxyz", false);
    entries = EntriesOf(store.FileImage(), &data);
    EXPECT_EQ(data, "AAAAAAAAwxyzCCCC");
    EXPECT_EQ(entries[2].offset, 12u);
    EXPECT_EQ(store.DataLength(), 16);

    KnowledgeBase copy;
    ASSERT_TRUE(copy.LoadImage(store.FileImage().View()));
    EXPECT_EQ(*copy.Find("b"), "wxyz");
    EXPECT_EQ(*copy.Find("c"), "CCCC");
    EXPECT_EQ(copy.FileImage(), store.FileImage());
}

TEST(KnowledgeBase, HeaderHasTheTextLineFeedsAndEndOfFileByte) {
    String image = KnowledgeBase().FileImage();
    ASSERT_EQ(image.Length(), 88);
    EXPECT_TRUE(image.StartsWith("Pickwise v1.00 Knowledge Base -> DO NOT EDIT\n\n\x1a"));
    EXPECT_EQ(image[47], '\0');
}

TEST(KnowledgeBase, DamagedImagesEmptyTheStore) {
    KnowledgeBase good;
    good.Store("a", "1234", false);
    good.Store("b", "5678", false);
    const std::string image(good.FileImage().View());
    auto patched = [&](size_t at, std::string bytes) {
        std::string copy = image;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    const size_t data_length_at = 80, count_at = 84, entries_at = 96;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"wrong header", patched(0, "Qickwise")},
        {"data length above the bound", patched(data_length_at, std::string("\x01\x00\x00\x01", 4))},
        {"entry count above the bound", patched(count_at, std::string("\x01\x00\x10\x00", 4))},
        {"entries cut short", image.substr(0, image.size() - 1)},
        {"an offset leaving a gap", patched(entries_at + 24 + 16, std::string("\x05", 1))},
        {"keys out of order", patched(entries_at + 24, "a")},
        {"value past the data area", patched(entries_at + 24 + 20, std::string("\x09", 1))},
    };
    for (const Case& c : cases) {
        KnowledgeBase store;
        store.Store("old", "x", false);
        EXPECT_FALSE(store.LoadImage(c.bytes)) << c.what;
        EXPECT_EQ(store.Count(), 0) << c.what;
    }
    // A longer earlier file leaves a tail behind the entries, which the reader ignores.
    KnowledgeBase store;
    EXPECT_TRUE(store.LoadImage(image + "old tail"));
    EXPECT_EQ(*store.Find("b"), "5678");
}

TEST(KnowledgeBase, BroadcastsOnlyRealChangesAndMarksTheStore) {
    KnowledgeBase store;
    std::vector<String> sent;
    store.SetBroadcaster([&](const String& message) { sent.push_back(message); });
    store.Store("quiet", "1111", false);
    EXPECT_FALSE(store.IsChanged());
    store.Store("k", "1111", true);
    store.Store("k", "1111", true);  // equal bytes: nothing
    store.Store("k", "2222", true);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(store.IsChanged());
    EXPECT_EQ(sent[1].Length(), 4 + 18);
    EXPECT_EQ(sent[1].Byte(0), 40);
    EXPECT_EQ(sent[1].Byte(17), 4);

    KnowledgeBase peer;
    peer.SetBroadcaster([&](const String&) { ADD_FAILURE() << "a received change is not sent on"; });
    EXPECT_TRUE(peer.ApplyChangeMessage(sent[1].View()));
    EXPECT_EQ(*peer.Find("k"), "2222");
    EXPECT_FALSE(peer.IsChanged());
}

TEST(KnowledgeBase, MalformedChangeMessagesAreDropped) {
    const std::string good(KnowledgeBase::ChangeMessage("key", "12345678").View());
    std::string no_nul = good;
    no_nul.replace(1, 16, "0123456789abcdef");
    std::string long_length = good;
    long_length[17] = 9;
    for (const std::string& message : {good.substr(0, 17), long_length, no_nul}) {
        KnowledgeBase store;
        EXPECT_FALSE(store.ApplyChangeMessage(message));
        EXPECT_EQ(store.Count(), 0);
    }
}

TEST(KnowledgeBase, ListingShowsKeyOffsetAndLength) {
    KnowledgeBase store;
    store.Store("b", "1234", false);
    store.Store("a", "12345678", false);
    EXPECT_EQ(store.Listing(),
              "Assinatura: a\nOffset: 0\nTamanho: 8\n\nAssinatura: b\nOffset: 8\nTamanho: 4\n\n");
}

}  // namespace
