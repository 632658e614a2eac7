#include "devices/displays/display_record.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"

void DisplayRecord::SetField(std::array<char, kFieldSize>& field, std::string_view text) {
    field.fill(0);
    if (!text.empty()) std::memcpy(field.data(), text.data(), std::min(text.size(), kFieldSize - 1));
}

std::string_view DisplayRecord::FieldText(const std::array<char, kFieldSize>& field) {
    const char* end = static_cast<const char*>(std::memchr(field.data(), 0, kFieldSize - 1));
    return {field.data(), end ? static_cast<size_t>(end - field.data()) : kFieldSize - 1};
}

std::array<uint8_t, DisplayRecord::kSize> DisplayRecord::Encode() const {
    String out;
    ByteWriter writer(out);
    writer.U8(kMessageCode);
    writer.U8(kind);
    for (const auto* field : {&text1, &amount_text1, &text2, &amount_text2})
        writer.Bytes(std::string_view(field->data(), kFieldSize));
    writer.F64(amount1);
    writer.F64(amount2);
    std::array<uint8_t, kSize> bytes{};
    std::memcpy(bytes.data(), out.View().data(), std::min<size_t>(out.Length(), kSize));
    return bytes;
}

std::optional<DisplayRecord> DisplayRecord::Decode(std::span<const uint8_t> message) {
    if (message.size() < kSize) return std::nullopt;
    ByteReader reader(message.data(), kSize);
    if (reader.U8() != kMessageCode) return std::nullopt;
    DisplayRecord record;
    record.kind = reader.U8();
    for (auto* field : {&record.text1, &record.amount_text1, &record.text2, &record.amount_text2}) {
        std::optional<std::string_view> bytes = reader.Bytes(kFieldSize);
        if (!bytes) return std::nullopt;
        std::memcpy(field->data(), bytes->data(), kFieldSize);
    }
    record.amount1 = reader.F64();
    record.amount2 = reader.F64();
    if (reader.Failed()) return std::nullopt;
    return record;
}
