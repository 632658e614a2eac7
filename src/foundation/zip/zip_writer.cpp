/*
 * Builds a ZIP archive front to back, so an entry's sizes and checksum go out after its data and
 * again in the directory at the end. Bytes given to Write pass through Drain, which deflates them,
 * encrypts and authenticates them when the entry has a password, and hands them to Emit, the one
 * place that calls the sink. The last element of entries_ describes the entry that open_ is
 * working on, so AddEntry sets the two together. Sink, deflate and size failures go through Fail,
 * which drops the open entry.
 */
#include "foundation/zip/zip_writer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

#include "foundation/core/byte_writer.h"
#include "foundation/crypto/aes128.h"
#include "foundation/crypto/hmac.h"
#include "foundation/crypto/random.h"
#include "foundation/files/file_stream.h"
#include "foundation/time/clocks.h"

namespace {

constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kDataDescriptor = 0x08074B50;
constexpr uint32_t kCentralEntry = 0x02014B50;
constexpr uint32_t kEndRecord = 0x06054B50;
constexpr uint16_t kVersion = 20;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kMethodAes = 99;
constexpr uint16_t kFlagEncrypted = 1;
constexpr uint16_t kFlagDescriptor = 8;
constexpr uint16_t kAesExtraLength = 11;
constexpr int kSaltLength = 8;
constexpr int kVerifierLength = 2;
constexpr int kCodeLength = 10;
constexpr int kPbkdf2Iterations = 1000;
constexpr int kDeflateBlock = 4096;
constexpr int kFilePiece = 65536;

// WinZip AES extra field: id 0x9901, 7 bytes: version 2 (AE-2), vendor "AE", strength 1 (AES-128),
// the real method.
void WriteAesExtra(ByteWriter& out) {
    out.U16(0x9901);
    out.U16(7);
    out.U16(2);
    out.Bytes("AE");
    out.U8(1);
    out.U16(kMethodDeflate);
}

}  // namespace

// What the directory needs to know about an entry after its stream is gone. The CRC and both sizes
// grow while data is written and are final once CloseEntry has run.
struct ZipWriter::Entry {
    String name;
    uint16_t dos_time = 0;
    uint16_t dos_date = 0;
    uint32_t crc = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
    bool encrypted = false;

    // 8 for a plain entry and 8 | 1 = 9 for an encrypted one. The descriptor bit is always set,
    // because the local header goes out with zero sizes.
    uint16_t Flags() const { return encrypted ? kFlagDescriptor | kFlagEncrypted : kFlagDescriptor; }
    uint16_t Method() const { return encrypted ? kMethodAes : kMethodDeflate; }
    uint16_t ExtraLength() const { return encrypted ? kAesExtraLength : 0; }
};

// The working state of the open entry: deflate stream, cipher, counter and HMAC.
class ZipWriter::EntryStream {
  public:
    explicit EntryStream(std::string_view hmac_key) : hmac(hmac_key) {}
    // deflateEnd may only follow a deflateInit2 that succeeded, which deflating records. The key
    // stream is wiped because XORed with the ciphertext it gives back the plaintext.
    ~EntryStream() {
        if (deflating) deflateEnd(&stream);
        OPENSSL_cleanse(key_stream.data(), key_stream.size());
    }

    // Counter mode with a little-endian counter: the first block uses counter 1.
    void Crypt(uint8_t* bytes, size_t count) {
        // Position and counter outlive the call, so the size of the pieces does not matter: 20
        // bytes and then 12 use block 1, the first 4 bytes of block 2, then its other 12.
        for (size_t i = 0; i < count; ++i) {
            if (key_position == 16) {
                // Adds one with carry, lowest byte first, and stops at the first byte that does
                // not wrap: FF 00 becomes 00 01, the counter of block 256.
                for (uint8_t& b : counter)
                    if (++b != 0) break;
                if (!aes.EncryptBlock(counter.data(), key_stream.data())) key_stream.fill(0);
                key_position = 0;
            }
            bytes[i] ^= key_stream[key_position++];
        }
    }

    z_stream stream{};
    bool deflating = false;
    Aes128 aes;
    HmacSha1Context hmac;
    std::array<uint8_t, 16> counter{};
    std::array<uint8_t, 16> key_stream{};
    int key_position = 16;
};

ZipWriter::ZipWriter(TextSink* output) : output_(output) { SetEntryTime(NowLocalSeconds()); }

// Defined here because the header only declares Entry and EntryStream, and destroying them needs
// their full types.
ZipWriter::~ZipWriter() = default;

