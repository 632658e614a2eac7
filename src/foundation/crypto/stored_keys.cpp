#include "foundation/crypto/stored_keys.h"

#include <openssl/crypto.h>

#include "foundation/crypto/aes128.h"
#include "foundation/settings/program_settings.h"

bool FindStoredKey(std::string_view master_key, const StringList& entries, std::string_view code,
                   const StoredKeyChecker& checker) {
    if (code.size() != 20) return false;
    Aes128 master;
    if (!master.SetKey(master_key)) return false;
    for (int index = 0; index < entries.Count(); ++index) {
        String enciphered = entries[index].Base64Decode();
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
