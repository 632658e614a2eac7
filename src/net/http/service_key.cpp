#include "net/http/service_key.h"

#include <openssl/crypto.h>

#include <array>
#include <vector>

#include "foundation/crypto/hmac.h"
#include "foundation/crypto/random.h"
#include "foundation/crypto/stored_keys.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"

namespace {

struct ServiceNonce {
    std::array<uint8_t, 16> bytes;
    uint32_t issued_ms;
};

struct ProtectedCall {
    std::vector<String> targets;  // prefixes of the target; none: any target
    String method_prefix;
    int service;
    bool enabled;
    std::vector<ServiceNonce> nonces;
};

std::vector<ProtectedCall>& ProtectedCalls() {
    static std::vector<ProtectedCall> calls = {{{}, String("requestserver."), kRequestServerKeys, true, {}}};
    return calls;
}

bool MethodFits(std::string_view prefix, std::string_view method) {
    if (prefix == "{}") return method == "{}";
    return method != "{}" && method.starts_with(prefix);
}

uint32_t NowMs() { return static_cast<uint32_t>(MonotonicMillis()); }

// Each nonce answers once; expired ones leave the list as the scan meets them.
bool ScanNonces(std::vector<ServiceNonce>& nonces, std::string_view key, std::string_view answer) {
    uint32_t now = NowMs();
    for (size_t i = 0; i < nonces.size();) {
        if (static_cast<uint32_t>(now - nonces[i].issued_ms) > kNonceLifetimeMs) {
            nonces.erase(nonces.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        auto code =
            HmacSha1(std::string_view(reinterpret_cast<const char*>(nonces[i].bytes.data()), 16), key);
        if (CRYPTO_memcmp(code.data(), answer.data(), code.size()) == 0) {
            nonces.erase(nonces.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        ++i;
    }
    return false;
}

}  // namespace

bool CheckServiceKey(std::string_view target, std::string_view method, const HttpMessage& request,
                     HttpMessage& reply) {
    if (!String(reply.authenticate).Trim().IsEmpty()) return true;
    String answer_text = request.Field("X-ServiceAuthorization");
    String lower_target = String(target).ToLower();
    String lower_method = String(method).ToLower();

    ProtectedCall* row = nullptr;
    for (ProtectedCall& call : ProtectedCalls()) {
        if (!call.enabled) continue;
        bool target_fits = call.targets.empty();
        for (const String& prefix : call.targets)
            target_fits = target_fits || lower_target.StartsWith(prefix.View());
        if (target_fits && MethodFits(call.method_prefix.View(), lower_method.View())) {
            row = &call;
            break;
        }
    }
    if (!row) return true;

    bool passed = false;
    String answer = answer_text.Base64Decode();
    if (answer.Length() == 20) {
        String master = ProgramSettings.GetText("ServiceMasterKey").Base64Decode();
        passed = FindStoredKey(master.View(), row->service, answer.View(),
                               [row](std::string_view code, std::string_view key, int) {
                                   return ScanNonces(row->nonces, key, code);
                               });
    }
    ServiceNonce nonce;
    RandomBytes(nonce.bytes.data(), nonce.bytes.size());
    nonce.issued_ms = NowMs();
    row->nonces.push_back(nonce);
    reply.authenticate = String::Format(
        "ServiceAuth realm=\"Orvanto\", nonce=\"%s\"",
        String::FromBytes(nonce.bytes.data(), static_cast<int>(nonce.bytes.size())).Base64Encode().Data());
    return passed;
}

void ClearServiceNonces() {
    for (ProtectedCall& call : ProtectedCalls()) call.nonces.clear();
}
