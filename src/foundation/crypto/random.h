#pragma once
// The process-wide random byte generator: AES-128 in counter mode under a key drawn once from the
// system generator. Each call starts a new counter block. When the system generator cannot give a
// key the program stops, since every key and nonce would be guessable.
#include <cstddef>

void RandomBytes(void* buffer, size_t count);
