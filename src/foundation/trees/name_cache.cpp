#include "foundation/trees/name_cache.h"

#include <array>
#include <cstdint>

namespace {

std::array<String, 256> slots;
unsigned replacement_turn = 0;

}  // namespace

String InternName(std::string_view name) {
    // No slot ever holds the empty name, so an empty slot has never been filled.
    if (name.empty()) return String();
    // Names are short: a byte-at-a-time hash spreads them over the slots well enough, for far less
    // than a block hash's set-up.
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    hash ^= hash >> 15;
    int candidates[3] = {static_cast<int>(hash & 0xFF), static_cast<int>((hash >> 8) & 0xFF),
                         static_cast<int>((hash >> 16) & 0xFF)};
    for (int slot : candidates) {
        if (slots[slot].IsEmpty()) {
            slots[slot] = String(name);
            return slots[slot];
        }
        if (slots[slot].Length() == static_cast<int>(name.size()) && slots[slot] == name) return slots[slot];
    }
    // All three hold other names: take turns replacing one of them.
    String& victim = slots[candidates[replacement_turn++ % 3]];
    victim = String(name);
    return victim;
}
