#pragma once
// The RC4 keystream, used to keep texts scrambled in memory (String::Scramble) and to open the
// stored key records.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/text/string.h"

class Rc4 {
  public:
    // The key schedule over the key's bytes (at least one).
    explicit Rc4(std::string_view key);
    // XORs size bytes with the next keystream bytes; source and destination may be the same.
    void Crypt(const void* source, void* destination, size_t size);
    // As Crypt; a keystream not yet used first discards its first kDroppedBytes.
    void DropCrypt(const void* source, void* destination, size_t size);
    static constexpr int kDroppedBytes = 3072;

  private:
    uint8_t state_[256];
    uint8_t i_ = 0, j_ = 0;
    bool used_ = false;
};

// The size of a stored key record.
inline constexpr int kKeyRecordSize = 452;
// Deciphers a stored key record with RC4 under key, the first 3072 keystream bytes dropped;
// nullopt when the record does not have the record size.
[[nodiscard]] std::optional<String> DecipherKeyRecord(std::string_view record, std::string_view key);
