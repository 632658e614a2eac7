/*
 * Converts between word arrays and OpenSSL's numbers and points, and builds key agreement, hashing
 * and signatures on top. Public functions load their inputs into short-lived wrappers that free
 * themselves, compute with the one shared curve, and store the result back as words. Points from a
 * peer or a signer's key go through EcValidatePoint before they are multiplied. Signing and
 * verifying share SignatureHash, so any change to it or to EcHash must suit both. The certificate
 * parser at the end is separate and does no curve arithmetic.
 */
#include "foundation/crypto/curve_b163.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include "foundation/core/memory.h"
#include "foundation/crypto/aes128.h"
#include "foundation/crypto/random.h"

namespace {

constexpr int kFieldBits = 163;

// Owns one BIGNUM and clears its memory on release, because many of these values are secret
// scalars. Copying is disabled, as two owners would free the same number twice; the conversion
// operator lets it be passed straight to OpenSSL.
struct Bn {
    BIGNUM* value = BN_new();
    Bn() = default;
    explicit Bn(const EcWords& words) {
        uint8_t bytes[24];
        // Bytes are laid out lowest first regardless of the machine's byte order: the word
        // 0x11223344 becomes 44 33 22 11.
        for (int i = 0; i < 6; ++i)
            for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
        BN_lebin2bn(bytes, sizeof bytes, value);
    }
    ~Bn() { BN_clear_free(value); }
    Bn(const Bn&) = delete;
    operator BIGNUM*() const { return value; }
    // The value as six words; false when it needs more than 192 bits.
    bool ToWords(EcWords& words) const {
        uint8_t bytes[24];
        // With too large a value OpenSSL returns -1 instead of the buffer size, and words stays
        // unchanged.
        if (BN_bn2lebinpad(value, bytes, sizeof bytes) != sizeof bytes) return false;
        for (int i = 0; i < 6; ++i)
            words[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                       static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
        return true;
    }
};

struct Context {
    BN_CTX* value = BN_CTX_new();
    ~Context() { BN_CTX_free(value); }
    operator BN_CTX*() const { return value; }
};

struct Point {
    EC_POINT* value;
    explicit Point(const EC_GROUP* group) : value(EC_POINT_new(group)) {}
    ~Point() { EC_POINT_clear_free(value); }
    Point(const Point&) = delete;
    operator EC_POINT*() const { return value; }
};

// The curve group together with its order and base point, converted once to words so that EcOrder
// and EcBasePoint can return references.
struct Curve {
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_sect163r2);
    EcWords order{};
    EcPoint base{};
    Curve() {
        if (!group) CriticalError("Curve B-163 unavailable");
        Bn x, y, n;
        EC_GROUP_get_order(group, n, nullptr);
        EC_POINT_get_affine_coordinates(group, EC_GROUP_get0_generator(group), x, y, nullptr);
        n.ToWords(order);
        x.ToWords(base.x);
        y.ToWords(base.y);
    }
};

const Curve& TheCurve() {
    // Built on first use and shared by all later calls, so a missing curve is reported then rather
    // than at program start.
    static Curve curve;
    return curve;
}

// The affine point, or null when a coordinate is not a reduced field element or the point is off
// the curve.
bool LoadPoint(const EcPoint& in, Point& out, BN_CTX* ctx) {
    Bn x(in.x), y(in.y);
    // Six words can hold 192 bits but a field element has at most 163, so larger values are
    // refused instead of being reduced to another representation of a point.
    if (BN_num_bits(x) > kFieldBits || BN_num_bits(y) > kFieldBits) return false;
    const EC_GROUP* group = TheCurve().group;
    return EC_POINT_set_affine_coordinates(group, out, x, y, ctx) == 1 &&
           EC_POINT_is_on_curve(group, out, ctx) == 1;
}

std::optional<EcPoint> StorePoint(const Point& point, BN_CTX* ctx) {
    const EC_GROUP* group = TheCurve().group;
    // The point at infinity has no affine coordinates, so it cannot be expressed as an EcPoint.
    if (EC_POINT_is_at_infinity(group, point)) return std::nullopt;
    Bn x, y;
    EcPoint out;
    if (EC_POINT_get_affine_coordinates(group, point, x, y, ctx) != 1 || !x.ToWords(out.x) ||
        !y.ToWords(out.y))
        return std::nullopt;
    return out;
}

// k * point (the base point when point is null).
std::optional<EcPoint> Multiply(const EC_POINT* point, const BIGNUM* k, BN_CTX* ctx) {
    const EC_GROUP* group = TheCurve().group;
    Point result(group);
    // OpenSSL computes g * G + k * P in one call; the scalar goes in the first place for the base
    // point and in the second, with its point, otherwise.
    bool done = point ? EC_POINT_mul(group, result, nullptr, point, k, ctx)
                      : EC_POINT_mul(group, result, k, nullptr, nullptr, ctx);
    if (!done) return std::nullopt;
    return StorePoint(result, ctx);
}

// e of a signature: the hash with the key identifier in its five lowest words, reduced below n.
void SignatureHash(const EcMessage& message, uint32_t key_id, BIGNUM* out, BN_CTX* ctx) {
    EcWords e = EcHash(message);
    // Mixing in the identifier gives the same message a different e under each key identifier.
    // Word 5, which holds the top three bits, is left alone.
    for (int i = 0; i < 5; ++i) e[i] ^= key_id;
    Bn value(e), n(TheCurve().order);
    BN_nnmod(out, value, n, ctx);
}

// The two fixed initial values of the hash chains (the same for signer and verifier).
const uint8_t kChainA[16] = {0x6a, 0x09, 0xe6, 0x67, 0xbb, 0x67, 0xae, 0x85,
                             0x3c, 0x6e, 0xf3, 0x72, 0xa5, 0x4f, 0xf5, 0x3a};
const uint8_t kChainB[16] = {0x51, 0x0e, 0x52, 0x7f, 0x9b, 0x05, 0x68, 0x8c,
                             0x1f, 0x83, 0xd9, 0xab, 0x5b, 0xe0, 0xcd, 0x19};

// The view has an explicit length since key bytes may contain zeros; it borrows the 16 bytes and
// is valid only as long as they are.
std::string_view AsKey(const uint8_t* bytes) { return {reinterpret_cast<const char*>(bytes), 16}; }

}  // namespace

