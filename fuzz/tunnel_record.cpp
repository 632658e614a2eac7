// The tunnel's record layer as a receiver meets it: records of the input's bytes, each either taken
// as it came (a forgery, which must be refused) or sealed by a sender of the same keys (which must
// open to what was sealed, whatever the order of forgeries around it).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/tunnel/tunnel_secure_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TunnelRecordChannel::Key aes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const TunnelRecordChannel::Key iv{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    const TunnelRecordChannel::Key mac{0x55, 0x66};
    TunnelRecordChannel sender(aes, iv, mac), receiver(aes, iv, mac);
    size_t position = 0;
    while (position < size) {
        const bool sealed = data[position++] & 1;
        const size_t take = std::min<size_t>(size - position, TunnelRecordChannel::kRecordSize);
        if (sealed) {
            const size_t length = std::max<size_t>(1, take);
            std::vector<uint8_t> payload(data + position, data + position + take);
            payload.resize(length, 0);
            TunnelRecordChannel::Record record = sender.Seal(payload);
            std::optional<std::span<const uint8_t>> opened = receiver.Open(record);
            const size_t expected = std::min<size_t>(length, TunnelRecordChannel::kMaxPayload);
            if (!opened || opened->size() != expected ||
                std::memcmp(opened->data(), payload.data(), expected))
                std::abort();
        } else {
            TunnelRecordChannel::Record record{};
            std::memcpy(record.data(), data + position, take);
            if (receiver.Open(record)) std::abort();
        }
        position += take;
    }
    return 0;
}