void ZipWriter::SetEntryTime(UnixSeconds local_time) {
    const DayAndTime at = SplitUnixTime(local_time);
    const PackedDate date = DayToDate(at.day);
    const int year = std::clamp(date.Year(), 1980, 2107);
    // Seven bits of years since 1980, four of month, five of day: 15 March 2024 gives 44 << 9 | 3
    // << 5 | 15 = 22639. Without the clamp an earlier year would go negative and a later one
    // overflow its field.
    dos_date_ = static_cast<uint16_t>((year - 1980) << 9 | date.Month() << 5 | date.Day());
    dos_time_ = static_cast<uint16_t>(at.time.hours << 11 | at.time.minutes << 5 | at.time.seconds / 2);
}

int ZipWriter::EntryCount() const { return static_cast<int>(entries_.size()); }

// Returns false so that callers can write return Fail(). It destroys open_, so no reference into
// the stream may be used afterwards.
bool ZipWriter::Fail() {
    failed_ = true;
    open_.reset();
    return false;
}

bool ZipWriter::Emit(std::string_view bytes) {
    if (failed_) return false;
    // bytes_written_ also serves as the offset stored for entries, so it may not pass 32 bits;
    // comparing with the room left cannot wrap.
    if (!output_ || bytes.size() > std::numeric_limits<uint32_t>::max() - bytes_written_) return Fail();
    if (!bytes.empty() && !output_->Write(bytes)) return Fail();
    bytes_written_ += static_cast<uint32_t>(bytes.size());
    return true;
}

