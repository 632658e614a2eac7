#include "devices/protocol/fixed_record_link.h"

#include <algorithm>

#include "devices/protocol/wire.h"

namespace {

constexpr int kHeadSize = 8;  // return code and receipt length
constexpr int kItemHead = 5;  // tag and length byte
constexpr int kAmountDigits = 8;

}  // namespace

std::optional<FixedRequest> BuildFixedRequest(char kind, char sub_code, int64_t cents,
                                              std::string_view data) {
    if (cents < 0 || cents > 99999999) return std::nullopt;
    FixedRequest request{};
    request[0] = static_cast<uint8_t>(kind);
    request[1] = static_cast<uint8_t>(sub_code);
    int64_t rest = cents;
    for (int i = kAmountDigits - 1; i >= 0; --i) {
        request[static_cast<size_t>(2 + i)] = static_cast<uint8_t>('0' + rest % 10);
        rest /= 10;
    }
    // request[10] stays 0.
    constexpr size_t kDataAt = 11;
    if (data.empty()) {
        for (int i = 0; i < kFixedDataSize; ++i) request[kDataAt + static_cast<size_t>(i)] = '0';
    } else {
        for (size_t i = 0; i < data.size() && i < kFixedDataSize; ++i)
            request[kDataAt + i] = static_cast<uint8_t>(data[i]);
    }
    return request;
}

std::optional<std::string_view> FixedReply::Find(std::string_view tag) const {
    for (const FixedRecordItem& item : items)
        if (item.tag == tag) return std::string_view(item.value);
    return std::nullopt;
}

FixedReplyReading ReadFixedReply(std::span<const uint8_t, kFixedReplySize> record) {
    FixedReplyReading reading;
    WireReader reader(std::span<const uint8_t>(record.data(), record.size()));
    FixedReply reply;
    reply.code = static_cast<int32_t>(*reader.U32());
    const uint32_t receipt_size = *reader.U32();
    // The record is 5128 bytes: any length beyond it is refused before it is used as an offset.
    if (receipt_size > static_cast<uint32_t>(kFixedReplySize - kHeadSize)) {
        reading.fault = FixedReplyFault::ReceiptOverruns;
        return reading;
    }
    const std::optional<std::string> receipt = reader.Text(static_cast<int>(receipt_size));
    const std::optional<uint16_t> data_size = reader.U16BigEndian();
    if (!receipt || !data_size) {
        reading.fault = FixedReplyFault::ReceiptOverruns;
        return reading;
    }
    reply.receipt = *receipt;
    const std::optional<std::span<const uint8_t>> data = reader.Bytes(*data_size);
    if (!data) {
        reading.fault = FixedReplyFault::DataOverruns;
        return reading;
    }
    WireReader items(*data);
    while (!items.AtEnd()) {
        const std::optional<std::string> tag = items.Text(4);
        const std::optional<uint8_t> size = tag ? items.U8() : std::nullopt;
        const std::optional<std::string> value = size ? items.Text(*size) : std::nullopt;
        if (!value) {
            reading.fault = FixedReplyFault::ItemOverruns;
            return reading;
        }
        reply.items.push_back({*tag, *value});
    }
    reading.reply = std::move(reply);
    return reading;
}

std::optional<std::string> ReadFixedShortText(std::span<const uint8_t, kFixedReplySize> record) {
    WireReader reader(std::span<const uint8_t>(record.data(), record.size()));
    const std::optional<uint16_t> size = reader.Skip(kHeadSize) ? reader.U16BigEndian() : std::nullopt;
    if (!size) return std::nullopt;
    return reader.Text(*size);
}

int32_t FixedReplyCode(std::span<const uint8_t, kFixedReplySize> record) {
    WireReader reader(std::span<const uint8_t>(record.data(), record.size()));
    return static_cast<int32_t>(*reader.U32());
}

bool FixedRecordReceiver::Feed(uint8_t byte) {
    if (count_ >= kFixedReplySize) count_ = 0;
    buffer_[static_cast<size_t>(count_++)] = byte;
    return count_ == kFixedReplySize;
}

bool WriteFixedRequestHead(std::span<uint8_t> record, char kind, char sub_code, int64_t cents,
                           std::string_view data) {
    constexpr size_t kDataAt = 11;
    if (cents < 0 || cents > 99999999 || record.size() < kDataAt) return false;
    std::fill(record.begin(), record.end(), uint8_t{0});
    record[0] = static_cast<uint8_t>(kind);
    record[1] = static_cast<uint8_t>(sub_code);
    int64_t rest = cents;
    for (int i = kAmountDigits - 1; i >= 0; --i) {
        record[static_cast<size_t>(2 + i)] = static_cast<uint8_t>('0' + rest % 10);
        rest /= 10;
    }
    for (size_t i = 0; i < data.size() && kDataAt + i < record.size(); ++i)
        record[kDataAt + i] = static_cast<uint8_t>(data[i]);
    return true;
}
