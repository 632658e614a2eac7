#include "net/vnc/vnc_session.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/byte_reader.h"
#include "foundation/core/memory.h"
#include "foundation/log/log.h"
#include "ui/graphics/bitmap.h"

namespace {

constexpr char kVersion[] = "RFB 003.003\n";
constexpr int kVersionSize = 12;
constexpr char kServerName[] = "Orvanto VNC server";
constexpr int32_t kEncodingRaw = 0;
constexpr int32_t kEncodingZlib = 6;
constexpr int kMemoryLevel = 7;
// Room for the update and rectangle headers beyond the rectangle's pixels.
constexpr size_t kHeaderRoom = 64;

enum ClientMessage : uint8_t {
    kSetPixelFormat = 0,
    kFixColourMap = 1,
    kSetEncodings = 2,
    kUpdateRequest = 3,
    kKeyEvent = 4,
    kPointerEvent = 5,
    kCutText = 6,
};
constexpr uint8_t kServerBell = 2;

// The largest cell of the grid, in bytes at 4 bytes a pixel: a rectangle budget never falls below
// one cell, so that every dirty cell can be sent however small the buffer settings are.
int LargestCellBytes(const VncScreen& screen) {
    if (screen.columns <= 0 || screen.rows <= 0) return 4;
    int width = (screen.width + screen.columns - 1) / screen.columns + 1;
    int height = (screen.height + screen.rows - 1) / screen.rows + 1;
    return width * height * 4;
}

// zlib's own worst-case growth of the stored blocks, with room for the sync flush.
size_t DeflateSlack(size_t raw) { return raw / 1000 + raw / 16000 * 5 + 64; }

void LogFormatMismatch(const VncPixelFormat& s, const VncPixelFormat& v) {
    Log(LogCategory::Vnc, 2, "server and client encodings don't match, must do slow translation:");
    Log(LogCategory::Vnc, 2, "  bpp: server %d, client %d", s.bits_per_pixel, v.bits_per_pixel);
    Log(LogCategory::Vnc, 2, "  depth: server %d, client %d", s.depth, v.depth);
    Log(LogCategory::Vnc, 2, "  redmax: server %d, client %d", s.red_max, v.red_max);
    Log(LogCategory::Vnc, 2, "  greenmax: server %d, client %d", s.green_max, v.green_max);
    Log(LogCategory::Vnc, 2, "  bluemax: server %d, client %d", s.blue_max, v.blue_max);
    Log(LogCategory::Vnc, 2, "  redshift: server %d, client %d", s.red_shift, v.red_shift);
    Log(LogCategory::Vnc, 2, "  greenshift: server %d, client %d", s.green_shift, v.green_shift);
    Log(LogCategory::Vnc, 2, "  blueshift: server %d, client %d", s.blue_shift, v.blue_shift);
}

}  // namespace

VncSession::VncSession(int handle, const VncScreen& screen, const VncSettings& settings, VncInput input)
    : handle_(handle),
      screen_(screen),
      settings_(settings),
      input_(std::move(input)),
      dirty_(kVncMaxCells * kVncMaxCells, kClean) {
    int bytes = screen.bitmap != nullptr ? screen.bitmap->Depth() : 4;
    std::optional<VncPixelFormat> format = ServerPixelFormat(bytes);
    if (!format) CriticalError("Orvanto is running in a color depth not supported by the VNC server");
    server_format_ = *format;
    // Until the viewer asks for another format it gets the one the server announced.
    viewer_format_ = server_format_;
    same_format_ = true;

    int threshold = settings.OutputThreshold();
    budget_ = std::max(settings.raw_image_buffer_size - threshold, LargestCellBytes(screen));
    size_t raw = static_cast<size_t>(budget_) + threshold;
    output_.resize(raw + kHeaderRoom + DeflateSlack(raw));
    received_.reserve(kVncReceiveBufferSize);
    row_.resize(static_cast<size_t>(std::max(screen.width, 1)) * 4);
    converted_.resize(row_.size());

    Invalidate(0, 0, screen.columns, screen.rows);
    (void)Queue(kVersion, kVersionSize);
}

