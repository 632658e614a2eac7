/*
 * Creates, stores and uses the RSA key pair that signs document texts. Keys live in PEM files;
 * OpenSSL parses and generates them, and their numbers are then handed to RsaBlockCipher, which
 * does the signing and verifying. EnsureSigningKey brings the two files into agreement, with the
 * private one deciding. Signing and verifying each load their key from its file on every call, so
 * a replaced file takes effect at once. The overloads without paths take them from the program
 * settings or the defaults.
 */
#include "foundation/crypto/document_signature.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

#include "foundation/bytes/mpi.h"
#include "foundation/bytes/padding.h"
#include "foundation/crypto/hash.h"
#include "foundation/crypto/rsa_block_cipher.h"
#include "foundation/files/file_settings.h"
#include "foundation/files/file_system.h"
#include "foundation/files/path.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"

namespace {

constexpr int kModulusBits = 1024;
constexpr const char* kDefaultKeyPath = "config\\docsign.key";
constexpr const char* kDefaultPublicKeyPath = "config\\docsign.pub";

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The whole file, or nullopt when it does not exist or cannot be read. The caller wipes key text.
std::optional<String> ReadKeyFile(std::string_view path) { return String::LoadFile(PathToUnix(path).CStr()); }

// Overwrites the text in place through a call the compiler does not remove as a dead store; the
// length stays the same.
void Wipe(String& text) {
    if (!text.IsEmpty()) OPENSSL_cleanse(text.Buffer(), text.Length());
}

// A 1024-bit RSA key from PEM text (private or public), or null.
Pkey ParseKey(const String& pem, bool private_key) {
    BIO* bio = BIO_new_mem_buf(pem.Data(), pem.Length());
    if (!bio) return nullptr;
    EVP_PKEY* key = private_key ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr)
                                : PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // Ownership is taken before the tests, so a key of the wrong type or size is freed on the
    // early return.
    Pkey owned(key);
    if (!owned || !EVP_PKEY_is_a(key, "RSA") || EVP_PKEY_get_bits(key) != kModulusBits) return nullptr;
    return owned;
}

Pkey LoadKey(std::string_view path, bool private_key) {
    std::optional<String> pem = ReadKeyFile(path);
    if (!pem) return nullptr;
    Pkey key = ParseKey(*pem, private_key);
    Wipe(*pem);
    return key;
}

// Carries one number of the key from OpenSSL to an Mpi by way of big-endian bytes. The number may
// be a private one, so both intermediate copies are cleared.
std::optional<Mpi> Parameter(EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1) return std::nullopt;
    std::vector<uint8_t> bytes(BN_num_bytes(value));
    BN_bn2bin(value, bytes.data());
    BN_clear_free(value);
    Mpi number = Mpi::Import(bytes.data(), static_cast<int>(bytes.size()), true);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return number;
}

bool LoadCipher(EVP_PKEY* key, bool private_key, RsaBlockCipher& cipher) {
    std::optional<Mpi> n = Parameter(key, OSSL_PKEY_PARAM_RSA_N), e = Parameter(key, OSSL_PKEY_PARAM_RSA_E);
    if (!n || !e) return false;
    // A public key file has no private exponent or primes, so those are requested only for a
    // private key.
    if (!private_key) return cipher.SetPublicKey(*n, *e);
    std::optional<Mpi> d = Parameter(key, OSSL_PKEY_PARAM_RSA_D),
                       p = Parameter(key, OSSL_PKEY_PARAM_RSA_FACTOR1),
                       q = Parameter(key, OSSL_PKEY_PARAM_RSA_FACTOR2);
    return d && p && q && cipher.SetPrivateKey(*n, *e, *d, *p, *q);
}

// Type 1 padding has no random part, so the same text gives the same block each time.
// VerifyDocumentSignature depends on this when it rebuilds the block to compare.
String SignatureBlock(std::string_view text) {
    return *Pkcs1Type1Pad(RsaBlockCipher::kSize, DigestType::Sha1, DigestToString(Sha1Of(text)));
}

String PemOf(EVP_PKEY* key, bool private_key) {
    // This kind of buffer uses OpenSSL's secure heap where one is set up, as the text may be a
    // private key.
    BIO* bio = BIO_new(BIO_s_secmem());
    if (!bio) return String();
    int written = private_key ? PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr)
                              : PEM_write_bio_PUBKEY(bio, key);
    String text;
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    // The text is copied before BIO_free, because data points into the buffer. Failure gives an
    // empty String, which the callers test for.
    if (written == 1 && length > 0) text = String(data, static_cast<int>(length));
    BIO_free(bio);
    return text;
}

// Writes the file through a temporary name, so that a crash leaves the old file or the whole new
// one, never half a key.
bool WriteKeyFile(std::string_view path, const String& text, int permissions) {
    if (FilesReadOnly()) return false;
    FileSystem& fs = CurrentFileSystem();
    String target = PathToUnix(path);
    String temporary = target + ".tmp";
    // A temporary file left by an interrupted run would make the O_EXCL open fail. Creating the
    // file anew also means that the given permissions apply to it.
    fs.Unlink(temporary.CStr());
    int fd = fs.Open(temporary.CStr(), O_WRONLY | O_CREAT | O_EXCL, permissions);
    if (fd < 0) return false;
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    bool written = fs.Write(fd, text.Data(), text.Length()) == text.Length() && fs.Sync(fd) == 0;
    // Close stands first in the condition so that the descriptor is closed even when the write
    // failed.
    written = fs.Close(fd) == 0 && written;
    if (written && fs.Rename(temporary.CStr(), target.CStr()) == 0) return true;
    fs.Unlink(temporary.CStr());
    return false;
}

