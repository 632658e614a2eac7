#pragma once
// zlib and gzip compression of whole buffers, and CRC-32. String::Deflate, String::Gzip and
// String::Gunzip are the String forms.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/text/string.h"

// The standard CRC-32, from zlib's initial value.
uint32_t Crc32(const void* bytes, size_t size);
inline uint32_t Crc32(std::string_view bytes) { return Crc32(bytes.data(), bytes.size()); }
// n * 102 / 100 + 12: the room one-shot compression of n bytes starts with.
int ZlibBound(int size);
// How hard compression works: the default level, or the fastest, with a window and tables no
// larger than the data needs (for answers made while someone waits).
enum class CompressionEffort : uint8_t { Default, Fastest };
// A zlib-format stream; nullopt when zlib fails.
[[nodiscard]] std::optional<String> CompressBuffer(std::string_view bytes,
                                                   CompressionEffort effort = CompressionEffort::Default);
// One gzip member: a 10-byte header without name or time (OS Unix), the raw deflate stream, the
// CRC-32 and the length; nullopt when zlib fails.
[[nodiscard]] std::optional<String> GzipBuffer(std::string_view bytes,
                                               CompressionEffort effort = CompressionEffort::Default);
// The most String::Gunzip will produce; larger contents count as damaged data.
inline constexpr int kMaxGunzipSize = 256 << 20;
