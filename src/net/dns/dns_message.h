#pragma once
// The name server's datagrams: a question for one name and the parts of a reply the resolver uses.
// Reading checks every length against the datagram; anything malformed reads as nullopt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/text/string.h"

enum class DnsRecordType : uint16_t {
    Address = 1,
    Alias = 5,
    MailExchanger = 15,
};

// The longest name kept, and the most answer bytes handed to a caller.
inline constexpr size_t kDnsMaxName = 1024;
inline constexpr size_t kDnsMaxAnswer = 1025;

// One question with recursion desired, class 1. nullopt when the name cannot be written as labels
// (an empty label, a label above 63 bytes, or a whole name above 255 bytes).
std::optional<String> EncodeDnsQuery(uint16_t identifier, std::string_view name, uint16_t record_type);

struct DnsReplyHeader {
    uint16_t identifier;
    uint16_t answer_count;
};

// The identifier and answer count of a reply with exactly one question; nullopt for anything else.
std::optional<DnsReplyHeader> ReadDnsReplyHeader(std::string_view reply);

enum class DnsReplyKind : uint8_t {
    Unusable,  // malformed, another question, or answers none of which has the type
    NoAnswer,  // the question asked, with no answer record
    Answer,
};

struct DnsReply {
    DnsReplyKind kind = DnsReplyKind::Unusable;
    std::string data;  // 4 bytes for an address, the host name text for a mail exchanger
    uint32_t ttl_seconds = 0;
};

// The reply read as one to name and record_type: the question must ask exactly that (names compared
// without regard to case), alias records are passed over, and the first record of the type is the
// answer.
DnsReply ReadDnsReply(std::string_view reply, std::string_view name, uint16_t record_type);
