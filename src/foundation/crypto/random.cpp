/*
 * Turns a counter into random bytes by enciphering it with AES under a key held in one
 * process-wide state. The state is built on the first non-empty request, and later calls carry on
 * from the counter where it stands.
 */
#include "foundation/crypto/random.h"

#include <openssl/rand.h>

#include <cstring>

#include "foundation/core/memory.h"
#include "foundation/crypto/aes128.h"

namespace {

struct RandomState {
    Aes128 cipher;
    uint8_t counter[16] = {};
    RandomState() {
        uint8_t key[16];
        if (RAND_bytes(key, sizeof key) != 1) CriticalError("The system random generator failed");
        bool keyed = cipher.SetKey(std::string_view(reinterpret_cast<char*>(key), sizeof key));
        OPENSSL_cleanse(key, sizeof key);
        if (!keyed) CriticalError("The system random generator failed");
    }
    void NextBlock(uint8_t* out) {
        // Adds one to the big-endian counter, carrying while a byte wraps to 0: a final 00 FF
        // becomes 01 00.
        for (int i = 15; i >= 0 && ++counter[i] == 0; --i) {
        }
        if (!cipher.EncryptBlock(counter, out)) CriticalError("The random generator failed");
    }
};

RandomState& State() {
    static RandomState state;
    return state;
}

}  // namespace

void RandomBytes(void* buffer, size_t count) {
    if (count == 0) return;
    RandomState& state = State();
    auto* out = static_cast<uint8_t*>(buffer);
    for (; count >= 16; count -= 16, out += 16) state.NextBlock(out);
    // For 20 bytes, 4 are left here; the unused 12 are wiped, not kept for the next call.
    if (count) {
        uint8_t block[16];
        state.NextBlock(block);
        std::memcpy(out, block, count);
        OPENSSL_cleanse(block, sizeof block);
    }
}
