#pragma once
// One VNC viewer's conversation, apart from its socket: the version and security greeting, the
// client messages, the dirty cells it still has to be sent and the rectangles that carry them. The
// bytes it queues wait in a fixed output buffer until the server hands them to the socket.
//
// A viewer can only end its own session: every malformed message, unsupported pixel format or
// buffer fault answers Disconnect for this session and leaves the program and other viewers alone.
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "net/vnc/vnc_pixel_format.h"

class Bitmap;

// What the session sees of the screen: the screen bitmap (which may hold fewer rows than the
// screen; pixels it lacks are sent black), the screen size and the cell grid.
struct VncScreen {
    const Bitmap* bitmap = nullptr;
    int width = 0;
    int height = 0;
    int columns = 0;
    int rows = 0;

    // First pixel of cell column c / row r, as the toolkit lays cells out.
    int CellX(int column) const { return static_cast<int>(int64_t{column} * width / columns); }
    int CellY(int row) const { return static_cast<int>(int64_t{row} * height / rows); }
};

// The server's settings, as read when it starts.
struct VncSettings {
    int compression_level = 5;
    int window_bits = 14;
    int network_buffer_size = 32768;
    int raw_image_buffer_size = 262144;
    bool wait_update_request = false;

    // Production pauses while this many bytes wait to be sent.
    int OutputThreshold() const { return network_buffer_size <= 32769 ? network_buffer_size / 2 : 16384; }
};

// Where the viewer's input goes.
struct VncInput {
    std::function<void(uint32_t keysym, bool pressed)> key;
    std::function<void(int x, int y, bool pressed)> pointer;
};

inline constexpr int kVncMaxCells = 80;
inline constexpr int kVncMaxRectangles = 64;
inline constexpr int kVncReceiveBufferSize = 65536;

enum class VncState : uint8_t { VersionSent = 0, SecuritySent = 1, Initialised = 2, UpdateRequested = 3 };
enum class VncVerdict : uint8_t { Continue, Disconnect };

class VncSession {
  public:
    // A new viewer: every cell dirty and the version greeting queued. The screen and the settings
    // must outlive the session.
    VncSession(int handle, const VncScreen& screen, const VncSettings& settings, VncInput input);
    ~VncSession();
    VncSession(const VncSession&) = delete;
    VncSession& operator=(const VncSession&) = delete;

    // Takes bytes from the viewer and handles every complete message.
    [[nodiscard]] VncVerdict Receive(std::string_view bytes);
    // Marks the clean cells of a cell rectangle dirty (clipped to the grid).
    void Invalidate(int column, int row, int columns, int rows);
    void RingBell() { bell_pending_ = true; }
    // Fills the output: rectangles while cells are dirty, an update was asked for and less than
    // the threshold waits; then a pending bell between updates.
    [[nodiscard]] VncVerdict Produce();

    // The bytes queued and not yet sent; Sent takes n of them off.
    std::span<const uint8_t> Unsent() const { return {output_.data() + sent_, queued_ - sent_}; }
    void Sent(size_t count);
    bool HasOutput() const { return queued_ > sent_; }
    // True while the send process has work: output, a bell, or dirty cells it may send.
    bool HasWork() const;

    VncState State() const { return state_; }
    int DirtyCount() const { return dirty_count_; }
    bool SameFormat() const { return same_format_; }
    bool ZlibOn() const { return zlib_on_; }
    const VncPixelFormat& ViewerFormat() const { return viewer_format_; }
    // The most pixel bytes one rectangle may carry: the raw image buffer less the output threshold,
    // and never less than one cell.
    int RectangleBudget() const { return budget_; }

  private:
    struct CellRect {
        int column, row, columns, rows;
    };
    enum Cell : uint8_t { kClean = 0, kDirty = 1, kSending = 2 };

    VncVerdict HandleMessage(size_t& consumed);
    VncVerdict SetPixelFormat(std::string_view message);
    void ApplyPixelFormat(const VncPixelFormat& format);
    VncVerdict SetEncodings(std::string_view message);
    void UpdateRequest(std::string_view message);
    void CutRectangles();
    int RawBytes(int column, int row, int columns, int rows) const;
    [[nodiscard]] VncVerdict WriteRectangle(const CellRect& rect);
    void ReadScreenRow(int x, int y, int width, uint8_t* out) const;
    [[nodiscard]] bool Queue(const void* bytes, size_t size);
    [[nodiscard]] bool QueueU16(uint16_t value);
    [[nodiscard]] bool QueueU32(uint32_t value);
    [[nodiscard]] VncVerdict Overrun();
    uint8_t& CellAt(int column, int row) { return dirty_[row * kVncMaxCells + column]; }

    int handle_;
    const VncScreen& screen_;
    const VncSettings& settings_;
    VncInput input_;
    VncState state_ = VncState::VersionSent;
    bool zlib_on_ = false;
    z_stream deflate_{};
    bool deflate_ready_ = false;
    bool same_format_ = false;
    VncPixelFormat server_format_;
    VncPixelFormat viewer_format_;
    std::optional<VncPixelFormat> pending_format_;
    std::unique_ptr<PixelConverter> converter_;
    bool bell_pending_ = false;
    int dirty_count_ = 0;
    std::vector<uint8_t> dirty_;
    CellRect rects_[kVncMaxRectangles] = {};
    int rect_count_ = 0;
    int next_rect_ = 0;
    std::vector<uint8_t> received_;
    std::vector<uint8_t> output_;
    size_t queued_ = 0;
    // Bytes of a cut text still to be skipped.
    uint32_t skip_remaining_ = 0;
    size_t sent_ = 0;
    int budget_ = 0;
    // One row of screen pixels and of converted pixels.
    std::vector<uint8_t> row_;
    std::vector<uint8_t> converted_;
};
