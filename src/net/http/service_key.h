#pragma once
// Calls that need more than the Basic credentials: the caller proves that it holds a service key
// by answering a single-use nonce with its HMAC-SHA-1 under that key, Base64-encoded, in the field
// "X-ServiceAuthorization". The keys of a service are the stored key list of its number, enciphered
// under the master key of the setting "ServiceMasterKey" (Base64 of 16 bytes). Every protected call,
// passed or refused, carries a fresh "ServiceAuth" challenge in the reply's authenticate text.
#include <string_view>

#include "net/http/http_message.h"

// The stored key list of the one protected group of calls: every XML-RPC method whose lower-cased
// name begins with "requestserver.".
inline constexpr int kRequestServerKeys = 28;
// A nonce older than this is no longer answered.
inline constexpr uint32_t kNonceLifetimeMs = 3600000;
// Open nonces kept for one peer address, and for all together; beyond either the oldest is
// forgotten. A nonce answers only a call from the address it was given to.
inline constexpr int kNoncesPerClient = 16;
inline constexpr int kNoncesKept = 4096;

// target: the request target, or empty for a call inside a request; method: the XML-RPC method
// name, or "{}" for a request that is no call. True when the call may go on; false: answer 401 with
// the reply's authenticate text.
[[nodiscard]] bool CheckServiceKey(std::string_view target, std::string_view method,
                                   const HttpMessage& request, HttpMessage& reply);

// Forgets every open nonce (for tests).
void ClearServiceNonces();
