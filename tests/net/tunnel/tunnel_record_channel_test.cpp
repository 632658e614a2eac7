#include <gtest/gtest.h>

#include <vector>

#include "net/tunnel/tunnel_secure_channel.h"
#include "net/tunnel/tunnel_signer.h"

namespace {

using Key = TunnelRecordChannel::Key;
const Key kAes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const Key kIv{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
const Key kMac{0x55, 0x66};

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(TunnelRecordChannel, RecordsOpenInOrderAndNeverRepeatTheirKeyStream) {
    TunnelRecordChannel sender(kAes, kIv, kMac), receiver(kAes, kIv, kMac);
    std::vector<uint8_t> payload = Bytes("same payload");
    TunnelRecordChannel::Record first = sender.Seal(payload), second = sender.Seal(payload);
    EXPECT_NE(std::vector<uint8_t>(first.begin(), first.end()),
              std::vector<uint8_t>(second.begin(), second.end()));
    for (TunnelRecordChannel::Record* record : {&first, &second}) {
        std::optional<std::span<const uint8_t>> opened = receiver.Open(*record);
        ASSERT_TRUE(opened);
        EXPECT_EQ(std::vector<uint8_t>(opened->begin(), opened->end()), payload);
    }
    // A full record carries 239 bytes; more are cut, and the length byte says so.
    std::vector<uint8_t> long_payload(300, 'z');
    TunnelRecordChannel::Record full = sender.Seal(long_payload);
    std::optional<std::span<const uint8_t>> opened = receiver.Open(full);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->size(), 239u);
}

TEST(TunnelRecordChannel, AnyChangedBitOrOrderIsRefused) {
    struct Case {
        const char* what;
        int byte;  // -1: the records swap places
    } cases[] = {{"length byte", 0},      {"payload", 5},         {"padding", 239},
                 {"first MAC byte", 240}, {"last MAC byte", 255}, {"swapped records", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TunnelRecordChannel sender(kAes, kIv, kMac), receiver(kAes, kIv, kMac);
        TunnelRecordChannel::Record first = sender.Seal(Bytes("one")), second = sender.Seal(Bytes("two"));
        if (c.byte < 0) {
            EXPECT_FALSE(receiver.Open(second));
            continue;
        }
        first[static_cast<size_t>(c.byte)] ^= 0x10;
        TunnelRecordChannel::Record kept = first;
        EXPECT_FALSE(receiver.Open(first));
        EXPECT_EQ(first, kept) << "nothing of a refused record is deciphered";
    }
}

TEST(DeviceKeyText, OnlyAScalarBelowTheOrderInUpperCaseHex) {
    std::string one(47, '0');
    one += "1";
    EXPECT_TRUE(ParseDeviceKeyText(one));
    EXPECT_TRUE(ParseDeviceKeyText(one + "\n"));
    EXPECT_TRUE(ParseDeviceKeyText(one + "\r\n"));
    const char* refused[] = {
        "",
        "000000000000000000000000000000000000000000000000",  // zero
        "0000000000000000000000000000000000000000000001",    // 46 digits
        "00000000000000000000000000000000000000000000000a",  // lower case
        "000000040000000000000000000292FE77E70C12A4234C33",  // the order n itself
        "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",  // above n
    };
    for (const char* text : refused) EXPECT_FALSE(ParseDeviceKeyText(text)) << text;
    // n - 1 is the largest key.
    EXPECT_TRUE(ParseDeviceKeyText("000000040000000000000000000292FE77E70C12A4234C32"));
}

}  // namespace
