#pragma once
// Service keys kept enciphered in the settings: list n is the setting "ServiceKeys<n>", its entries
// separated by commas: each entry of a list is the Base64 text of a 16-byte key enciphered
// as one AES-128 block under a master key that the calling service holds. FindStoredKey deciphers
// the entries one by one and asks the checker whether the candidate produced the 20-byte message
// code; the candidate is wiped right after each call.
#include <cstdint>
#include <functional>
#include <string_view>

#include "foundation/text/string_list.h"

// (message code, candidate key of 16 bytes, entry index) -> true when the candidate authenticates.
using StoredKeyChecker = std::function<bool(std::string_view code, std::string_view key, int index)>;

// True when an entry of the list is accepted. A code that is not 20 bytes, or a master key that is
// not 16, is refused without calling the checker; entries that do not decode to 16 bytes are skipped.
[[nodiscard]] bool FindStoredKey(std::string_view master_key, const StringList& entries,
                                 std::string_view code, const StoredKeyChecker& checker);

// The entries of stored key list list_number.
[[nodiscard]] StringList StoredKeyList(int list_number);
// FindStoredKey over stored key list list_number.
[[nodiscard]] bool FindStoredKey(std::string_view master_key, int list_number, std::string_view code,
                                 const StoredKeyChecker& checker);
