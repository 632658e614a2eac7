#include "ui/input/key_ring.h"

#include <cstring>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"

std::array<uint8_t, 256> KeyState{};
bool KeyMacrosEnabled = true;

namespace {
std::vector<KeyMacro>& Macros() {
    static std::vector<KeyMacro> macros;
    return macros;
}
}  // namespace

bool KeyRing::Push(KeyEvent key) {
    if (count_ >= kCapacity) return false;
    keys_[write_] = key;
    write_ = (write_ + 1) % kCapacity;
    ++count_;
    return true;
}

bool KeyRing::PushFront(KeyEvent key) {
    if (count_ >= kCapacity) return false;
    read_ = (read_ + kCapacity - 1) % kCapacity;
    keys_[read_] = key;
    ++count_;
    return true;
}

KeyEvent KeyRing::Peek() const { return count_ ? keys_[read_] : KeyEvent{}; }

KeyEvent KeyRing::Take() {
    if (!count_) return {};
    const KeyEvent key = keys_[read_];
    read_ = (read_ + 1) % kCapacity;
    --count_;
    return key;
}

KeyRing& Keys() {
    static KeyRing ring;
    return ring;
}

KeyEvent GetKey() {
    while (!Keys().Count()) RunScheduler(-1, true, Restriction::Unrestricted, "GetKey");
    return Keys().Take();
}

KeyEvent PeepKey() {
    while (!Keys().Count()) RunScheduler(-1, true, Restriction::Unrestricted, "PeepKey");
    return Keys().Peek();
}

bool KeyAvailable() { return Keys().Count() > 0; }

void PushKeyRaw(int32_t code, int32_t character) { (void)Keys().Push({code, character}); }

void PushKey(int32_t code, int32_t character) {
    if (KeyMacrosEnabled) {
        for (const KeyMacro& macro : Macros()) {
            if (macro.key != code) continue;
            for (int i = 0; i < macro.count; ++i)
                PushKeyRaw(macro.entries[i].code, macro.entries[i].character);
            return;
        }
    }
    PushKeyRaw(code, character);
}

void UngetKey(int32_t code, int32_t character) { (void)Keys().PushFront({code, character}); }

void ClearKeys() { Keys().Clear(); }

void ClearKeysAndState() {
    ClearKeys();
    KeyState.fill(0);
}

int FirstPressedKey() {
    for (int k = 0; k < 128; ++k)
        if (KeyState[k]) return k;
    return -1;
}

void SetKeyMacros(std::vector<KeyMacro> macros) { Macros() = std::move(macros); }

void BuildKeyMacros() {
    std::vector<KeyMacro> macros;
    const Table* keys = Table::Lookup(FunctionKeyRecord::kTableName);
    if (keys) {
        for (const RecordRef& ref : keys->Records()) {
            FunctionKeyRecord record;
            std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
            if (record.mtec_post != ThisTerminal.number || record.mtec_codg < 4096) continue;
            const int key = record.mtec_codg & 0xFFF;
            const int n = record.mtec_codg >> 12;
            // A macro holds 32 entries: records beyond them, and lengths above them, are cut.
            if (n < 1 || n > KeyMacro::kMaxEntries + 1) continue;
            KeyMacro* macro = nullptr;
            for (KeyMacro& m : macros)
                if (m.key == key) macro = &m;
            if (!macro) {
                macros.push_back(KeyMacro{});
                macro = &macros.back();
                macro->key = key;
            }
            const int value = static_cast<int>(record.mtec_valo);
            if (n == 1)
                macro->count =
                    value < 0 ? 0 : (value > KeyMacro::kMaxEntries ? KeyMacro::kMaxEntries : value);
            else
                macro->entries[n - 2] = {value >> 8, value & 0xFF};
        }
    }
    SetKeyMacros(std::move(macros));
}
