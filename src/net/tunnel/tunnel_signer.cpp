/*
 * Signs a handshake digest with a B-163 scalar read from a text file. Start only stores the digest
 * and key identifier; the next Poll loads, parses and signs in one call, so it never answers Busy.
 * The signature is meaningful only after Done.
 */
#include "net/tunnel/tunnel_signer.h"

#include <openssl/crypto.h>

#include "foundation/files/path.h"

namespace {

bool ScalarBelowOrder(const EcWords& k) {
    const EcWords& n = EcOrder();
    for (int i = 5; i >= 0; --i)
        if (k[i] != n[i]) return k[i] < n[i];
    return false;
}

}  // namespace

std::optional<EcWords> ParseDeviceKeyText(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (text.size() != 48) return std::nullopt;
    EcWords k{};
    for (size_t i = 0; i < 48; ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return std::nullopt;
        // The first digit lands highest: i = 0 gives bit 188, which is word 5 shifted by 28, and i
        // = 47 gives bit 0.
        size_t bit = 4 * (47 - i);
        k[bit / 32] |= static_cast<uint32_t>(digit) << (bit % 32);
    }
    bool zero = true;
    for (uint32_t word : k) zero = zero && word == 0;
    if (zero || !ScalarBelowOrder(k)) return std::nullopt;
    return k;
}

DeviceKeySigner::DeviceKeySigner(std::string_view key_path) : key_path_(key_path) {}

void DeviceKeySigner::Start(const EcMessage& digest, uint32_t key_id) {
    digest_ = digest;
    key_id_ = key_id;
    started_ = true;
}

TunnelSigner::Status DeviceKeySigner::Poll() {
    if (!started_) return Status::Failed;
    // Cleared first, so one Start yields one outcome and a further Poll fails.
    started_ = false;
    std::optional<String> text = String::LoadFile(PathToUnix(key_path_.View()).CStr());
    if (!text) return Status::Failed;
    std::optional<EcWords> scalar = ParseDeviceKeyText(text->View());
    // Wiped before the parse result is tested, so a rejected text is cleared too.
    if (!text->IsEmpty()) OPENSSL_cleanse(text->Buffer(), static_cast<size_t>(text->Length()));
    if (!scalar) return Status::Failed;
    std::optional<EcSignature> signature = EcSign(*scalar, digest_, key_id_);
    OPENSSL_cleanse(scalar->data(), sizeof *scalar);
    if (!signature) return Status::Failed;
    signature_ = *signature;
    return Status::Done;
}
