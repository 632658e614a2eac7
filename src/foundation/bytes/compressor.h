#pragma once
// Deflate compressors over zlib: one pass over the whole input at the default level. Compress and
// Decompress give nullopt unless the stream completes properly (a truncated or damaged stream, or
// a gzip member whose CRC-32 or length does not match, fails).
#include <optional>

#include "foundation/text/string.h"

class Compressor {
  public:
    virtual ~Compressor() = default;
    [[nodiscard]] virtual std::optional<String> Compress(const String& in) = 0;
    [[nodiscard]] virtual std::optional<String> Decompress(const String& in) = 0;
};

// A raw deflate stream (no header).
class RawDeflate final : public Compressor {
  public:
    std::optional<String> Compress(const String& in) override;
    std::optional<String> Decompress(const String& in) override;
};

// A zlib stream (RFC 1950).
class ZlibDeflate final : public Compressor {
  public:
    std::optional<String> Compress(const String& in) override;
    std::optional<String> Decompress(const String& in) override;
};

// One gzip member (RFC 1952): a 10-byte header without name or time, raw deflate, CRC-32 and length.
// Reading honours the optional header fields.
class GzipDeflate final : public Compressor {
  public:
    std::optional<String> Compress(const String& in) override;
    std::optional<String> Decompress(const String& in) override;
};