bool WritePublicHalf(EVP_PKEY* key, std::string_view public_path) {
    String pem = PemOf(key, false);
    return !pem.IsEmpty() && WriteKeyFile(public_path, pem, 0644);
}

}  // namespace

String SigningKeyPath() {
    std::optional<String> path = ProgramSettings.Get("DocSignKeyFile");
    // A setting that is present but empty counts as missing.
    return path && !path->IsEmpty() ? *path : String(kDefaultKeyPath);
}

String SigningPublicKeyPath() {
    std::optional<String> path = ProgramSettings.Get("DocSignPublicKeyFile");
    return path && !path->IsEmpty() ? *path : String(kDefaultPublicKeyPath);
}

SigningKeyState EnsureSigningKey(std::string_view private_path, std::string_view public_path) {
    std::optional<String> existing = ReadKeyFile(private_path);
    if (existing) {
        Pkey key = ParseKey(*existing, true);
        Wipe(*existing);
        // An existing file that does not parse is reported and left as it is, not replaced by a
        // new key.
        if (!key) {
            Log(LogCategory::Control, 1, "The document signing key %.*s is not a 1024-bit RSA key",
                static_cast<int>(private_path.size()), private_path.data());
            return SigningKeyState::Failed;
        }
        // The private key decides: a public file of another key is written again.
        Pkey published = LoadKey(public_path, false);
        // The comparison covers the public parts, which both keys have. A missing or unreadable
        // public file takes the path below and is written again.
        if (published && EVP_PKEY_eq(published.get(), key.get()) == 1) return SigningKeyState::Ready;
        return WritePublicHalf(key.get(), public_path) ? SigningKeyState::Ready : SigningKeyState::Failed;
    }

    Pkey key(EVP_RSA_gen(kModulusBits));
    if (!key) return SigningKeyState::Failed;
    String pem = PemOf(key.get(), true);
    // The private file is written first. If the public one then fails, the next call finds the
    // private key and only has to write its public half again.
    bool saved = !pem.IsEmpty() && WriteKeyFile(private_path, pem, 0600);
    Wipe(pem);
    if (!saved || !WritePublicHalf(key.get(), public_path)) {
        Log(LogCategory::Control, 1, "The document signing key could not be written");
        return SigningKeyState::Failed;
    }
    Log(LogCategory::Control, 1, "A new document signing key was made");
    return SigningKeyState::Created;
}

SigningKeyState EnsureSigningKey() {
    return EnsureSigningKey(SigningKeyPath().View(), SigningPublicKeyPath().View());
}

bool SigningKeyUsable() { return LoadKey(SigningKeyPath().View(), true) != nullptr; }

std::optional<String> SignDocumentText(std::string_view text, std::string_view private_path) {
    RsaBlockCipher cipher;
    {
        // The block ends the life of the OpenSSL key as soon as its numbers are in the cipher.
        Pkey key = LoadKey(private_path, true);
        if (!key || !LoadCipher(key.get(), true, cipher)) {
            Log(LogCategory::Control, 1, "No usable document signing key");
            return std::nullopt;
        }
    }
    String block = SignatureBlock(text);
    String signature;
    signature.Resize(RsaBlockCipher::kSize);
    // Signing is the private-key operation, which this cipher offers as DecryptBlock; verifying
    // undoes it with EncryptBlock and the public key.
    bool signed_block = cipher.DecryptBlock(reinterpret_cast<const uint8_t*>(block.Data()),
                                            reinterpret_cast<uint8_t*>(signature.Buffer()));
    // Comes before the result is tested, so the key is wiped on failure too.
    cipher.ClearKey();
    if (!signed_block) return std::nullopt;
    return signature.Base64Encode();
}

std::optional<String> SignDocumentText(std::string_view text) {
    return SignDocumentText(text, SigningKeyPath().View());
}

bool VerifyDocumentSignature(std::string_view text, std::string_view signature,
                             std::string_view public_path) {
    String bytes = String(signature).Base64Decode();
    // EncryptBlock takes a bare pointer, so the length must be right before it is called. Text
    // that decodes to any other size is refused here.
    if (bytes.Length() != RsaBlockCipher::kSize) return false;
    RsaBlockCipher cipher;
    Pkey key = LoadKey(public_path, false);
    if (!key || !LoadCipher(key.get(), false, cipher)) return false;
    uint8_t opened[RsaBlockCipher::kSize];
    if (!cipher.EncryptBlock(reinterpret_cast<const uint8_t*>(bytes.Data()), opened)) return false;
    // Compares the entire opened block with a freshly built one instead of parsing the padding, so
    // a difference in any byte, padding included, refuses the signature.
    return String(opened, sizeof opened) == SignatureBlock(text);
}

bool VerifyDocumentSignature(std::string_view text, std::string_view signature) {
    return VerifyDocumentSignature(text, signature, SigningPublicKeyPath().View());
}
