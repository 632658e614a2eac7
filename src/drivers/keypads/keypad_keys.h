#pragma once
// The keys a keypad types, kept in its settings as "SCANn" (the key code) and "ASCn" (the
// character) for key n counted from 1. Both keypads and their dialogs read and store them here.
#include <span>

class DeviceConfig;
class Edit;

// Reads keys 1 to scan.size() into scan and character (the same size).
void ReadKeypadKeys(const DeviceConfig& config, std::span<int> scan, std::span<int> character);
void StoreKeypadKeys(DeviceConfig& config, std::span<const int> scan, std::span<const int> character);
// A new keypad: key n types the digit n as Alt and the key code n + 1; a configured one is kept.
void WriteKeypadKeyDefaults(DeviceConfig& config, int keys);
// Waits for the next key typed and takes it as a key's code and character, shown by name in field.
void CaptureKeypadKey(int& scan, int& character, Edit& field);
