/*
 * Translates between a keypad's numbered settings and the two parallel arrays of key codes and
 * characters that the drivers and dialogs use. Array index n belongs to setting number n + 1, so
 * index 0 is "SCAN1" and "ASC1".
 */
#include "drivers/keypads/keypad_keys.h"

#include <string>

#include "devices/config/device_config.h"
#include "ui/components/edit.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard_layout.h"

namespace {

constexpr int kAltKey = 0x200;

std::string Key(const char* what, size_t n) { return what + std::to_string(n); }

}  // namespace

void ReadKeypadKeys(const DeviceConfig& config, std::span<int> scan, std::span<int> character) {
    for (size_t n = 0; n < scan.size(); ++n) {
        scan[n] = config.GetInt(Key("SCAN", n + 1));
        character[n] = config.GetInt(Key("ASC", n + 1));
    }
}

void StoreKeypadKeys(DeviceConfig& config, std::span<const int> scan, std::span<const int> character) {
    for (size_t n = 0; n < scan.size(); ++n) {
        config.SetInt(Key("SCAN", n + 1), scan[n]);
        config.SetInt(Key("ASC", n + 1), character[n]);
    }
}

void WriteKeypadKeyDefaults(DeviceConfig& config, int keys) {
    // SCAN1 stands for the whole set: once it exists, no key is given a default.
    if (config.Has("SCAN1")) return;
    for (int n = 1; n <= keys; ++n) {
        config.SetInt(Key("ASC", static_cast<size_t>(n)), '0' + n);
        // Key 1 gets the character '1' and the code 2 | 0x200 = 0x202.
        config.SetInt(Key("SCAN", static_cast<size_t>(n)), (n + 1) | kAltKey);
    }
}

void CaptureKeypadKey(int& scan, int& character, Edit& field) {
    const KeyEvent key = GetKey();
    scan = key.code;
    character = key.character;
    field.SetText(KeyName(scan).CStr());
}
