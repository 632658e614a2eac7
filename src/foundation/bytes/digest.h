#pragma once
// Digest objects: the hashes behind one interface, for code that picks the hash at run time (RSA
// padding, uploads). Final returns the digest and starts a new message.
#include <cstdint>

#include "foundation/crypto/hash.h"
#include "foundation/text/string.h"

// The rows of the PKCS#1 v1.5 DigestInfo table; stored and sent as these numbers.
enum class DigestType : uint8_t {
    Md5 = 0,
    Ripemd160 = 1,
    Sha1 = 2,
    Sha224 = 3,
    Sha256 = 4,
    Sha384 = 5,
    Sha512 = 6
};

class Digest {
  public:
    virtual ~Digest() = default;
    DigestType Type() const { return type_; }
    virtual void Init() = 0;
    virtual void Update(const String& bytes) = 0;
    [[nodiscard]] virtual String Final() = 0;

  protected:
    explicit Digest(DigestType type) : type_(type) {}

  private:
    DigestType type_;
};

template <typename Context, DigestType kType>
class HashDigest final : public Digest {
  public:
    HashDigest() : Digest(kType) {}
    void Init() override { context_.Restart(); }
    void Update(const String& bytes) override { context_.Update(bytes.View()); }
    String Final() override { return DigestToString(context_.Final()); }

  private:
    Context context_;
};

using Md5Digest = HashDigest<Md5Context, DigestType::Md5>;
using Sha1Digest = HashDigest<Sha1Context, DigestType::Sha1>;
using Sha256Digest = HashDigest<Sha256Context, DigestType::Sha256>;
using Sha512Digest = HashDigest<Sha512Context, DigestType::Sha512>;