VncSession::~VncSession() {
    if (deflate_ready_) deflateEnd(&deflate_);
}

void VncSession::Sent(size_t count) {
    sent_ = std::min(sent_ + count, queued_);
    if (sent_ == queued_) sent_ = queued_ = 0;
}

bool VncSession::HasWork() const {
    bool updating = next_rect_ < rect_count_;
    return HasOutput() || (bell_pending_ && !updating) ||
           (dirty_count_ > 0 && state_ == VncState::UpdateRequested);
}

void VncSession::Invalidate(int column, int row, int columns, int rows) {
    int grid_columns = std::min(screen_.columns, kVncMaxCells),
        grid_rows = std::min(screen_.rows, kVncMaxCells);
    int last_column = std::min(column + columns, grid_columns), last_row = std::min(row + rows, grid_rows);
    for (int r = std::max(row, 0); r < last_row; ++r)
        for (int c = std::max(column, 0); c < last_column; ++c)
            if (CellAt(c, r) == kClean) {
                CellAt(c, r) = kDirty;
                ++dirty_count_;
            }
}

// Receiving.

VncVerdict VncSession::Receive(std::string_view bytes) {
    if (received_.size() + bytes.size() > kVncReceiveBufferSize) {
        Log(LogCategory::Vnc, 1, "error: client sent more than its receive buffer holds");
        return VncVerdict::Disconnect;
    }
    received_.insert(received_.end(), bytes.begin(), bytes.end());
    size_t start = 0;
    while (start < received_.size()) {
        size_t consumed = start;
        if (HandleMessage(consumed) == VncVerdict::Disconnect) return VncVerdict::Disconnect;
        if (consumed == start) break;  // incomplete: wait for more
        start = consumed;
    }
    // A handler that claimed more than arrived would make the erase run past the buffer.
    if (start > received_.size()) {
        Log(LogCategory::Vnc, 1, "internal error: vnc buffer underrun");
        return VncVerdict::Disconnect;
    }
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(start));
    return VncVerdict::Continue;
}

// Handles the message at consumed, advancing consumed past it when it is complete.
VncVerdict VncSession::HandleMessage(size_t& consumed) {
    std::string_view data(reinterpret_cast<const char*>(received_.data()) + consumed,
                          received_.size() - consumed);
    if (skip_remaining_ > 0) {
        size_t skip = std::min<size_t>(skip_remaining_, data.size());
        skip_remaining_ -= skip;
        consumed += skip;
        return VncVerdict::Continue;
    }
    switch (state_) {
        case VncState::VersionSent:
            if (data.size() < kVersionSize) return VncVerdict::Continue;
            if (data.substr(0, 4) != "RFB ") {
                Log(LogCategory::Vnc, 1, "invalid protocol: expected client version");
                return VncVerdict::Disconnect;
            }
            consumed += kVersionSize;
            if (!QueueU32(1)) return Overrun();  // security: none
            state_ = VncState::SecuritySent;
            return VncVerdict::Continue;
        case VncState::SecuritySent: {
            consumed += 1;  // shared flag
            uint8_t format[kVncPixelFormatSize];
            WritePixelFormat(server_format_, format);
            if (!QueueU16(static_cast<uint16_t>(screen_.width)) ||
                !QueueU16(static_cast<uint16_t>(screen_.height)) || !Queue(format, sizeof format) ||
                !QueueU32(sizeof kServerName) || !Queue(kServerName, sizeof kServerName))
                return Overrun();
            state_ = VncState::Initialised;
            return VncVerdict::Continue;
        }
        case VncState::Initialised:
        case VncState::UpdateRequested:
            break;
    }
    ByteReader reader(data);
    switch (static_cast<uint8_t>(data[0])) {
        case kSetPixelFormat:
            if (data.size() < 20) return VncVerdict::Continue;
            consumed += 20;
            return SetPixelFormat(data.substr(0, 20));
        case kFixColourMap:
            Log(LogCategory::Vnc, 1, "error: color maps not supported");
            return VncVerdict::Disconnect;
        case kSetEncodings: {
            if (data.size() < 4) return VncVerdict::Continue;
            (void)reader.Skip(2);
            size_t size = 4 + 4 * size_t{reader.U16Be()};
            if (data.size() < size) return VncVerdict::Continue;
            consumed += size;
            return SetEncodings(data.substr(0, size));
        }
        case kUpdateRequest:
            if (data.size() < 10) return VncVerdict::Continue;
            consumed += 10;
            UpdateRequest(data.substr(0, 10));
            return VncVerdict::Continue;
        case kKeyEvent: {
            if (data.size() < 8) return VncVerdict::Continue;
            consumed += 8;
            (void)reader.Skip(1);
            bool pressed = reader.U8() != 0;
            (void)reader.Skip(2);
            uint32_t keysym = reader.U32Be();
            // Keys may be a password: only the direction is logged.
            Log(LogCategory::Vnc, 4, "received key event: %s", pressed ? "down" : "up");
            if (input_.key) input_.key(keysym, pressed);
            return VncVerdict::Continue;
        }
        case kPointerEvent: {
            if (data.size() < 6) return VncVerdict::Continue;
            consumed += 6;
            (void)reader.Skip(1);
            uint8_t buttons = reader.U8();
            int x = reader.U16Be(), y = reader.U16Be();
            if (input_.pointer) input_.pointer(x, y, buttons != 0);
            return VncVerdict::Continue;
        }
        case kCutText: {
            if (data.size() < 8) return VncVerdict::Continue;
            (void)reader.Skip(4);
            consumed += 8;
            // The text is skipped as it arrives, so that a long one does not fill the buffer.
            skip_remaining_ = reader.U32Be();
            return VncVerdict::Continue;
        }
        default:
            Log(LogCategory::Vnc, 1, "error: client sent an unknown message");
            return VncVerdict::Disconnect;
    }
}

