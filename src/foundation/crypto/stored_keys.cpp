/*
 * Looks for the enciphered service key that fits a message code by trying the entries in order
 * until the checker accepts one. The overload taking a list number reads the entries from the
 * settings and hands them to the main search. Each thread keeps the cipher of its last master key,
 * so repeated look-ups under one key skip the key setup.
 */
#include "foundation/crypto/stored_keys.h"

#include <openssl/crypto.h>

#include <cstring>

#include "foundation/crypto/aes128.h"
#include "foundation/settings/program_settings.h"

namespace {

// The master key's cipher, kept from one look-up to the next: setting a key up costs more than
// deciphering the entries. It is set again whenever another master key is given.
class KeptMaster {
  public:
    KeptMaster() = default;
    KeptMaster(const KeptMaster&) = delete;
    KeptMaster& operator=(const KeptMaster&) = delete;
    ~KeptMaster() { OPENSSL_cleanse(key_, sizeof key_); }

    // The cipher under master_key; null when that is no AES-128 key.
    Aes128* For(std::string_view master_key) {
        if (master_key.size() != sizeof key_) return nullptr;
        // ready_ is tested first because key_ holds no master key until one has been set up.
        if (ready_ && CRYPTO_memcmp(key_, master_key.data(), sizeof key_) == 0) return &cipher_;
        ready_ = cipher_.SetKey(master_key);
        if (!ready_) return nullptr;
        // Copied only after SetKey succeeds, so key_ matches what the cipher holds; after a
        // failure ready_ is false and the next call sets the key up again.
        std::memcpy(key_, master_key.data(), sizeof key_);
        return &cipher_;
    }

  private:
    Aes128 cipher_;
    unsigned char key_[Aes128::kKeySize] = {};
    bool ready_ = false;
};

}  // namespace

bool FindStoredKey(std::string_view master_key, const StringList& entries, std::string_view code,
                   const StoredKeyChecker& checker) {
    if (code.size() != 20) return false;
    static thread_local KeptMaster kept;
    Aes128* cipher = kept.For(master_key);
    if (!cipher) return false;
    Aes128& master = *cipher;
    for (int index = 0; index < entries.Count(); ++index) {
        String enciphered = entries[index].Base64Decode();
        // A skipped entry still uses up its index: if entry 0 has the wrong length, the next one
        // reaches the checker as 1.
        if (enciphered.Length() != Aes128::kBlockSize) continue;
        uint8_t candidate[Aes128::kBlockSize];
        bool accepted =
            master.DecryptBlock(reinterpret_cast<const uint8_t*>(enciphered.Data()), candidate) &&
            checker(code, std::string_view(reinterpret_cast<char*>(candidate), sizeof candidate), index);
        OPENSSL_cleanse(candidate, sizeof candidate);
        if (accepted) return true;
    }
    return false;
}

// Blank entries are dropped before numbering, so "a,,b" gives a index 0 and b index 1.
StringList StoredKeyList(int list_number) {
    StringList entries;
    for (String entry : StringList::Split(ProgramSettings.GetText("ServiceKeys%d", list_number).View(), ","))
        if (!entry.Trim().IsEmpty()) entries.Add(entry);
    return entries;
}

bool FindStoredKey(std::string_view master_key, int list_number, std::string_view code,
                   const StoredKeyChecker& checker) {
    return FindStoredKey(master_key, StoredKeyList(list_number), code, checker);
}
