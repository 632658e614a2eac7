#pragma once
// The screen published in POSIX shared memory for a viewer process on the same machine. The
// object holds a header and two buffers of 16-bit pixels; the program draws into one while the
// header names the other as the latest complete picture, and wakes a futex waiter on the header's
// first word after every pass. The layout below is what the viewer reads.
#include <cstdint>

#include "foundation/text/string.h"
#include "ui/graphics/bitmap.h"

inline constexpr const char* kSharedDisplayName = "/orv-display.shm";

struct SharedDisplayHeader {
    uint32_t index;  // buffer with the latest complete picture; the futex word
    uint32_t width;
    uint32_t height;
    uint32_t bits_per_pixel;  // 16
    uint32_t flags;           // kSharedFlag* below, bits 20 and up the screen depth, low bits the mode
};
static_assert(sizeof(SharedDisplayHeader) == 20);

enum SharedDisplayFlags : uint32_t {
    kSharedFlagUpsideDown = 1u << 30,
    kSharedFlagPortrait = 1u << 28,
    kSharedDepthShift = 20,
};

class SharedMemoryOutput {
  public:
    // The output for a viewer of width x height pixels (in the output's orientation).
    explicit SharedMemoryOutput(String name = kSharedDisplayName) : name_(std::move(name)) {}
    SharedMemoryOutput(const SharedMemoryOutput&) = delete;
    SharedMemoryOutput& operator=(const SharedMemoryOutput&) = delete;
    ~SharedMemoryOutput() { Close(); }

    // Creates (or opens) and maps the object, writes the header, clears the cell map and makes
    // buffer 1 current. False, with the output off, when it cannot be created or mapped.
    [[nodiscard]] bool Open(int width, int height, uint32_t flags);
    void Close();
    bool IsOpen() const { return base_ != nullptr; }

    // The buffer being drawn, as a bitmap of 16-bit pixels over the shared memory.
    Bitmap& Current() { return current_bitmap_; }
    int CurrentIndex() const { return current_; }
    const SharedDisplayHeader& Header() const { return *reinterpret_cast<SharedDisplayHeader*>(base_); }
    const uint8_t* Buffer(int index) const { return base_ + page_ + index * buffer_bytes_; }

    // Marks the cells of an output pixel rectangle as changed in this pass.
    void MarkPixels(int x1, int y1, int x2, int y2);
    // Copies every cell that changed in the previous pass but not in this one from the other
    // buffer, publishes the current buffer and wakes one waiter; the other buffer becomes current.
    void EndPass();

  private:
    static constexpr int kCells = 80;
    void PointAtCurrent();
    void CopyCell(int column, int row);

    String name_;
    uint8_t* base_ = nullptr;
    size_t page_ = 0;
    size_t buffer_bytes_ = 0;
    size_t mapped_ = 0;
    int width_ = 0;
    int height_ = 0;
    int current_ = 1;
    uint8_t cells_[kCells][kCells] = {};
    Bitmap current_bitmap_;
};
