/*
 * Runs byte streams through a scanner that cuts them into frames, and checks the reader and writer
 * of fixed-width fields beside it. Each scan test starts from a FrameRule that says how frames
 * start, end, are measured and are checked; Scan() feeds one byte at a time and turns the events
 * into text, so whole event lists can be compared. The scanner keeps its state between bytes, so a
 * fresh one is made for each rule.
 */
#include "devices/protocol/frame_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "devices/protocol/wire.h"
#include "support/device_rig.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view hex) {
    std::string raw = RigBytes(hex);
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    return RigHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Feeds the bytes one at a time and lists the events other than None, with the payload of frames.
std::vector<std::string> Scan(FrameScanner& scanner, const std::vector<uint8_t>& bytes) {
    std::vector<std::string> events;
    for (uint8_t b : bytes) {
        switch (scanner.Feed(b)) {
            case ScanEvent::None:
                break;
            case ScanEvent::Frame:
                events.push_back("frame " + Hex(scanner.Payload()));
                break;
            case ScanEvent::BadCheck:
                events.push_back("bad " + Hex(scanner.Payload()));
                break;
            case ScanEvent::Stray:
                events.push_back("stray " + Hex({scanner.StrayByte()}));
                break;
            case ScanEvent::Dropped:
                events.push_back("dropped");
                break;
        }
    }
    return events;
}

FrameRule XorRule() {
    FrameRule rule;
    rule.check.kind = CheckKind::Xor8;
    return rule;
}

FrameRule StuffedRule() {
    FrameRule rule = XorRule();
    rule.dle_stuffing = true;
    return rule;
}

// A two-byte length stands in front of the payload, with no start or end byte. A length of 0 falls
// under min_length and 0x7fff exceeds max_size, so both are dropped.
FrameRule LengthRule() {
    FrameRule rule;
    rule.shape = FrameShape::LengthPrefixed;
    rule.start = -1;
    rule.end = -1;
    rule.length_spelling = LengthSpelling::BinaryBigEndian;
    rule.min_length = 1;
    rule.max_size = 519;
    return rule;
}

FrameRule HashRule() {
    FrameRule rule;
    rule.shape = FrameShape::Terminated;
    rule.start = -1;
    rule.end = '#';
    return rule;
}

struct ScanCase {
    const char* name;
    FrameRule rule;
    std::string_view wire;
    std::vector<std::string> events;
};

TEST(FrameScannerTest, FindsFramesAndReportsWhatLiesBetween) {
    // The check covers the payload and ETX but not the DLE before it: in the restarted frame 42 ^
    // 03 = 41, and the first 41 is thrown away by the second DLE STX. A refused length costs just
    // its own two bytes, so the next two are read as a new length. In the '#' case the leading
    // delimiter closes an empty frame.
    const ScanCase cases[] = {
        // STX 'A' 'B' ETX, check 'A'^'B'^ETX = 0x00; an ACK before it.
        {"xor frame after an ack", XorRule(), "06 02 4142 03 00", {"stray 06", "frame 4142"}},
        {"xor frame with a wrong check", XorRule(), "02 4142 03 01", {"bad 4142"}},
        // A check byte that happens to be EOT belongs to the frame.
        {"check byte that looks like a control", XorRule(), "02 07 03 04 04", {"frame 07", "stray 04"}},
        // The payload 10 10 03: each data DLE doubled, then DLE ETX ends the frame.
        {"stuffed run of DLE before the end", StuffedRule(), "10 02 1010 1010 03 1003 00", {"frame 101003"}},
        {"stuffed frame restarted inside", StuffedRule(), "10 02 41 10 02 42 10 03 41", {"frame 42"}},
        {"length prefix", LengthRule(), "0003 414243 0001 44", {"frame 414243", "frame 44"}},
        {"length prefix out of bounds",
         LengthRule(),
         "7fff 0000 0001 45",
         {"dropped", "dropped", "frame 45"}},
        {"delimiter-ended fields",
         HashRule(),
         "23 30 23 37 35 30 23",
         {"frame ", "frame 30", "frame 373530"}},
    };
    for (const ScanCase& c : cases) {
        FrameScanner scanner(c.rule);
        EXPECT_EQ(Scan(scanner, Bytes(c.wire)), c.events) << c.name;
    }
}

