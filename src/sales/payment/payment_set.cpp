#include "sales/payment/payment_set.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/byte_writer.h"

namespace {

void CutInto(char* to, size_t size, std::string_view text) {
    std::memset(to, 0, size);
    std::memcpy(to, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

void PaymentLine::SetText(std::string_view value) { CutInto(text, sizeof text, value); }

void PaymentLine::SetReference(std::string_view value) { CutInto(reference, sizeof reference, value); }

void PaymentSet::WriteBlock(String& out) const {
    ByteWriter writer(out);
    writer.I32(employee);
    writer.I32(origin);
    writer.I32(own_cashier);
    writer.I32(document_type);
    writer.I32(print_kind);
    writer.I32(LineCount());
    writer.I32(original_process);
    writer.F64(change);
    writer.I32(loyalty_done);
    for (const PaymentLine& line : lines_) {
        writer.F64(line.value);
        writer.I32(line.method);
        writer.I32(line.account);
        writer.Bytes({line.text, sizeof line.text});
        writer.Bytes({line.reference, sizeof line.reference});
    }
}

std::optional<PaymentSet> PaymentSet::ReadBlock(ByteReader& reader) {
    PaymentSet set;
    set.employee = reader.I32();
    set.origin = reader.I32();
    set.own_cashier = reader.I32();
    set.document_type = reader.I32();
    set.print_kind = reader.I32();
    const int32_t count = reader.I32();
    set.original_process = reader.I32();
    set.change = reader.F64();
    set.loyalty_done = reader.I32();
    if (reader.Failed() || count < 0 || !reader.Has(kLineBytes * static_cast<size_t>(count)))
        return std::nullopt;
    set.lines_.resize(count);
    for (PaymentLine& line : set.lines_) {
        line.value = reader.F64();
        line.method = reader.I32();
        line.account = reader.I32();
        if (const auto text = reader.Bytes(sizeof line.text)) CutInto(line.text, sizeof line.text, *text);
        if (const auto reference = reader.Bytes(sizeof line.reference))
            CutInto(line.reference, sizeof line.reference, *reference);
    }
    return set;
}
