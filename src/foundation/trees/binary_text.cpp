#include "foundation/trees/binary_text.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
static_assert(sizeof kAlphabet == 65);

constexpr std::array<uint8_t, 256> MakeReverse() {
    std::array<uint8_t, 256> reverse{};
    for (auto& entry : reverse) entry = 255;
    for (int i = 0; i < 64; ++i) reverse[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return reverse;
}
constexpr std::array<uint8_t, 256> kReverse = MakeReverse();

}  // namespace

int BinaryTextLength(int byte_count) {
    int rest = byte_count % 3;
    return 4 * (byte_count / 3) + (rest ? rest + 1 : 0);
}

char* WriteBinaryText(std::string_view bytes, char* out) {
    size_t i = 0;
    for (; i < bytes.size(); i += 3) {
        size_t group = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t bits = 0;
        for (size_t k = 0; k < group; ++k)
            bits |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
        for (size_t k = 0; k < group + 1; ++k) *out++ = kAlphabet[(bits >> (6 * k)) & 63];
    }
    return out;
}

String EncodeBinaryText(std::string_view bytes) {
    String text;
    text.Resize(BinaryTextLength(static_cast<int>(bytes.size())));
    WriteBinaryText(bytes, text.Buffer());
    return text;
}

String DecodeBinaryText(std::string_view text) {
    size_t rest = text.size() % 4;
    if (rest == 1) return String();
    size_t length = 3 * (text.size() / 4) + (rest ? rest - 1 : 0);
    String bytes;
    bytes.Resize(static_cast<int>(length));
    char* out = bytes.Buffer();
    std::fill(out, out + length, 0);
    size_t bit = 0;
    for (char c : text) {
        uint8_t value = kReverse[static_cast<unsigned char>(c)];
        if (value == 255) break;
        for (int k = 0; k < 6; ++k, ++bit) {
            if (bit / 8 >= length) break;
            if (value & (1 << k)) out[bit / 8] = static_cast<char>(out[bit / 8] | (1 << (bit % 8)));
        }
    }
    return bytes;
}
