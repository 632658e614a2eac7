/*
 * Adapts the raw-pointer block calls of a cipher to Strings; both directions share one helper.
 */
#include "foundation/crypto/block_cipher.h"

namespace {

std::optional<String> RunBlock(BlockCipher& cipher, const String& in, bool encrypt) {
    // The virtual calls get bare pointers without a length, so the size has to be checked here,
    // before they read BlockSize() bytes.
    if (in.Length() != cipher.BlockSize()) return std::nullopt;
    String out;
    out.Resize(in.Length());
    auto* source = reinterpret_cast<const uint8_t*>(in.Data());
    auto* target = reinterpret_cast<uint8_t*>(out.Buffer());
    bool done = encrypt ? cipher.EncryptBlock(source, target) : cipher.DecryptBlock(source, target);
    if (!done) return std::nullopt;
    return out;
}

}  // namespace

std::optional<String> BlockCipher::Encrypt(const String& in) { return RunBlock(*this, in, true); }

std::optional<String> BlockCipher::Decrypt(const String& in) { return RunBlock(*this, in, false); }
