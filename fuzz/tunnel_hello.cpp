// The tunnel server's hello as a hostile server may send it: its point, its signature and its
// check, read and judged the way the channel does before any key is used, and the device key text
// that names the server's public key.
#include <array>
#include <string_view>

#include "foundation/crypto/curve_b163.h"

namespace {

constexpr size_t kWordsSize = 24;

EcWords LoadWords(const uint8_t* in) {
    EcWords words;
    for (size_t i = 0; i < 6; ++i)
        words[i] =
            in[4 * i] | in[4 * i + 1] << 8 | in[4 * i + 2] << 16 | static_cast<uint32_t>(in[4 * i + 3]) << 24;
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)ParseKeyCertificate({reinterpret_cast<const char*>(data), size});
    if (size < 4 * kWordsSize) return 0;
    static const EcWords scalar = EcGenerateScalar();
    static const EcPoint public_key = *EcPublicKey(EcGenerateScalar());
    const EcPoint server{LoadWords(data), LoadWords(data + kWordsSize)};
    const EcSignature signature{LoadWords(data + 2 * kWordsSize), LoadWords(data + 3 * kWordsSize)};
    if (std::optional<EcPoint> product = EcSharedPoint(server, scalar)) (void)EcCofactorMultiply(*product);
    EcMessage message{};
    for (size_t i = 0; i < message.size() && 4 * kWordsSize + i < size; ++i)
        message[i] = data[4 * kWordsSize + i];
    (void)EcVerify(message, 1, public_key, signature);
    (void)EcVerify(message, 1, server, signature);
    return 0;
}
