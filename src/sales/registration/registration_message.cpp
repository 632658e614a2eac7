// The REGISTA_MESA payload: 16 bytes of head (code, table, no-file flag, block count), the blocks
// (payment head, payment lines, table image) and the image of the table as it remains.
#include <algorithm>
#include <vector>

#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "net/messages/net_message.h"
#include "sales/registration/registration.h"

namespace {

// No close carries more documents than a table can be split into.
constexpr int32_t kMaxBlocks = 1024;

// The length of the table image at the start of bytes, or nullopt when it is not a whole image.
std::optional<size_t> ImageLength(std::span<const uint8_t> bytes) {
    Mesa scratch(0, 0, true);
    size_t end = 0;
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (scratch.ApplyImage(view, &end) != Mesa::ApplyResult::Applied || end == 0 || end > bytes.size())
        return std::nullopt;
    return end;
}

}  // namespace

String BuildRegistrationMessage(int table_number, bool no_file, const std::vector<CloseElement>& elements,
                                std::string_view final_image) {
    // The blocks are made first and the message is put together in one block of its size: appended
    // one after another, the images would move the bytes before them at every step of its growth.
    std::vector<String> parts;
    parts.reserve(elements.size() * 2);
    size_t length = final_image.size();
    for (const CloseElement& element : elements) {
        String payments;
        element.payments.WriteBlock(payments);
        String image = element.mesa->BuildImage();
        length += static_cast<size_t>(payments.Length()) + static_cast<size_t>(image.Length());
        parts.push_back(std::move(payments));
        parts.push_back(std::move(image));
    }
    String out;
    {
        ByteWriter writer(out);
        writer.I32(static_cast<int32_t>(NetCode::RegistaMesa));
        writer.I32(table_number);
        writer.I32(no_file ? 1 : 0);
        writer.I32(static_cast<int32_t>(elements.size()));
    }
    const int head = out.Length();
    out.Resize(head + static_cast<int>(length));
    char* at = out.Buffer() + head;
    for (const String& part : parts) at = std::copy_n(part.Data(), part.Length(), at);
    std::copy(final_image.begin(), final_image.end(), at);
    return out;
}

std::optional<RegistrationMessageView> ParseRegistrationMessage(std::span<const uint8_t> payload) {
    ByteReader reader(payload.data(), payload.size());
    RegistrationMessageView view;
    const int32_t code = reader.I32();
    view.table_number = reader.I32();
    view.no_file = reader.I32() != 0;
    const int32_t count = reader.I32();
    if (reader.Failed() || code != static_cast<int32_t>(NetCode::RegistaMesa) || count < 0 ||
        count > kMaxBlocks)
        return std::nullopt;
    for (int32_t i = 0; i < count; ++i) {
        std::optional<PaymentSet> payments = PaymentSet::ReadBlock(reader);
        if (!payments) return std::nullopt;
        const auto rest = payload.subspan(reader.Position());
        const std::optional<size_t> length = ImageLength(rest);
        if (!length) return std::nullopt;
        view.blocks.push_back({std::move(*payments), rest.first(*length)});
        if (!reader.Skip(*length)) return std::nullopt;
    }
    const auto rest = payload.subspan(reader.Position());
    const std::optional<size_t> length = ImageLength(rest);
    if (!length || *length != rest.size()) return std::nullopt;
    view.final_image = rest;
    return view;
}
