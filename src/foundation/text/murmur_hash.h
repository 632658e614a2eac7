#pragma once
// MurmurHash3, x86 32-bit variant: a fast, well-spread hash of bytes (not for security).
#include <cstddef>
#include <cstdint>

uint32_t MurmurHash3(const void* bytes, size_t length, uint32_t seed) noexcept;
