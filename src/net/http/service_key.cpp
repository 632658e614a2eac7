/*
 * Decides whether a call needs a service key and checks the proof the caller sends. The request is
 * matched against a table of protected calls, and the row found supplies both the key list to
 * search and the open nonces an answer may use up. The answer is checked first; then a new nonce
 * is stored in the row and sent as the next challenge. The table lives as long as the process, so
 * a nonce issued by one request can be answered by a later one.
 */
#include "net/http/service_key.h"

#include <openssl/crypto.h>

#include <array>
#include <deque>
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
    uint32_t peer;  // the address it was given to
};

struct ProtectedCall {
    std::vector<String> targets;  // prefixes of the target; none: any target
    String method_prefix;
    int service;
    bool enabled;
    std::deque<ServiceNonce> nonces;  // oldest first
};

std::vector<ProtectedCall>& ProtectedCalls() {
    static std::vector<ProtectedCall> calls = {{{}, String("requestserver."), kRequestServerKeys, true, {}}};
    return calls;
}

// "{}" matches only itself, so even an empty prefix, which fits every named method, leaves out
// requests that are no call.
bool MethodFits(std::string_view prefix, std::string_view method) {
    if (prefix == "{}") return method == "{}";
    return method != "{}" && method.starts_with(prefix);
}

uint32_t NowMs() { return static_cast<uint32_t>(MonotonicMillis()); }

// Unsigned subtraction stays right when the 32-bit clock wraps: issued at 4294967000 and checked
// at 704 gives an age of 1000 ms.
bool Expired(const ServiceNonce& nonce, uint32_t now) {
    return static_cast<uint32_t>(now - nonce.issued_ms) > kNonceLifetimeMs;
}

// Each nonce answers once. Only the nonces given to the caller's address are tried, newest first,
// so that an answer costs at most kNoncesPerClient codes whatever others have left open.
bool ScanNonces(std::deque<ServiceNonce>& nonces, uint32_t peer, std::string_view key,
                std::string_view answer) {
    const uint32_t now = NowMs();
    for (size_t i = nonces.size(); i-- > 0;) {
        const ServiceNonce& nonce = nonces[i];
        if (nonce.peer != peer || Expired(nonce, now)) continue;
        auto code = HmacSha1(std::string_view(reinterpret_cast<const char*>(nonce.bytes.data()), 16), key);
        // The comparison reads a whole 20-byte code from the answer, so the caller must have
        // checked the answer's length. Its time does not depend on where the bytes differ.
        if (CRYPTO_memcmp(code.data(), answer.data(), code.size()) == 0) {
            nonces.erase(nonces.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Keeps the bounds before a nonce for peer is added: expired ones go, then the oldest of that
// address, then the oldest of all.
void MakeRoomForNonce(std::deque<ServiceNonce>& nonces, uint32_t peer) {
    // Nonces are appended as they are issued, so the expired ones stand at the front and the first
    // live one ends the search.
    const uint32_t now = NowMs();
    while (!nonces.empty() && Expired(nonces.front(), now)) nonces.pop_front();
    int of_peer = 0;
    for (const ServiceNonce& nonce : nonces) of_peer += nonce.peer == peer;
    // Stops at one below the bound to leave a place for the new nonce: with 16 held, the oldest
    // goes and 15 remain.
    for (auto it = nonces.begin(); of_peer >= kNoncesPerClient && it != nonces.end();) {
        if (it->peer == peer) {
            it = nonces.erase(it);
            --of_peer;
        } else {
            ++it;
        }
    }
    while (static_cast<int>(nonces.size()) >= kNoncesKept) nonces.pop_front();
}

}  // namespace

bool CheckServiceKey(std::string_view target, std::string_view method, const HttpMessage& request,
                     HttpMessage& reply) {
    if (!String(reply.authenticate).Trim().IsEmpty()) return true;
    String answer_text = request.Field("X-ServiceAuthorization");
    String lower_target = String(target).ToLower();
    String lower_method = String(method).ToLower();

    ProtectedCall* row = nullptr;
    // The first enabled row that fits decides. Target and method were lower-cased, so a row's
    // prefixes must be written in lower case to match.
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
                               [row, &request](std::string_view code, std::string_view key, int) {
                                   return ScanNonces(row->nonces, request.peer_address, key, code);
                               });
    }
    ServiceNonce nonce;
    RandomBytes(nonce.bytes.data(), nonce.bytes.size());
    nonce.issued_ms = NowMs();
    nonce.peer = request.peer_address;
    // Room is made before the nonce is added, so both bounds still hold afterwards.
    MakeRoomForNonce(row->nonces, nonce.peer);
    row->nonces.push_back(nonce);
    reply.authenticate = String::Format(
        "ServiceAuth realm=\"Orvanto\", nonce=\"%s\"",
        String::FromBytes(nonce.bytes.data(), static_cast<int>(nonce.bytes.size())).Base64Encode().Data());
    return passed;
}

void ClearServiceNonces() {
    for (ProtectedCall& call : ProtectedCalls()) call.nonces.clear();
}
