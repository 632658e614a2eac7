/*
 * Signs texts with RSA key files and verifies them against the public halves, in a temporary
 * folder shared by the suite. Two key pairs, site and other, are made once before the first test.
 * One test deletes and overwrites site.pub and relies on EnsureSigningKey to restore it from
 * site.key, which the later tests need. Tests that change the read-only switch or the program
 * settings undo that before they end.
 */
#include "foundation/crypto/document_signature.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/crypto/rsa_block_cipher.h"
#include "foundation/files/file_settings.h"
#include "foundation/settings/program_settings.h"

namespace {

class DocumentSignature : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/orvanto-sign-XXXXXX";
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        folder_ = mkdtemp(pattern);
        ASSERT_EQ(EnsureSigningKey(Path("site.key").View(), Path("site.pub").View()),
                  SigningKeyState::Created);
        ASSERT_EQ(EnsureSigningKey(Path("other.key").View(), Path("other.pub").View()),
                  SigningKeyState::Created);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }
    // The String returned is a temporary: a View() or CStr() taken from it holds until the end of
    // the full expression, which covers the call it is passed to but not a later statement.
    static String Path(const char* name) { return String((folder_ + "/" + name).c_str()); }

    static std::string folder_;
};

std::string DocumentSignature::folder_;

TEST_F(DocumentSignature, KeyFilesArePrivateAndKeptOnTheNextStart) {
    struct stat info {};
    ASSERT_EQ(stat(Path("site.key").CStr(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Path("site.pub").CStr(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    String first = *SignDocumentText("doc", Path("site.key").View());
    EXPECT_EQ(EnsureSigningKey(Path("site.key").View(), Path("site.pub").View()), SigningKeyState::Ready);
    // Signing is deterministic, so an equal signature shows that the second start kept the key; a
    // new key would give another one.
    EXPECT_EQ(SignDocumentText("doc", Path("site.key").View()), first);

    // A lost public half is written again from the private key.
    std::filesystem::remove(Path("site.pub").CStr());
    EXPECT_EQ(EnsureSigningKey(Path("site.key").View(), Path("site.pub").View()), SigningKeyState::Ready);
    EXPECT_TRUE(VerifyDocumentSignature("doc", first.View(), Path("site.pub").View()));

    // So is a public file of another key.
    std::filesystem::copy_file(Path("other.pub").CStr(), Path("site.pub").CStr(),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(VerifyDocumentSignature("doc", first.View(), Path("site.pub").View()));
    EXPECT_EQ(EnsureSigningKey(Path("site.key").View(), Path("site.pub").View()), SigningKeyState::Ready);
    EXPECT_TRUE(VerifyDocumentSignature("doc", first.View(), Path("site.pub").View()));
}

TEST_F(DocumentSignature, AnUnusableKeyIsNeitherReplacedNorUsed) {
    ASSERT_TRUE(String("not a key").SaveToFile(Path("broken.key").CStr()));
    EXPECT_EQ(EnsureSigningKey(Path("broken.key").View(), Path("broken.pub").View()),
              SigningKeyState::Failed);
    // The unreadable file must keep its bytes, since a new key written over it would destroy
    // whatever was there.
    EXPECT_EQ(*String::LoadFile(Path("broken.key").CStr()), "not a key");
    EXPECT_FALSE(SignDocumentText("doc", Path("broken.key").View()));
    EXPECT_FALSE(SignDocumentText("doc", Path("missing.key").View()));
    EXPECT_FALSE(VerifyDocumentSignature("doc", String::Repeat("A", 171).View(), Path("missing.pub").View()));

    SetFilesReadOnly(true);
    // In read-only mode SaveToFile returns true without writing, yet a key that was not stored has
    // to be reported as Failed.
    EXPECT_EQ(EnsureSigningKey(Path("ro.key").View(), Path("ro.pub").View()), SigningKeyState::Failed);
    SetFilesReadOnly(false);
    EXPECT_FALSE(std::filesystem::exists(Path("ro.key").CStr()));
}

TEST_F(DocumentSignature, SignaturesAreDeterministicAndBoundToTextAndKey) {
    const char* text = "FT 2024/17;2024-03-01;12.50;previous";
    std::optional<String> signature = SignDocumentText(text, Path("site.key").View());
    ASSERT_TRUE(signature);
    // 172 Base64 characters with a single '=' carry 128 bytes: 42 groups of three and two bytes
    // over make 43 groups of four characters.
    EXPECT_EQ(signature->Length(), 172);
    EXPECT_EQ((*signature)[171], '=');
    EXPECT_NE((*signature)[170], '=');
    EXPECT_EQ(SignDocumentText(text, Path("site.key").View()), signature);

    String pub = Path("site.pub");
    EXPECT_TRUE(VerifyDocumentSignature(text, signature->View(), pub.View()));
    EXPECT_FALSE(
        VerifyDocumentSignature("FT 2024/17;2024-03-01;12.51;previous", signature->View(), pub.View()));
    EXPECT_FALSE(VerifyDocumentSignature(text, signature->View(), Path("other.pub").View()));
    String changed = *signature;
    // The replacement is another Base64 letter, so the text stays well formed and only the
    // signature's value is wrong.
    changed.Buffer()[10] = changed[10] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(VerifyDocumentSignature(text, changed.View(), pub.View()));
    // Dropping just the '=' loses no signature bits, but the text must still be refused, as must
    // one character too many.
    EXPECT_FALSE(VerifyDocumentSignature(text, signature->View().substr(0, 171), pub.View()));
    EXPECT_FALSE(VerifyDocumentSignature(text, (*signature + "A").View(), pub.View()));
}

TEST_F(DocumentSignature, SettingsNameTheKeyFiles) {
    // SetText takes the value first and the setting's name second. The calls below that pass no
    // path find their key files through these two settings.
    ProgramSettings.SetText(Path("site.key").CStr(), "DocSignKeyFile");
    ProgramSettings.SetText(Path("site.pub").CStr(), "DocSignPublicKeyFile");
    std::optional<String> signature = SignDocumentText("text");
    ASSERT_TRUE(signature);
    EXPECT_TRUE(VerifyDocumentSignature("text", signature->View()));
    ProgramSettings.Remove("DocSignKeyFile");
    ProgramSettings.Remove("DocSignPublicKeyFile");
    // With the setting removed, the path falls back to the default in program form.
    EXPECT_EQ(SigningKeyPath(), "config\\docsign.key");
}

TEST(RsaBlockCipher, RefusesOversizedNumbersAndRoundTrips) {
    RsaBlockCipher cipher;
    std::vector<uint8_t> big(129, 0xff);
    uint8_t three[] = {1, 0, 1};
    // The bytes 1, 0, 1 are 65536 + 1 = 65537.
    Mpi e = Mpi::Import(three, 3, true);
    // 129 bytes of 0xff are 1032 bits, one byte more than the cipher takes; clearing the first,
    // most significant byte below leaves 128 that count.
    EXPECT_FALSE(cipher.SetPublicKey(Mpi::Import(big.data(), 129, true), e));
    EXPECT_FALSE(cipher.HasEncryptKey());
    // Leading zero bytes do not count against the length.
    big[0] = 0;
    EXPECT_TRUE(cipher.SetPublicKey(Mpi::Import(big.data(), 129, true), e));
    EXPECT_EQ(cipher.Key().e, 65537u);
    EXPECT_FALSE(cipher.Decrypt(String::Repeat("x", 128)));  // no private part
}

}  // namespace