VncVerdict VncSession::SetPixelFormat(std::string_view message) {
    ByteReader reader(message.substr(4));
    VncPixelFormat format = ReadPixelFormat(reader);
    switch (CheckViewerPixelFormat(format)) {
        case PixelFormatCheck::Accepted:
            break;
        case PixelFormatCheck::NotByteMultiple:
            Log(LogCategory::Vnc, 1,
                "error: can't handle depth that are not 8 bit multiples (client requested %d bpp)",
                format.bits_per_pixel);
            return VncVerdict::Disconnect;
        case PixelFormatCheck::NotTrueColour:
            Log(LogCategory::Vnc, 1, "error: server only supports true color encodings");
            return VncVerdict::Disconnect;
        case PixelFormatCheck::BigEndian:
            Log(LogCategory::Vnc, 1, "error: big endian colors not supported");
            return VncVerdict::Disconnect;
        case PixelFormatCheck::ComponentOutside:
            Log(LogCategory::Vnc, 1, "error: colour components outside the pixel (client requested %d bpp)",
                format.bits_per_pixel);
            return VncVerdict::Disconnect;
    }
    // The rectangles of an update already sent in part keep the format they were cut for.
    if (next_rect_ < rect_count_)
        pending_format_ = format;
    else
        ApplyPixelFormat(format);
    return VncVerdict::Continue;
}

void VncSession::ApplyPixelFormat(const VncPixelFormat& format) {
    pending_format_.reset();
    viewer_format_ = format;
    converter_.reset();
    same_format_ = SamePixelFormat(server_format_, format);
    if (same_format_) {
        Log(LogCategory::Vnc, 2, "optimized encoding used: server and client color depths match");
    } else {
        LogFormatMismatch(server_format_, format);
        converter_ = std::make_unique<PixelConverter>(server_format_.BytesPerPixel(), format);
    }
}

