/*
 * Does the RSA arithmetic by loading the byte fields of a key record into OpenSSL big numbers,
 * computing, and storing the result back at fixed width. RsaDeriveCrt prepares the fields that
 * RsaPrivate later needs, while RsaPublic uses only n and e. The wrappers release their OpenSSL
 * objects on every return path.
 */
#include "foundation/crypto/rsa_key.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <memory>

namespace {

struct BnContext {
    BN_CTX* context = BN_CTX_secure_new();
    ~BnContext() { BN_CTX_free(context); }
};

struct Bn {
    BIGNUM* value = BN_secure_new();
    // Asks OpenSSL for its constant-time paths where it has them, so that timing tells less about
    // secret values.
    Bn() { BN_set_flags(value, BN_FLG_CONSTTIME); }
    template <size_t N>
    explicit Bn(const std::array<uint8_t, N>& bytes) : Bn() {
        BN_lebin2bn(bytes.data(), static_cast<int>(N), value);
    }
    ~Bn() { BN_clear_free(value); }
    Bn(const Bn&) = delete;
    operator BIGNUM*() const { return value; }
};

template <size_t N>
bool Store(const BIGNUM* value, std::array<uint8_t, N>& out) {
    // Pads with zeros at the high end; a value too large for N bytes gives -1 and so false.
    return BN_bn2lebinpad(value, out.data(), static_cast<int>(N)) == static_cast<int>(N);
}

template <size_t N>
bool IsZero(const std::array<uint8_t, N>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

void RsaKey::Wipe() { OPENSSL_cleanse(this, sizeof *this); }

bool RsaKey::HasPrivatePart() const { return !IsZero(p) && !IsZero(q) && !IsZero(dp) && !IsZero(dq); }

bool RsaPublic(const RsaKey& key, RsaBlock& block) {
    BnContext ctx;
    Bn n(key.n), input(block), e, result;
    BN_set_word(e, key.e);
    if (BN_is_zero(n) || BN_cmp(input, n) >= 0) return false;
    return BN_mod_exp(result, input, e, n, ctx.context) == 1 && Store(result.value, block);
}

bool RsaPrivate(RsaBlock& block, const RsaKey& key) {
    if (!key.HasPrivatePart()) return false;
    BnContext ctx;
    Bn n(key.n), p(key.p), q(key.q), dp(key.dp), dq(key.dq), pinv(key.pinv), input(block);
    Bn reduced, m1, m2, h, result;
    if (BN_cmp(input, n) >= 0) return false;
    // With p = 5, q = 11, d = 27 the record has dp = 3, dq = 7, pinv = 9. Input 2 gives m1 = 3, m2
    // = 7, h = 4 * 9 mod 11 = 3 and the result 3 * 5 + 3 = 18, which is 2^27 mod 55.
    bool ok = BN_nnmod(reduced, input, p, ctx.context) &&
              BN_mod_exp_mont_consttime(m1, reduced, dp, p, ctx.context, nullptr) &&
              BN_nnmod(reduced, input, q, ctx.context) &&
              BN_mod_exp_mont_consttime(m2, reduced, dq, q, ctx.context, nullptr) &&
              BN_mod_sub(h, m2, m1, q, ctx.context) &&  // (m2 - m1) mod q, never negative
              BN_mod_mul(h, h, pinv, q, ctx.context) && BN_mul(result, h, p, ctx.context) &&
              BN_add(result, result, m1) && Store(result.value, block);
    return ok;
}

bool RsaDeriveCrt(RsaKey& key, const RsaBlock& d_bytes) {
    BnContext ctx;
    Bn p(key.p), q(key.q), d(d_bytes), p1, q1, value;
    if (BN_is_zero(p) || BN_is_zero(q) || !BN_is_odd(p) || !BN_is_odd(q)) return false;
    // The fields are written one after another, so a failure can leave some filled. The inverse
    // does not exist when p and q share a factor, as when they are equal.
    return BN_sub(p1, p, BN_value_one()) && BN_sub(q1, q, BN_value_one()) &&
           BN_nnmod(value, d, p1, ctx.context) && Store(value.value, key.dp) &&
           BN_nnmod(value, d, q1, ctx.context) && Store(value.value, key.dq) &&
           BN_mod_inverse(value, p, q, ctx.context) && Store(value.value, key.pinv);
}
