/*
 * Checks both directions of a link that trades records of fixed size: building a request,
 * collecting a reply byte by byte, and parsing it. Reply() and Item() lay out reply bytes by hand,
 * with the lengths passed apart from the contents, so a test can announce a length the record does
 * not hold. Well-formed bytes go through the receiver and then the parser, while the damaged
 * records go straight to the parser.
 */
#include "devices/protocol/fixed_record_link.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A reply record: code, receipt, then the items as the data block.
std::vector<uint8_t> Reply(int32_t code, std::string_view receipt, std::string_view data,
                           uint32_t receipt_size, uint16_t data_size) {
    // The record has its full size whatever it carries, so the space behind the data stays zero.
    std::vector<uint8_t> record(kFixedReplySize, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) record[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, static_cast<uint32_t>(code));
    put32(4, receipt_size);
    size_t at = 8;
    for (char c : receipt) record[at++] = static_cast<uint8_t>(c);
    // The data length goes high byte first, while the two leading integers go low byte first; 30
    // is sent as 00 1E.
    record[at++] = static_cast<uint8_t>(data_size >> 8);
    record[at++] = static_cast<uint8_t>(data_size & 0xFF);
    for (char c : data) record[at++] = static_cast<uint8_t>(c);
    return record;
}

std::string Item(std::string_view tag, std::string_view value) {
    return std::string(tag) + static_cast<char>(value.size()) + std::string(value);
}

TEST(FixedRecordLink, TheRequestCarriesKindAmountAndData) {
    // Eight digits hold the amount, so 1234 becomes 00001234, and 100000000, with nine, is refused
    // below. Empty data fills its 22 places with the digit '0'.
    const std::optional<FixedRequest> purchase = BuildFixedRequest('S', '0', 1234, "");
    ASSERT_TRUE(purchase);
    const std::string head(purchase->begin(), purchase->begin() + 33);
    EXPECT_EQ(head, std::string("S000001234") + '\0' + std::string(22, '0'));
    for (size_t i = 33; i < purchase->size(); ++i) ASSERT_EQ((*purchase)[i], 0) << i;
    const std::optional<FixedRequest> cut = BuildFixedRequest('Q', '0', 5, "0012300045678900000000XX");
    ASSERT_TRUE(cut);
    EXPECT_EQ(std::string(cut->begin() + 11, cut->begin() + 33), "0012300045678900000000");
    // Data that is present but short is padded with zero bytes, not with '0' digits as empty data
    // is.
    const std::optional<FixedRequest> short_data = BuildFixedRequest('L', '0', 0, "1");
    EXPECT_EQ((*short_data)[11], '1');
    EXPECT_EQ((*short_data)[12], 0);
    EXPECT_FALSE(BuildFixedRequest('S', '0', -500, ""));
    EXPECT_FALSE(BuildFixedRequest('S', '0', 100000000, ""));
}

TEST(FixedRecordLink, AReplyInSevenBytePiecesIsReadWhole) {
    const std::string data = Item("A030", "P151") + Item("A090", "1") + Item("B001", "xA030\x04P999");
    const std::vector<uint8_t> bytes = Reply(0, "RECEIPT ONE\x1bt\x03RECEIPT TWO", data, 25, data.size());
    FixedRecordReceiver receiver;
    int completed = 0;
    for (size_t at = 0; at < bytes.size(); at += 7) {
        for (size_t i = at; i < at + 7 && i < bytes.size(); ++i) {
            const bool done = receiver.Feed(bytes[i]);
            // Feed reports true for just the byte that fills the record; a true any earlier would
            // hand over a half-read reply.
            EXPECT_EQ(done, i + 1 == bytes.size()) << i;
            if (done) ++completed;
        }
    }
    ASSERT_EQ(completed, 1);
    const FixedReplyReading reading = ReadFixedReply(receiver.Record());
    ASSERT_TRUE(reading.reply);
    EXPECT_EQ(reading.reply->code, 0);
    EXPECT_EQ(reading.reply->receipt, "RECEIPT ONE\x1bt\x03RECEIPT TWO");
    ASSERT_EQ(reading.reply->items.size(), 3u);
    EXPECT_EQ(reading.reply->Find("A030"), "P151");
    // A tag inside another item's value is not an item.
    EXPECT_EQ(reading.reply->Find("B001"), "xA030\x04P999");
    EXPECT_EQ(reading.reply->items[0].value, "P151");
    EXPECT_FALSE(reading.reply->Find("A031"));
}

TEST(FixedRecordLink, LengthsBeyondTheRecordAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        FixedReplyFault fault;
    };
    // The receipt starts at offset 8, so a length of kFixedReplySize - 9 leaves one byte for a
    // two-byte data length. 0xFFFFFFFF covers sums that wrap: 8 plus it is 7 in 32 bits. The
    // seven-byte item announces four value bytes and holds two.
    const Case cases[] = {
        {"receipt length 0x7FFFFFFF", Reply(0, "", "", 0x7FFFFFFF, 0), FixedReplyFault::ReceiptOverruns},
        {"receipt length 0xFFFFFFFF", Reply(0, "", "", 0xFFFFFFFF, 0), FixedReplyFault::ReceiptOverruns},
        {"receipt leaves no room for the data length", Reply(0, "", "", kFixedReplySize - 9, 0),
         FixedReplyFault::ReceiptOverruns},
        {"data length beyond the record", Reply(0, "R", "", 1, 0xFFFF), FixedReplyFault::DataOverruns},
        {"an item longer than the data", Reply(0, "", Item("A030", "P151").substr(0, 7), 0, 7),
         FixedReplyFault::ItemOverruns},
        {"a cut item head", Reply(0, "", "A03", 0, 3), FixedReplyFault::ItemOverruns},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedReplyReading reading =
            ReadFixedReply(std::span<const uint8_t, kFixedReplySize>(c.record.data(), kFixedReplySize));
        EXPECT_FALSE(reading.reply);
        EXPECT_EQ(reading.fault, c.fault);
    }
    // The largest receipt that still leaves its data length is read.
    const std::vector<uint8_t> full =
        Reply(7, std::string(kFixedReplySize - 10, 'r'), "", kFixedReplySize - 10, 0);
    // Here the receipt ends two bytes before the record does, and those two hold the data length
    // 0, hence no items.
    const FixedReplyReading reading =
        ReadFixedReply(std::span<const uint8_t, kFixedReplySize>(full.data(), kFixedReplySize));
    ASSERT_TRUE(reading.reply);
    EXPECT_EQ(reading.reply->code, 7);
    EXPECT_TRUE(reading.reply->items.empty());
}

}  // namespace
