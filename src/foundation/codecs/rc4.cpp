#include "foundation/codecs/rc4.h"

#include <time.h>

#include <utility>

#include "foundation/codecs/compression.h"

Rc4::Rc4(std::string_view key) {
    for (int i = 0; i < 256; ++i) state_[i] = static_cast<uint8_t>(i);
    if (key.empty()) return;
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + state_[i] + static_cast<uint8_t>(key[i % key.size()]));
        std::swap(state_[i], state_[j]);
    }
}

void Rc4::Crypt(const void* source, void* destination, size_t size) {
    auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(destination);
    used_ = used_ || size > 0;
    for (size_t k = 0; k < size; ++k) {
        i_ = static_cast<uint8_t>(i_ + 1);
        j_ = static_cast<uint8_t>(j_ + state_[i_]);
        std::swap(state_[i_], state_[j_]);
        out[k] = in[k] ^ state_[static_cast<uint8_t>(state_[i_] + state_[j_])];
    }
}

void Rc4::DropCrypt(const void* source, void* destination, size_t size) {
    if (!used_) {
        uint8_t discarded[kDroppedBytes] = {};
        Crypt(discarded, discarded, sizeof discarded);
    }
    Crypt(source, destination, size);
}

std::optional<String> DecipherKeyRecord(std::string_view record, std::string_view key) {
    if (record.size() != kKeyRecordSize) return std::nullopt;
    String out(record);
    Rc4(key).DropCrypt(out.Data(), out.Buffer(), record.size());
    return out;
}

String String::Scramble() const {
    // The key changes from call to call: the microsecond clock, with a count so that two calls in
    // the same microsecond still differ.
    static uint32_t calls = 0;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint32_t micros = static_cast<uint32_t>(now.tv_sec * 1000000LL + now.tv_nsec / 1000) + calls++;
    uint32_t key = Crc32(&micros, sizeof micros);
    char key_bytes[4] = {static_cast<char>(key), static_cast<char>(key >> 8), static_cast<char>(key >> 16),
                         static_cast<char>(key >> 24)};
    String out(key_bytes, 4);
    out.AppendBytes(Data(), Length());
    Rc4(std::string_view(key_bytes, 4)).Crypt(out.Data() + 4, out.Buffer() + 4, Length());
    return out;
}

String String::Unscramble() const {
    if (Length() < 4) return String();
    String out(Data() + 4, Length() - 4);
    Rc4(View().substr(0, 4)).Crypt(out.Data(), out.Buffer(), out.Length());
    return out;
}
