#include "foundation/trees/name_cache.h"

#include "foundation/text/murmur_hash.h"

#include <array>

namespace {

std::array<String, 256> slots;
// The slots filled since the cache was last cleared, so that clearing touches only those.
std::array<uint8_t, 256> filled;
int filled_count = 0;
unsigned replacement_turn = 0;

}  // namespace

String InternName(std::string_view name) {
    // No slot ever holds the empty name, so a filled slot stays filled until the cache is cleared.
    if (name.empty()) return String();
    uint32_t hash = MurmurHash3(name.data(), name.size(), 0);
    int candidates[3] = {static_cast<int>(hash & 0xFF), static_cast<int>((hash >> 8) & 0xFF),
                         static_cast<int>((hash >> 16) & 0xFF)};
    for (int slot : candidates) {
        if (slots[slot].IsEmpty()) {
            filled[filled_count++] = static_cast<uint8_t>(slot);
            slots[slot] = String(name);
            return slots[slot];
        }
        if (slots[slot] == name) return slots[slot];
    }
    // All three hold other names: take turns replacing one of them.
    String& victim = slots[candidates[replacement_turn++ % 3]];
    victim = String(name);
    return victim;
}

void ClearNameCache() {
    for (int i = 0; i < filled_count; ++i) slots[filled[i]] = String();
    filled_count = 0;
}