bool ZipWriter::AddEntry(std::string_view name, std::optional<std::string_view> password) {
    if (failed_ || (open_ && !CloseEntry())) return false;
    if (name.size() > 0xFFFF || entries_.size() >= 0xFFFF) return Fail();

    Entry entry;
    entry.name = String(name);
    entry.local_header_offset = bytes_written_;
    entry.encrypted = password.has_value();
    entry.dos_time = dos_time_;
    entry.dos_date = dos_date_;

    // Key material: AES key, HMAC key, password verifier (zeros without a password).
    std::array<uint8_t, 34> keys{};
    std::array<uint8_t, kSaltLength> salt{};
    if (entry.encrypted) {
        RandomBytes(salt.data(), salt.size());
        if (PKCS5_PBKDF2_HMAC_SHA1(password->data(), static_cast<int>(password->size()), salt.data(),
                                   kSaltLength, kPbkdf2Iterations, static_cast<int>(keys.size()),
                                   keys.data()) != 1)
            return Fail();
    }
    auto stream =
        std::make_unique<EntryStream>(std::string_view(reinterpret_cast<char*>(keys.data()) + 16, 16));
    bool keyed = stream->aes.SetKey(std::string_view(reinterpret_cast<char*>(keys.data()), 16));
    // Leaves the last two bytes alone: the verifier is still to be written into the header. Done
    // before the test, so a failed SetKey leaves no keys here either.
    OPENSSL_cleanse(keys.data(), 32);
    if (!keyed) return Fail();
    // Negative window bits give raw deflate without the zlib header and trailer, as ZIP requires.
    if (deflateInit2(&stream->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return Fail();
    stream->deflating = true;

    String header;
    ByteWriter out(header);
    out.U32(kLocalHeader);
    out.U16(kVersion);
    out.U16(entry.Flags());
    out.U16(entry.Method());
    out.U16(entry.dos_time);
    out.U16(entry.dos_date);
    out.U32(0);  // CRC-32, compressed and uncompressed size follow in the descriptor
    out.U32(0);
    out.U32(0);
    out.U16(static_cast<uint16_t>(name.size()));
    out.U16(entry.ExtraLength());
    out.Bytes(name);
    if (entry.encrypted) {
        WriteAesExtra(out);
        out.Bytes(std::string_view(reinterpret_cast<char*>(salt.data()), salt.size()));
        out.Bytes(std::string_view(reinterpret_cast<char*>(keys.data()) + 32, kVerifierLength));
        // Salt, verifier and code count as compressed data but do not pass through Drain, so their
        // 20 bytes are entered beforehand: 100 deflated bytes end as a compressed size of 120.
        entry.compressed_size = kSaltLength + kVerifierLength + kCodeLength;
    }
    entries_.push_back(std::move(entry));
    open_ = std::move(stream);
    return Emit(header.View());
}

bool ZipWriter::Drain(bool finish) {
    Entry& entry = entries_.back();
    uint8_t block[kDeflateBlock];
    z_stream& stream = open_->stream;
    for (;;) {
        stream.next_out = block;
        stream.avail_out = sizeof block;
        int result = deflate(&stream, finish ? Z_FINISH : Z_NO_FLUSH);
        // Z_BUF_ERROR only says that this call could do nothing, as when the last one filled the
        // block exactly and left nothing pending.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return Fail();
        size_t produced = sizeof block - stream.avail_out;
        if (entry.encrypted) {
            // The code covers the ciphertext, so encryption has to come before the HMAC.
            open_->Crypt(block, produced);
            open_->hmac.Update(block, produced);
        }
        if (produced > std::numeric_limits<uint32_t>::max() - entry.compressed_size) return Fail();
        entry.compressed_size += static_cast<uint32_t>(produced);
        if (!Emit(std::string_view(reinterpret_cast<char*>(block), produced))) return false;
        // A full block may mean that more output is waiting, so the loop goes on. A partly filled
        // one shows that zlib has taken all the input.
        if (finish ? result == Z_STREAM_END : stream.avail_out != 0) return true;
        if (finish && result == Z_BUF_ERROR) return Fail();  // no progress before the end
    }
}

bool ZipWriter::Write(const void* bytes, int length) {
    if (failed_ || !open_ || length < 0) return false;
    Entry& entry = entries_.back();
    if (static_cast<uint32_t>(length) > std::numeric_limits<uint32_t>::max() - entry.uncompressed_size)
        return Fail();
    entry.crc = static_cast<uint32_t>(crc32(entry.crc, static_cast<const Bytef*>(bytes), length));
    entry.uncompressed_size += length;
    open_->stream.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    open_->stream.avail_in = static_cast<uInt>(length);
    return Drain(false);
}

bool ZipWriter::AddFile(const char* path) {
    if (failed_ || !open_) return false;
    FileStream file(path, FileMode::Read, kShareNone);
    if (!file.IsOpen()) return Fail();
    // At least one byte, since a read of zero bytes could not be told from the end of the file. A
    // 300-byte file gets 300 bytes, a large one 65536.
    std::vector<char> piece(static_cast<size_t>(std::clamp<int64_t>(file.Size(), 1, kFilePiece)));
    for (;;) {
        int got = file.Read(piece.data(), static_cast<int>(piece.size()));
        if (got < 0 || file.HasFailed()) return Fail();
        if (got == 0) return true;
        if (!Write(piece.data(), got)) return false;
    }
}

bool ZipWriter::CloseEntry() {
    if (failed_ || !open_) return false;
    open_->stream.next_in = nullptr;
    open_->stream.avail_in = 0;
    if (!Drain(true)) return false;
    Entry& entry = entries_.back();
    String tail;
    ByteWriter out(tail);
    if (entry.encrypted) {
        DigestBytes<20> code = open_->hmac.Final();
        out.Bytes(std::string_view(reinterpret_cast<char*>(code.data()), kCodeLength));
    }
    open_.reset();
    out.U32(kDataDescriptor);
    out.U32(entry.crc);
    out.U32(entry.compressed_size);
    out.U32(entry.uncompressed_size);
    return Emit(tail.View());
}

bool ZipWriter::Finish() {
    if (failed_ || (open_ && !CloseEntry())) return false;
    uint32_t directory_offset = bytes_written_;
    String directory;
    ByteWriter out(directory);
    for (const Entry& entry : entries_) {
        out.U32(kCentralEntry);
        out.U16(kVersion);  // made by
        out.U16(kVersion);  // needed
        out.U16(entry.Flags());
        out.U16(entry.Method());
        out.U16(entry.dos_time);
        out.U16(entry.dos_date);
        out.U32(entry.crc);
        out.U32(entry.compressed_size);
        out.U32(entry.uncompressed_size);
        out.U16(static_cast<uint16_t>(entry.name.Length()));
        out.U16(entry.ExtraLength());
        out.U16(0);  // comment
        out.U16(0);  // disk
        out.U16(0);  // internal attributes
        out.U32(0);  // external attributes
        out.U32(entry.local_header_offset);
        out.Bytes(entry.name.View());
        if (entry.encrypted) WriteAesExtra(out);
    }
    if (static_cast<uint32_t>(directory.Length()) > std::numeric_limits<uint32_t>::max() - bytes_written_)
        return Fail();
    // Must be read before the end record is appended to the same string, or the size would include
    // its 22 bytes.
    uint32_t directory_size = static_cast<uint32_t>(directory.Length());
    out.U32(kEndRecord);
    out.U16(0);
    out.U16(0);
    out.U16(static_cast<uint16_t>(entries_.size()));
    out.U16(static_cast<uint16_t>(entries_.size()));
    out.U32(directory_size);
    out.U32(directory_offset);
    out.U16(0);
    return Emit(directory.View());
}
