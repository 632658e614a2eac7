// Name server replies: the header reader and the reply reader for the kinds the resolver asks.
#include <string_view>

#include "net/dns/dns_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    (void)ReadDnsReplyHeader(reply);
    for (DnsRecordType type : {DnsRecordType::Address, DnsRecordType::MailExchanger})
        (void)ReadDnsReply(reply, "mail.example.com", static_cast<uint16_t>(type));
    return 0;
}