const EcWords& EcOrder() { return TheCurve().order; }

const EcPoint& EcBasePoint() { return TheCurve().base; }

EcWords EcGenerateScalar() {
    Bn n(EcOrder());
    for (;;) {
        uint8_t bytes[24];
        RandomBytes(bytes, sizeof bytes);
        EcWords k;
        for (int i = 0; i < 6; ++i)
            k[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                   static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
        OPENSSL_cleanse(bytes, sizeof bytes);
        // Word 5 starts at bit 160, so keeping three bits gives a number below 2^163. The order
        // lies just above 2^162, so about half of the candidates pass the test below.
        k[5] &= 7;
        Bn candidate(k);
        // Out-of-range candidates are thrown away rather than reduced modulo n, which would make
        // small scalars more likely than others.
        if (!BN_is_zero(candidate) && BN_cmp(candidate, n) < 0) return k;
    }
}

std::optional<EcPoint> EcPublicKey(const EcWords& scalar) {
    Context ctx;
    Bn k(scalar);
    return Multiply(nullptr, k, ctx);
}

bool EcValidatePoint(const EcPoint& point) {
    Context ctx;
    const EC_GROUP* group = TheCurve().group;
    Point loaded(group), multiple(group);
    Bn n(EcOrder());
    // The curve has cofactor 2, so lying on it is not enough: n is odd, so n times the point of
    // order 2 is that point again and not infinity, and it is refused.
    return LoadPoint(point, loaded, ctx) && EC_POINT_mul(group, multiple, nullptr, loaded, n, ctx) == 1 &&
           EC_POINT_is_at_infinity(group, multiple) == 1;
}

std::optional<EcPoint> EcSharedPoint(const EcPoint& peer, const EcWords& scalar) {
    if (!EcValidatePoint(peer)) return std::nullopt;
    Context ctx;
    Point loaded(TheCurve().group);
    if (!LoadPoint(peer, loaded, ctx)) return std::nullopt;
    Bn k(scalar);
    // The scalar's range is not checked; 0 or a multiple of n leads to infinity and so to nullopt.
    return Multiply(loaded, k, ctx);
}

std::optional<EcPoint> EcCofactorMultiply(const EcPoint& point) {
    Context ctx;
    const EC_GROUP* group = TheCurve().group;
    Point loaded(group), doubled(group);
    // Doubling is the whole multiplication, the cofactor being 2. The order of the input is not
    // checked, only that it lies on the curve; the point of order 2 doubles to infinity and gives
    // nullopt.
    if (!LoadPoint(point, loaded, ctx) || EC_POINT_dbl(group, doubled, loaded, ctx) != 1) return std::nullopt;
    return StorePoint(doubled, ctx);
}

EcWords EcHash(const EcMessage& message) {
    uint8_t a[16], b[16], out[16];
    std::memcpy(a, kChainA, 16);
    std::memcpy(b, kChainB, 16);
    Aes128 aes;
    // Both chains read the same four 16-byte blocks but use them in opposite roles: in A the chain
    // value is the key and the message is encrypted, in B the message is the key.
    for (int block = 0; block < 4; ++block) {
        const uint8_t* m = message.data() + 16 * block;
        // Matyas-Meyer-Oseas: A = E_A(M) ^ M.
        if (!aes.SetKey(AsKey(a)) || !aes.EncryptBlock(m, out)) CriticalError("AES unavailable");
        for (int i = 0; i < 16; ++i) a[i] = out[i] ^ m[i];
        // Davies-Meyer: B = E_M(B) ^ B.
        if (!aes.SetKey(AsKey(m)) || !aes.EncryptBlock(b, out)) CriticalError("AES unavailable");
        for (int i = 0; i < 16; ++i) b[i] ^= out[i];
    }
    // The 24 bytes are all 16 of chain A followed by the first 8 of chain B; the mask below then
    // keeps 163 of their 192 bits.
    uint8_t bytes[24];
    std::memcpy(bytes, a, 16);
    std::memcpy(bytes + 16, b, 8);
    EcWords e;
    for (int i = 0; i < 6; ++i)
        e[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
               static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    e[5] &= 7;
    return e;
}

bool EcVerify(const EcMessage& message, uint32_t key_id, const EcPoint& public_key,
              const EcSignature& signature) {
    if (!EcValidatePoint(public_key)) return false;
    Context ctx;
    Bn n(EcOrder()), r(signature.r), s(signature.s);
    // Zero or unreduced values are refused: s needs an inverse, and r + n would otherwise be a
    // second spelling of the same r.
    if (BN_is_zero(r) || BN_is_zero(s) || BN_cmp(r, n) >= 0 || BN_cmp(s, n) >= 0) return false;

    Bn e, w, u1, u2;
    SignatureHash(message, key_id, e, ctx);
    // Signing sets s = k^-1 (e + d r), so with w = s^-1 the nonce is k = e w + r w d. Hence u1 * G
    // + u2 * Q is the signer's nonce point, and its x must give r.
    if (!BN_mod_inverse(w, s, n, ctx) || !BN_mod_mul(u1, e, w, n, ctx) || !BN_mod_mul(u2, r, w, n, ctx))
        return false;

    const EC_GROUP* group = TheCurve().group;
    Point q(group);
    if (!LoadPoint(public_key, q, ctx)) return false;
    std::optional<EcPoint> p1 = Multiply(nullptr, u1, ctx), p2 = Multiply(q, u2, ctx);
    // The affine addition law has no answer for equal x (doubling or opposite points).
    if (!p1 || !p2 || p1->x == p2->x) return false;
    Point a(group), b(group), sum(group);
    if (!LoadPoint(*p1, a, ctx) || !LoadPoint(*p2, b, ctx) || EC_POINT_add(group, sum, a, b, ctx) != 1)
        return false;
    std::optional<EcPoint> p = StorePoint(sum, ctx);
    if (!p) return false;
    Bn x(p->x), reduced;
    // A field element can be larger than n, so x is reduced exactly as EcSign reduced it before
    // comparing.
    return BN_nnmod(reduced, x, n, ctx) && BN_cmp(reduced, r) == 0;
}

std::optional<EcSignature> EcSign(const EcWords& private_scalar, const EcMessage& message, uint32_t key_id) {
    Context ctx;
    Bn n(EcOrder()), d(private_scalar);
    if (BN_is_zero(d) || BN_cmp(d, n) >= 0) return std::nullopt;
    Bn e;
    SignatureHash(message, key_id, e, ctx);
    // Each failed step starts over with a new nonce. r and s must not be 0, because EcVerify
    // refuses such signatures.
    for (;;) {
        EcWords nonce = EcGenerateScalar();
        std::optional<EcPoint> point = EcPublicKey(nonce);
        if (!point) continue;
        Bn k(nonce), x(point->x), r, s, k_inverse;
        // k holds its own copy, which its destructor clears. The nonce must not leak, since
        // together with the signature it reveals the private scalar.
        OPENSSL_cleanse(nonce.data(), sizeof nonce);
        if (!BN_nnmod(r, x, n, ctx) || BN_is_zero(r)) continue;
        // s = k^-1 (e + d r) mod n
        if (!BN_mod_mul(s, d, r, n, ctx) || !BN_mod_add(s, s, e, n, ctx) ||
            !BN_mod_inverse(k_inverse, k, n, ctx) || !BN_mod_mul(s, s, k_inverse, n, ctx) || BN_is_zero(s))
            continue;
        EcSignature signature;
        r.ToWords(signature.r);
        s.ToWords(signature.s);
        return signature;
    }
}

namespace {

// count upper-case hexadecimal digits as a number, most significant first.
bool ParseHex(std::string_view& text, int count, uint32_t* words, int word_count) {
    if (text.size() < static_cast<size_t>(count)) return false;
    // The digits are ORed in below, so the words must start at zero. words must have room for 4 *
    // count bits; on failure they may hold part of the number, while text is shortened only on
    // success.
    for (int i = 0; i < word_count; ++i) words[i] = 0;
    for (int i = 0; i < count; ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        // The first of 48 digits lands at bit 188, which is word 5 shifted by 28; the last lands
        // at bit 0 of word 0.
        int bit = 4 * (count - 1 - i);
        words[bit / 32] |= static_cast<uint32_t>(digit) << (bit % 32);
    }
    text.remove_prefix(count);
    return true;
}

bool Dash(std::string_view& text) {
    if (text.empty() || text[0] != '-') return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

// Consumes the text from the front, field by field: 2 + 5 * 9 + 6 * 49 = 341 characters. Only the
// form is checked, not the curve name or whether the numbers make a valid point.
std::optional<KeyCertificate> ParseKeyCertificate(std::string_view text) {
    KeyCertificate certificate;
    if (!ParseHex(text, 2, &certificate.type, 1)) return std::nullopt;
    for (uint32_t& word : certificate.words)
        if (!Dash(text) || !ParseHex(text, 8, &word, 1)) return std::nullopt;
    for (EcWords& number : certificate.numbers)
        if (!Dash(text) || !ParseHex(text, 48, number.data(), 6)) return std::nullopt;
    if (!text.empty()) return std::nullopt;
    return certificate;
}