VncVerdict VncSession::SetEncodings(std::string_view message) {
    ByteReader reader(message.substr(4));
    while (reader.Has(4)) {
        int32_t encoding = static_cast<int32_t>(reader.U32Be());
        Log(LogCategory::Vnc, 3, "client encodings supported: %d", encoding);
        if (encoding != kEncodingZlib || zlib_on_) continue;
        if (deflateInit2(&deflate_, settings_.compression_level, Z_DEFLATED, settings_.window_bits,
                         kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
            Log(LogCategory::Vnc, 1, "zlib init failed");
            return VncVerdict::Disconnect;
        }
        deflate_ready_ = true;
        zlib_on_ = true;
    }
    return VncVerdict::Continue;
}

void VncSession::UpdateRequest(std::string_view message) {
    ByteReader reader(message.substr(1));
    bool incremental = reader.U8() != 0;
    int x = reader.U16Be(), y = reader.U16Be(), width = reader.U16Be(), height = reader.U16Be();
    Log(LogCategory::Vnc, 4, "received update req: incremental %d", incremental ? 1 : 0);
    if (!incremental && width > 0 && height > 0 && screen_.width > 0 && screen_.height > 0) {
        // Clipped to the screen, then widened to whole cells.
        int x2 = std::min(x + width, screen_.width) - 1, y2 = std::min(y + height, screen_.height) - 1;
        if (x <= x2 && y <= y2) {
            int first_column = static_cast<int>(int64_t{x} * screen_.columns / screen_.width);
            int first_row = static_cast<int>(int64_t{y} * screen_.rows / screen_.height);
            int last_column = static_cast<int>(int64_t{x2} * screen_.columns / screen_.width);
            int last_row = static_cast<int>(int64_t{y2} * screen_.rows / screen_.height);
            Invalidate(first_column, first_row, last_column - first_column + 1, last_row - first_row + 1);
        }
    }
    state_ = VncState::UpdateRequested;
}

// Producing.

int VncSession::RawBytes(int column, int row, int columns, int rows) const {
    int width = screen_.CellX(column + columns) - screen_.CellX(column);
    int height = screen_.CellY(row + rows) - screen_.CellY(row);
    return width * height * viewer_format_.BytesPerPixel();
}

void VncSession::CutRectangles() {
    rect_count_ = next_rect_ = 0;
    int columns = std::min(screen_.columns, kVncMaxCells), rows = std::min(screen_.rows, kVncMaxCells);
    for (int row = 0; row < rows && rect_count_ < kVncMaxRectangles; ++row) {
        for (int column = 0; column < columns && rect_count_ < kVncMaxRectangles; ++column) {
            if (CellAt(column, row) != kDirty) continue;
            int width = 1;
            while (column + width < columns && CellAt(column + width, row) == kDirty) ++width;
            int height = 1;
            while (row + height < rows) {
                bool all = true;
                for (int c = column; c < column + width && all; ++c) all = CellAt(c, row + height) == kDirty;
                if (!all) break;
                ++height;
            }
            if (RawBytes(column, row, width, height) > budget_) {
                while (height > 1 && RawBytes(column, row, width, height) > budget_) --height;
                // A single cell row above the budget is cut across as well.
                while (width > 1 && RawBytes(column, row, width, height) > budget_) --width;
            }
            for (int r = row; r < row + height; ++r)
                for (int c = column; c < column + width; ++c) CellAt(c, r) = kSending;
            rects_[rect_count_++] = {column, row, width, height};
        }
    }
}

VncVerdict VncSession::Produce() {
    int threshold = settings_.OutputThreshold();
    while (dirty_count_ > 0 && queued_ < static_cast<size_t>(threshold) &&
           state_ == VncState::UpdateRequested) {
        Log(LogCategory::Vnc, 4, "producing data");
        if (next_rect_ >= rect_count_) {
            if (pending_format_) ApplyPixelFormat(*pending_format_);
            CutRectangles();
            if (rect_count_ == 0) {
                dirty_count_ = 0;  // nothing left marked: the count had drifted
                break;
            }
            uint8_t header[2] = {0, 0};
            if (!Queue(header, 2) || !QueueU16(static_cast<uint16_t>(rect_count_))) return Overrun();
            Log(LogCategory::Vnc, 4, "  sending update: %d rectangles", rect_count_);
        }
        if (WriteRectangle(rects_[next_rect_]) == VncVerdict::Disconnect) return VncVerdict::Disconnect;
        ++next_rect_;
        if (next_rect_ >= rect_count_ && settings_.wait_update_request) state_ = VncState::Initialised;
        Log(LogCategory::Vnc, 4, "data produced");
    }
    if (bell_pending_ && next_rect_ >= rect_count_) {
        if (!Queue(&kServerBell, 1)) return Overrun();
        bell_pending_ = false;
    }
    return VncVerdict::Continue;
}

void VncSession::ReadScreenRow(int x, int y, int width, uint8_t* out) const {
    int bytes = server_format_.BytesPerPixel();
    std::memset(out, 0, static_cast<size_t>(width) * bytes);
    const Bitmap* bitmap = screen_.bitmap;
    // The buffer may hold a band or a single pixel: only what it holds is read.
    if (bitmap == nullptr || !bitmap->HasPixels() || bitmap->Depth() != bytes) return;
    if (y < bitmap->RowOrigin() || y >= bitmap->RowOrigin() + bitmap->Height()) return;
    int first = std::max(x, 0), last = std::min(x + width, bitmap->Width());
    if (first >= last) return;
    std::memcpy(out + static_cast<size_t>(first - x) * bytes,
                bitmap->Row(y) + static_cast<size_t>(first) * bytes,
                static_cast<size_t>(last - first) * bytes);
}

VncVerdict VncSession::WriteRectangle(const CellRect& rect) {
    int x = screen_.CellX(rect.column), y = screen_.CellY(rect.row);
    int width = screen_.CellX(rect.column + rect.columns) - x;
    int height = screen_.CellY(rect.row + rect.rows) - y;
    Log(LogCategory::Vnc, 4, "    rect %d: left %d,top %d,width %d,height %d", next_rect_, x, y, width,
        height);
    if (!QueueU16(static_cast<uint16_t>(x)) || !QueueU16(static_cast<uint16_t>(y)) ||
        !QueueU16(static_cast<uint16_t>(width)) || !QueueU16(static_cast<uint16_t>(height)) ||
        !QueueU32(static_cast<uint32_t>(zlib_on_ ? kEncodingZlib : kEncodingRaw)))
        return Overrun();

    size_t row_bytes = static_cast<size_t>(width) * viewer_format_.BytesPerPixel();
    size_t length_at = queued_;
    if (zlib_on_) {
        if (!QueueU32(0)) return Overrun();
        deflate_.next_out = output_.data() + queued_;
        deflate_.avail_out = static_cast<uInt>(output_.size() - queued_);
    }
    for (int row = 0; row < height; ++row) {
        ReadScreenRow(x, y + row, width, row_.data());
        const uint8_t* pixels = row_.data();
        if (!same_format_) {
            converter_->ConvertRow(row_.data(), width, converted_.data());
            pixels = converted_.data();
        }
        if (!zlib_on_) {
            if (!Queue(pixels, row_bytes)) return Overrun();
            continue;
        }
        deflate_.next_in = const_cast<uint8_t*>(pixels);
        deflate_.avail_in = static_cast<uInt>(row_bytes);
        int flush = row == height - 1 ? Z_SYNC_FLUSH : Z_NO_FLUSH;
        if (deflate(&deflate_, flush) == Z_STREAM_ERROR || deflate_.avail_in != 0 || deflate_.avail_out == 0)
            return Overrun();
    }
    if (zlib_on_) {
        size_t end = output_.size() - deflate_.avail_out;
        uint32_t length = static_cast<uint32_t>(end - length_at - 4);
        for (int i = 0; i < 4; ++i) output_[length_at + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
        queued_ = end;
    }
    for (int r = rect.row; r < rect.row + rect.rows; ++r)
        for (int c = rect.column; c < rect.column + rect.columns; ++c) CellAt(c, r) = kClean;
    dirty_count_ = std::max(dirty_count_ - rect.columns * rect.rows, 0);
    return VncVerdict::Continue;
}

bool VncSession::Queue(const void* bytes, size_t size) {
    if (size > output_.size() - queued_) return false;
    std::memcpy(output_.data() + queued_, bytes, size);
    queued_ += size;
    return true;
}

bool VncSession::QueueU16(uint16_t value) {
    uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return Queue(bytes, 2);
}

bool VncSession::QueueU32(uint32_t value) {
    uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return Queue(bytes, 4);
}

VncVerdict VncSession::Overrun() {
    Log(LogCategory::Vnc, 1, "internal error: vnc buffer overrun");
    return VncVerdict::Disconnect;
}
