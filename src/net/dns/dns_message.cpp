#include "net/dns/dns_message.h"

#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"

namespace {

constexpr uint16_t kRecursionDesired = 0x0100;
constexpr uint16_t kClassInternet = 1;
constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxLabel = 63;
constexpr size_t kMaxEncodedName = 255;
// A compressed name may point to another that points on; each jump must go backwards, and a few
// are plenty for any real reply.
constexpr int kMaxPointerJumps = 16;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Reads the name at the reader's position as dotted text and leaves the reader after it (after the
// first pointer when the name is compressed). nullopt when malformed or longer than kDnsMaxName.
std::optional<std::string> ReadName(ByteReader& reader, std::string_view message) {
    std::string text;
    ByteReader cursor = reader;
    bool jumped = false;
    size_t lowest_jump = message.size();
    for (int jumps = 0;;) {
        uint8_t length = cursor.U8();
        if (cursor.Failed()) return std::nullopt;
        if (length == 0) break;
        if ((length & 0xC0) == 0xC0) {
            uint8_t low = cursor.U8();
            if (cursor.Failed()) return std::nullopt;
            size_t target = (size_t{length & 0x3Fu} << 8) | low;
            if (!jumped) reader = cursor;
            jumped = true;
            if (++jumps > kMaxPointerJumps || target >= lowest_jump) return std::nullopt;
            lowest_jump = target;
            cursor = ByteReader(message);
            if (!cursor.Seek(target)) return std::nullopt;
            continue;
        }
        if ((length & 0xC0) != 0) return std::nullopt;
        auto label = cursor.Bytes(length);
        if (!label) return std::nullopt;
        if (!text.empty()) text += '.';
        text += *label;
        if (text.size() > kDnsMaxName) return std::nullopt;
    }
    if (!jumped) reader = cursor;
    return text;
}

}  // namespace

std::optional<String> EncodeDnsQuery(uint16_t identifier, std::string_view name, uint16_t record_type) {
    if (name.empty() || name.size() + 2 > kMaxEncodedName) return std::nullopt;
    String out;
    ByteWriter writer(out);
    writer.U16Be(identifier);
    writer.U16Be(kRecursionDesired);
    writer.U16Be(1);  // questions
    writer.U16Be(0);  // answers
    writer.U16Be(0);  // authority records
    writer.U16Be(0);  // additional records
    while (!name.empty()) {
        size_t dot = name.find('.');
        std::string_view label = name.substr(0, dot);
        if (label.empty() || label.size() > kMaxLabel) return std::nullopt;
        writer.U8(static_cast<uint8_t>(label.size()));
        writer.Bytes(label);
        if (dot == std::string_view::npos) break;
        name.remove_prefix(dot + 1);
        if (name.empty()) break;  // a trailing dot names the root, as usual
    }
    writer.U8(0);
    writer.U16Be(record_type);
    writer.U16Be(kClassInternet);
    return out;
}

std::optional<DnsReplyHeader> ReadDnsReplyHeader(std::string_view reply) {
    ByteReader reader(reply);
    DnsReplyHeader header{};
    header.identifier = reader.U16Be();
    reader.Skip(2);  // flags
    uint16_t questions = reader.U16Be();
    header.answer_count = reader.U16Be();
    if (reader.Failed() || reply.size() <= kHeaderSize + 2 || questions != 1) return std::nullopt;
    return header;
}

DnsReply ReadDnsReply(std::string_view reply, std::string_view name, uint16_t record_type) {
    DnsReply result;
    auto header = ReadDnsReplyHeader(reply);
    if (!header) return result;
    ByteReader reader(reply);
    reader.Skip(kHeaderSize);
    auto question = ReadName(reader, reply);
    if (name.ends_with('.')) name.remove_suffix(1);
    if (!question || !EqualsIgnoringCase(*question, name)) return result;
    uint16_t question_type = reader.U16Be();
    uint16_t question_class = reader.U16Be();
    if (reader.Failed() || question_type != record_type || question_class != kClassInternet) return result;
    if (header->answer_count == 0) {
        result.kind = DnsReplyKind::NoAnswer;
        return result;
    }

    for (uint16_t i = 0; i < header->answer_count; ++i) {
        if (!ReadName(reader, reply)) return result;
        uint16_t type = reader.U16Be();
        reader.Skip(2);  // class
        uint32_t ttl = reader.U32Be();
        uint16_t length = reader.U16Be();
        size_t data_start = reader.Position();
        auto data = reader.Bytes(length);
        if (!data) return result;
        if (type != record_type) continue;  // aliases and anything else on the way to the answer

        // A time-to-live with its top bit set is read as 0, the usual reading of such a value.
        result.ttl_seconds = ttl > 0x7FFFFFFFu ? 0 : ttl;
        if (record_type == static_cast<uint16_t>(DnsRecordType::MailExchanger)) {
            ByteReader exchanger(reply);
            exchanger.Seek(data_start + 2);  // past the preference
            if (length < 3) return result;
            auto host = ReadName(exchanger, reply);
            if (!host || exchanger.Position() > data_start + length) return result;
            result.data = *host;
        } else {
            result.data = std::string(data->substr(0, kDnsMaxAnswer));
        }
        result.kind = DnsReplyKind::Answer;
        return result;
    }
    return result;
}
