/*
 * Builds DNS replies byte by byte and checks what ReadDnsReply makes of them, then compares the
 * bytes of EncodeDnsQuery with a known query. Head gives the header and question and Record
 * appends one answer, so the offsets inside a reply are fixed. The compression pointers in the
 * tests rely on them, and a change to the question's name moves them all.
 */
#include "net/dns/dns_message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Be16(uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// Header with one question for "mail.test" (type 15) and the given answer count; the question
// starts at 12 and its labels at 12 ("mail") and 17 ("test").
std::string Head(uint16_t answers) {
    // The explicit 11 keeps the zero byte that closes the name; a string made from the bare
    // literal would end before it.
    return std::string("\xAB\xCD\x81\x80", 4) + Be16(1) + Be16(answers) + Be16(0) + Be16(0) +
           std::string("\x04mail\x04test\x00", 11) + Be16(15) + Be16(1);
}

std::string Record(const std::string& owner, uint16_t type, const std::string& data) {
    return owner + Be16(type) + Be16(1) + std::string("\x00\x00\x0E\x10", 4) +
           Be16(static_cast<uint16_t>(data.size())) + data;
}

TEST(DnsMessage, AMailExchangerReadsAsItsHostNameThroughCompression) {
    // "mx" then a pointer to "test" inside the question.
    std::string reply = Head(1) + Record("\xC0\x0C", 15, std::string("\x00\x0A\x02mx\xC0\x11", 7));
    DnsReply read = ReadDnsReply(reply, "MAIL.test", 15);
    ASSERT_EQ(read.kind, DnsReplyKind::Answer);
    EXPECT_EQ(read.data, "mx.test");
    EXPECT_EQ(read.ttl_seconds, 3600u);
}

TEST(DnsMessage, MalformedRepliesAreUnusableAndNeverReadOutside) {
    // The first record starts at 27 (0x1B) and, with a two-byte owner, its data at 39. So C0 1B as
    // owner points at itself, and C0 29 (41), behind the two preference bytes, does too. The
    // exchanger name without an end is followed by a zero byte outside its record, which a reader
    // that ignored the data length would take as the end.
    struct Case {
        const char* what;
        std::string reply;
    } cases[] = {
        {"pointer to itself", Head(1) + Record("\xC0\x1B", 15, std::string("\x00\x0A\x02mx\x00", 6))},
        {"pointer loop in the data", Head(1) + Record("\xC0\x0C", 15, std::string("\x00\x0A\xC0\x29", 4))},
        {"pointer past the end", Head(1) + Record("\xC0\x0C", 15, std::string("\x00\x0A\xFF\xFF", 4))},
        {"reserved label bits", Head(1) + Record("\x40", 15, std::string("\x00\x0A\x00", 3))},
        {"data longer than the reply",
         (Head(1) + Record("\xC0\x0C", 15, std::string("\x00\x0A\x02mx\x00", 6))).substr(0, 40)},
        {"record cut in its header", Head(1) + std::string("\xC0\x0C\x00", 3)},
        {"answer after the alias missing", Head(2) + Record("\xC0\x0C", 5, std::string("\x02mx\x00", 4))},
        {"exchanger name runs out of its data",
         Head(1) + Record("\xC0\x0C", 15, std::string("\x00\x0A\x02mx", 5)) + std::string("\x00", 1)},
        {"two questions", Head(0).replace(4, 2, Be16(2))},
        {"header only", Head(0).substr(0, 12)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadDnsReply(c.reply, "mail.test", 15).kind, DnsReplyKind::Unusable) << c.what;
}

TEST(DnsMessage, NamesThatCannotBeLabelsAreNotAsked) {
    // One letter over the limit of 63 for a label; the long name below has 5 * 61 = 305
    // characters, over the 255 a name may have.
    std::string long_label(64, 'a');
    std::string long_name;
    for (int i = 0; i < 5; ++i) long_name += std::string(60, 'b') + ".";
    for (std::string name :
         {long_label + ".test", std::string("a..test"), std::string(".test"), long_name, std::string()})
        EXPECT_FALSE(EncodeDnsQuery(1, name, 1)) << name;
    // A single dot at the end is accepted and adds no empty label.
    auto query = EncodeDnsQuery(0x0102, "till.test.", 1);
    ASSERT_TRUE(query);
    EXPECT_EQ(
        std::string(query->View()),
        std::string("\x01\x02\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x04till\x04test\x00\x00\x01\x00\x01",
                    27));
}

}  // namespace