TEST(FrameScannerTest, BuildsWhatItScans) {
    FrameRule hex_sum;
    hex_sum.check = {CheckKind::Sum8, CheckSpelling::Hex, 1, false, true};
    FrameRule nibble_sum16 = hex_sum;
    nibble_sum16.check = {CheckKind::Sum16, CheckSpelling::Nibbles, 2, true, true};
    FrameRule digits_length = LengthRule();
    digits_length.length_spelling = LengthSpelling::Digits;
    digits_length.length_width = 4;
    const FrameRule rules[] = {XorRule(), StuffedRule(), LengthRule(), hex_sum, nibble_sum16, digits_length};
    // The payload contains 10, 03 and 02, the bytes that frame the stuffed rule, so it comes back
    // whole only if they are taken as data.
    const std::vector<uint8_t> payload = Bytes("10 10 03 02 ff 00 10");
    for (const FrameRule& rule : rules) {
        std::vector<uint8_t> wire = BuildFrame(rule, payload);
        FrameScanner scanner(rule);
        // Stuffed or length-prefixed frames carry any byte; the plain ones cannot hold their own end.
        if (rule.dle_stuffing || rule.shape == FrameShape::LengthPrefixed) {
            EXPECT_EQ(Scan(scanner, wire), std::vector<std::string>{"frame " + Hex(payload)}) << Hex(wire);
        } else {
            std::vector<uint8_t> plain = Bytes("41 42 ff 00 10");
            EXPECT_EQ(Scan(scanner, BuildFrame(rule, plain)),
                      std::vector<std::string>{"frame " + Hex(plain)});
        }
    }
    // 10 02 opens, each 10 is doubled, 03 goes as it is, 10 03 closes, and the check is 10 ^ 10 ^
    // 03 ^ 03 = 00.
    EXPECT_EQ(Hex(BuildFrame(StuffedRule(), Bytes("10 10 03"))), "10021010101003100300");
}

TEST(FrameScannerTest, AFrameBeyondItsLimitIsDroppedAndTheNextOneTaken) {
    FrameRule rule = XorRule();
    // The fifth 41 exceeds the limit of four and drops the frame; the scanner is then outside any
    // frame, so 03 and 00 are strays until the next 02.
    rule.max_size = 4;
    FrameScanner scanner(rule);
    EXPECT_EQ(Scan(scanner, Bytes("02 4141414141 03 00 02 42 03 41")),
              (std::vector<std::string>{"dropped", "stray 03", "stray 00", "frame 42"}));
}

TEST(WireReaderTest, NeverReadsPastTheEnd) {
    const char record[] = "0042 12AB\0x";
    // The length is given because the record holds a NUL, at which a view made from the bare
    // pointer would end.
    WireReader reader(std::string_view(record, sizeof(record) - 1));
    EXPECT_EQ(reader.Digits(4), 42);  // "0042" is decimal 42, not octal
    EXPECT_EQ(reader.U8(), ' ');
    EXPECT_EQ(reader.Digits(4), std::nullopt);  // "12AB" is no number, and nothing is consumed
    EXPECT_EQ(reader.Text(4), "12AB");
    EXPECT_EQ(reader.Text(2), "");  // cut at the NUL
    // The empty text above still used up its bytes; otherwise the NUL and 'x' would be read here
    // as a number.
    EXPECT_EQ(reader.U16(), std::nullopt);
    EXPECT_EQ(reader.TextAt(8, 50, "?"), "?");
    EXPECT_EQ(reader.At(1000), std::nullopt);

    WireReader numbers(std::string_view("\x34\x12\x78\x56\x34\x12", 6));
    EXPECT_EQ(numbers.U16(), 0x1234);
    EXPECT_EQ(numbers.U32(), 0x12345678u);
    EXPECT_EQ(numbers.U8(), std::nullopt);
}

TEST(WireWriterTest, FixedFieldsKeepTheirWidth) {
    WireWriter writer;
    EXPECT_TRUE(writer.Digits(1250, 8));
    // A refused number writes nothing: the expected text goes from 00001250 straight to Beer.
    EXPECT_FALSE(writer.Digits(-500, 8));
    EXPECT_FALSE(writer.Digits(123456789, 8));
    writer.FixedText("Beer", 6);
    writer.RightText("7", 3);
    writer.U16BigEndian(0x0102);
    EXPECT_EQ(writer.AsText(), std::string_view("00001250Beer    7\x01\x02", 19));
    // In binary floating point 0.29 * 100 falls just below 29, so cutting off the fraction would
    // give 28.
    EXPECT_EQ(MoneyToCents(0.29), 29);
    EXPECT_EQ(MoneyToCents(-12.5), -1250);
    EXPECT_EQ(MoneyToCents(12.5), 1250);
}

}  // namespace
