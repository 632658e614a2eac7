#include "foundation/codecs/compression.h"

#include <zlib.h>

#include <algorithm>

#include "foundation/codecs/gzip_stream.h"
#include "foundation/core/byte_writer.h"

namespace {

constexpr int kGzipHeaderSize = 10;
constexpr int kGzipTrailerSize = 8;
// Shortest gzip data worth inflating: header, an empty block and the trailer.
constexpr int kShortestGzip = 18;

// A deflate stream of one set of parameters, kept from call to call: its tables are reset rather
// than allocated and cleared each time. Only the small windows of the fastest effort are kept (an
// answer of a few kilobytes), so that what stays allocated is a few tens of kilobytes.
struct KeptDeflater {
    bool ready = false;
    z_stream stream{};
};
constexpr int kLargestKeptWindow = 13;
// One for each window size up to the largest kept, in the raw and the zlib form.
KeptDeflater kept_deflaters[2][kLargestKeptWindow + 1];

// One deflate call that must finish the stream in the zlib (raw false) or raw form.
std::optional<String> DeflateOnce(std::string_view bytes, bool raw, int room, String prefix,
                                  CompressionEffort effort) {
    int level = Z_DEFAULT_COMPRESSION;
    int window_bits = MAX_WBITS;
    int memory_level = 8;
    if (effort == CompressionEffort::Fastest) {
        // A window past the data's size finds nothing more, and its tables cost their clearing.
        level = Z_BEST_SPEED;
        window_bits = 9;
        while (window_bits < MAX_WBITS && (size_t{1} << window_bits) < bytes.size()) ++window_bits;
        memory_level = std::clamp(window_bits - 7, 1, 8);
    }
    KeptDeflater* kept = effort == CompressionEffort::Fastest && window_bits <= kLargestKeptWindow
                             ? &kept_deflaters[raw ? 1 : 0][window_bits]
                             : nullptr;
    z_stream own{};
    z_stream* stream = &own;
    if (kept && kept->ready) {
        stream = &kept->stream;
        if (deflateReset(stream) != Z_OK) return std::nullopt;
    } else {
        if (kept) stream = &kept->stream;
        *stream = z_stream{};
        if (deflateInit2(stream, level, Z_DEFLATED, raw ? -window_bits : window_bits, memory_level,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            return std::nullopt;
        if (kept) kept->ready = true;
    }
    room = std::max<int>(room, static_cast<int>(deflateBound(stream, bytes.size())));
    String out = std::move(prefix);
    int start = out.Length();
    out.Resize(start + room);
    stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream->avail_in = static_cast<uInt>(bytes.size());
    stream->next_out = reinterpret_cast<Bytef*>(out.Buffer() + start);
    stream->avail_out = static_cast<uInt>(room);
    int result = deflate(stream, Z_FINISH);
    int produced = static_cast<int>(stream->total_out);
    if (!kept) deflateEnd(stream);
    if (result != Z_STREAM_END) return std::nullopt;
    out.Resize(start + produced);
    return out;
}

}  // namespace

uint32_t Crc32(const void* bytes, size_t size) {
    return static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), static_cast<const Bytef*>(bytes), static_cast<uInt>(size)));
}

int ZlibBound(int size) { return size * 102 / 100 + 12; }

std::optional<String> CompressBuffer(std::string_view bytes, CompressionEffort effort) {
    return DeflateOnce(bytes, false, ZlibBound(static_cast<int>(bytes.size())), String(), effort);
}

std::optional<String> GzipBuffer(std::string_view bytes, CompressionEffort effort) {
    String header;
    ByteWriter writer(header);
    writer.Bytes(std::string_view("\x1F\x8B\x08\x00", 4));
    writer.U32(0);  // no time
    writer.U8(0);
    writer.U8(3);  // Unix
    int room = static_cast<int>(bytes.size()) * 102 / 100 + 30 - kGzipHeaderSize - kGzipTrailerSize;
    std::optional<String> out = DeflateOnce(bytes, true, room, header, effort);
    if (!out) return std::nullopt;
    ByteWriter trailer(*out);
    trailer.U32(Crc32(bytes));
    trailer.U32(static_cast<uint32_t>(bytes.size()));
    return out;
}

String String::Deflate() const { return CompressBuffer(View()).value_or(String()); }

String String::Gzip() const { return GzipBuffer(View()).value_or(String()); }

String String::Gunzip() const {
    if (Length() < kShortestGzip || Byte(0) != 0x1F || Byte(1) != 0x8B || Byte(2) != 0x08) return String();
    // The size in the trailer is not trusted: the output grows as the data inflates, up to a bound.
    GzipInflater inflater;
    String out;
    size_t used = 0;
    int produced = 0;
    int room = std::clamp(Length() * 4, 4096, kMaxGunzipSize);
    while (!inflater.IsFinished()) {
        if (produced == out.Length()) {
            if (out.Length() >= kMaxGunzipSize) return String();
            out.Resize(std::min(kMaxGunzipSize, std::max(room, out.Length() * 2)));
        }
        auto step = inflater.Inflate(Data() + used, Length() - used, out.Buffer() + produced,
                                     out.Length() - produced);
        used += step.consumed;
        produced += static_cast<int>(step.produced);
        if (step.consumed == 0 && step.produced == 0) break;
    }
    if (!inflater.IsComplete()) return String();
    out.Resize(produced);
    return out;
}
