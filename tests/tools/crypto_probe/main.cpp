// Drives the crypto and archive code for end-to-end tests judged by outside programs.
//   crypto_probe keygen PRIVATE PUBLIC          make the document signing key pair
//   crypto_probe sign PRIVATE TEXTFILE          print the signature of the file's bytes
//   crypto_probe verify PUBLIC TEXTFILE SIG     exit 0 when the Base64 signature verifies
//   crypto_probe ecdh SCALAR PEERX PEERY        print x of the shared point (hex, big-endian)
//   crypto_probe zip OUT PASSWORD|- NAME FILE... one entry per NAME FILE pair
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/crypto/curve_b163.h"
#include "foundation/crypto/document_signature.h"
#include "foundation/files/file_text_sink.h"
#include "foundation/zip/zip_writer.h"

namespace {

// Hexadecimal (most significant digit first) to six words.
EcWords WordsOfHex(std::string hex) {
    EcWords words{};
    if (hex.size() > 48) hex = hex.substr(hex.size() - 48);
    int bit = 0;
    for (auto it = hex.rbegin(); it != hex.rend(); ++it, bit += 4) {
        int digit = std::stoi(std::string(1, *it), nullptr, 16);
        words[bit / 32] |= static_cast<uint32_t>(digit) << (bit % 32);
    }
    return words;
}

std::string HexOfWords(const EcWords& words) {
    std::string hex;
    char digits[9];
    for (int i = 5; i >= 0; --i) {
        std::snprintf(digits, sizeof digits, "%08x", words[i]);
        hex += digits;
    }
    return hex;
}

int Sign(const char* key, const char* file) {
    std::optional<String> text = String::LoadFile(file);
    if (!text) return 2;
    std::optional<String> signature = SignDocumentText(text->View(), key);
    if (!signature) return 1;
    std::printf("%s\n", signature->CStr());
    return 0;
}

int Verify(const char* key, const char* file, const char* signature) {
    std::optional<String> text = String::LoadFile(file);
    if (!text) return 2;
    return VerifyDocumentSignature(text->View(), signature, key) ? 0 : 1;
}

int Ecdh(const char* scalar, const char* x, const char* y) {
    std::optional<EcPoint> shared = EcSharedPoint({WordsOfHex(x), WordsOfHex(y)}, WordsOfHex(scalar));
    if (!shared) return 1;
    std::printf("%s\n", HexOfWords(shared->x).c_str());
    return 0;
}

int Zip(int argc, char** argv) {
    FileStream file(argv[2], FileMode::Write);
    if (!file.IsOpen()) return 2;
    FileTextSink sink(file);
    ZipWriter zip(&sink);
    std::optional<std::string_view> password;
    if (std::strcmp(argv[3], "-") != 0) password = argv[3];
    for (int i = 4; i + 1 < argc; i += 2) {
        if (!zip.AddEntry(argv[i], password) || !zip.AddFile(argv[i + 1]) || !zip.CloseEntry()) return 1;
    }
    bool finished = zip.Finish();
    return file.Close() && finished ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "keygen" && argc == 4)
        return EnsureSigningKey(argv[2], argv[3]) == SigningKeyState::Failed ? 1 : 0;
    if (command == "sign" && argc == 4) return Sign(argv[2], argv[3]);
    if (command == "verify" && argc == 5) return Verify(argv[2], argv[3], argv[4]);
    if (command == "ecdh" && argc == 5) return Ecdh(argv[2], argv[3], argv[4]);
    if (command == "zip" && argc >= 6) return Zip(argc, argv);
    std::fprintf(stderr, "usage: crypto_probe keygen|sign|verify|ecdh|zip ...\n");
    return 64;
}
