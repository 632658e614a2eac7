#pragma once
// The signature of fiscal documents: RSA-1024 over a PKCS#1 v1.5 block of the SHA-1 of the text,
// written as 172 Base64 characters. The site's key pair lives in two PEM files named by settings:
// "DocSignKeyFile" (the private key, mode 0600, on the master terminal) and "DocSignPublicKeyFile"
// (readable by every terminal). The private key is read for one signature and wiped afterwards.
#include <optional>
#include <string_view>

#include "foundation/text/string.h"

// Paths of the two key files, in program form, from the settings (with their defaults).
[[nodiscard]] String SigningKeyPath();
[[nodiscard]] String SigningPublicKeyPath();

enum class [[nodiscard]] SigningKeyState{
    Ready,    // the private key was there and usable; a missing or mismatched public file is rewritten
    Created,  // a new key pair was made and both files written
    Failed,   // an unusable private file (left untouched), or a file that could not be written
              // (also under "ReadOnly")
};
// Makes the site's key pair when the private file does not exist. Start-up calls this on the
// master terminal while no signed document exists.
SigningKeyState EnsureSigningKey(std::string_view private_path, std::string_view public_path);
SigningKeyState EnsureSigningKey();

// True when the private key file holds a usable 1024-bit RSA key, so that documents can be signed.
[[nodiscard]] bool SigningKeyUsable();
// The 172-character signature, or nullopt when there is no usable 1024-bit private key; a document
// that must be signed is then not registered.
[[nodiscard]] std::optional<String> SignDocumentText(std::string_view text, std::string_view private_path);
[[nodiscard]] std::optional<String> SignDocumentText(std::string_view text);
// True when the Base64 signature is valid for the text under the public key; false for a missing
// key, undecodable text, a wrong length or a mismatch. Reports nothing itself.
[[nodiscard]] bool VerifyDocumentSignature(std::string_view text, std::string_view signature,
                                           std::string_view public_path);
[[nodiscard]] bool VerifyDocumentSignature(std::string_view text, std::string_view signature);
