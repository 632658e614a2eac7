/*
 * Packs and unpacks whole strings with zlib in three framings that share DeflateAll and
 * InflateAll. The window argument selects raw or zlib framing; the gzip class runs the raw form
 * and handles its own header and trailer here. Both helpers release the zlib state before they
 * judge the result, and only a stream that reached its end yields output.
 */
#include "foundation/bytes/compressor.h"

#include <zlib.h>

#include <algorithm>

#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"

namespace {

constexpr int kRawWindow = -15;
constexpr int kZlibWindow = 15;
// Deflate cannot expand more than about 1032 to 1; a larger stored size is a lie, and starting the
// output there would let a forged header ask for gigabytes.
constexpr size_t kMaxRatio = 1032;

std::optional<String> DeflateAll(std::string_view in, int window_bits) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    String out;
    // Room for the worst case, so that the single Z_FINISH call below can complete; the string is
    // cut to the written length afterwards.
    out.Resize(static_cast<int>(deflateBound(&stream, in.size()) + 18));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.Buffer());
    stream.avail_out = static_cast<uInt>(out.Length());
    int result = deflate(&stream, Z_FINISH);
    size_t written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    out.Resize(static_cast<int>(written));
    return out;
}

// first_size is only a starting guess: the output doubles whenever it is full. The floor of 64
// matters because doubling a size of 0 would never grow it.
std::optional<String> InflateAll(std::string_view in, int window_bits, size_t first_size) {
    z_stream stream{};
    if (inflateInit2(&stream, window_bits) != Z_OK) return std::nullopt;
    String out;
    out.Resize(static_cast<int>(std::max<size_t>(first_size, 64)));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    int result = Z_OK;
    while (result == Z_OK) {
        if (stream.total_out == static_cast<uLong>(out.Length())) out.Resize(out.Length() * 2);
        // Set again on each round, since growing the string may move its bytes; total_out is the
        // offset already filled.
        stream.next_out = reinterpret_cast<Bytef*>(out.Buffer() + stream.total_out);
        stream.avail_out = static_cast<uInt>(out.Length() - stream.total_out);
        result = inflate(&stream, Z_NO_FLUSH);
        // A truncated stream first uses up its input with Z_OK; the next round makes no progress
        // and ends here with space left, which the caller sees as nullopt.
        if (result == Z_BUF_ERROR && stream.avail_out != 0) break;  // input ended before the stream
        if (result == Z_BUF_ERROR) result = Z_OK;
    }
    size_t written = stream.total_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return std::nullopt;
    out.Resize(static_cast<int>(written));
    return out;
}

// With 100 compressed bytes and a stored size of 4000000000, the start is 100 * 1032 + 64 = 103264
// bytes.
size_t FirstOutputSize(size_t stored, size_t compressed) {
    return std::min(stored, compressed * kMaxRatio + 64);
}

}  // namespace

std::optional<String> RawDeflate::Compress(const String& in) { return DeflateAll(in.View(), kRawWindow); }

std::optional<String> RawDeflate::Decompress(const String& in) {
    return InflateAll(in.View(), kRawWindow, in.Length() * size_t{4});
}

std::optional<String> ZlibDeflate::Compress(const String& in) { return DeflateAll(in.View(), kZlibWindow); }

std::optional<String> ZlibDeflate::Decompress(const String& in) {
    return InflateAll(in.View(), kZlibWindow, in.Length() * size_t{4});
}

std::optional<String> GzipDeflate::Compress(const String& in) {
    std::optional<String> body = DeflateAll(in.View(), kRawWindow);
    if (!body) return std::nullopt;
    String out;
    ByteWriter writer(out);
    // The length is given because the header contains zero bytes; without it the view would end
    // after the first three.
    writer.Bytes(std::string_view("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10));
    writer.Bytes(body->View());
    writer.U32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(in.Data()), in.Length())));
    writer.U32(static_cast<uint32_t>(in.Length()));
    return out;
}

std::optional<String> GzipDeflate::Decompress(const String& in) {
    enum : uint8_t { kHeaderCrc = 0x02, kExtra = 0x04, kName = 0x08, kComment = 0x10 };
    // 18 is the 10-byte fixed header plus the 8-byte trailer, the least a member can have.
    if (in.Length() < 18 || in.Byte(0) != 0x1f || in.Byte(1) != 0x8b || in.Byte(2) != 0x08)
        return std::nullopt;
    ByteReader reader(in.View());
    reader.Skip(3);
    uint8_t flags = reader.U8();
    reader.Skip(6);
    if (flags & kExtra) reader.Skip(reader.U16());
    // The optional fields must be passed in this order: extra data, name, comment, header CRC.
    // Name and comment each run to a zero byte, and Has(1) ends the loop when that byte is absent.
    for (uint8_t field : {kName, kComment}) {
        if (!(flags & field)) continue;
        while (reader.Has(1) && reader.U8() != 0) {
        }
    }
    if (flags & kHeaderCrc) reader.Skip(2);
    // The optional fields must leave the trailer whole, or the subtraction of 8 for the body
    // length below would go under zero.
    if (reader.Failed() || reader.Remaining() < 8) return std::nullopt;

    ByteReader trailer(in.View().substr(in.Length() - 8));
    uint32_t crc = trailer.U32();
    uint32_t size = trailer.U32();
    // In a 100-byte member without optional fields the body starts at 10 and is 82 bytes long.
    std::string_view body = in.View().substr(reader.Position(), reader.Remaining() - 8);
    std::optional<String> out = InflateAll(body, kRawWindow, FirstOutputSize(size, body.size()));
    if (!out || static_cast<uint32_t>(out->Length()) != size ||
        crc32(0, reinterpret_cast<const Bytef*>(out->Data()), out->Length()) != crc)
        return std::nullopt;
    return out;
}
