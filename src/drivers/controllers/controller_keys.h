#pragma once
// What the terminal controllers share beyond the display and drawer lines: the employee keys they
// read become card numbers, and the key itself never leaves the driver or reaches the log.
#include <cstdint>
#include <span>
#include <string_view>

class DeviceLinkEnd;

// Card data of an employee key read by a controller.
inline constexpr int kControllerKeyCard = 32;

// Hands the card number of a key id text (the CRC-32 of its characters, folded to 30 bits) to the
// program as an employee key read.
void InjectControllerKey(std::string_view key_text);

// The sleep and wake keys of a terminal: the program stops or resumes taking the screen's input.
void SetControllerScreen(bool on);

// Writes bytes to a child port, when there is one.
void WriteToPort(DeviceLinkEnd* port, std::span<const uint8_t> bytes);
void WriteByteToPort(DeviceLinkEnd* port, uint8_t byte);
