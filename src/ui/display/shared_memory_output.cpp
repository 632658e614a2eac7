#include "ui/display/shared_memory_output.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/log/log.h"

namespace {

void WakeOneWaiter(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0); }

}  // namespace

bool SharedMemoryOutput::Open(int width, int height, uint32_t flags) {
    Close();
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t bytes = static_cast<size_t>(width) * height * 2;
    buffer_bytes_ = (bytes + page_ - 1) / page_ * page_;
    mapped_ = page_ + 2 * buffer_bytes_;
    int fd = shm_open(name_.CStr(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int result = -1;
    if (fd >= 0) {
        do result = ftruncate(fd, static_cast<off_t>(mapped_));
        while (result < 0 && errno == EINTR);
    }
    if (fd < 0 || result < 0) {
        std::fprintf(stderr, "could not open shared memory\n");
        Log(LogCategory::Flow, 1, "could not open shared memory");
        if (fd >= 0) close(fd);
        return false;
    }
    void* memory = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    while (close(fd) < 0 && errno == EINTR) {
    }
    if (memory == MAP_FAILED) {
        std::fprintf(stderr, "could not map shared memory\n");
        Log(LogCategory::Flow, 1, "could not map shared memory");
        return false;
    }
    base_ = static_cast<uint8_t*>(memory);
    width_ = width;
    height_ = height;
    auto* header = reinterpret_cast<SharedDisplayHeader*>(base_);
    header->index = 0;
    header->width = static_cast<uint32_t>(width);
    header->height = static_cast<uint32_t>(height);
    header->bits_per_pixel = 16;
    header->flags = flags;
    std::memset(cells_, 0, sizeof(cells_));
    current_ = 1;
    PointAtCurrent();
    WakeOneWaiter(&header->index);
    return true;
}

void SharedMemoryOutput::Close() {
    current_bitmap_ = Bitmap();
    if (base_ != nullptr) munmap(base_, mapped_);
    base_ = nullptr;
}

void SharedMemoryOutput::PointAtCurrent() {
    current_bitmap_.SetSize(width_, height_, 2, base_ + page_ + current_ * buffer_bytes_, false);
}

void SharedMemoryOutput::MarkPixels(int x1, int y1, int x2, int y2) {
    if (base_ == nullptr) return;
    int c1 = std::max(0, static_cast<int>(int64_t{x1} * kCells / width_));
    int c2 = std::min(kCells - 1, static_cast<int>(int64_t{x2} * kCells / width_));
    int r1 = std::max(0, static_cast<int>(int64_t{y1} * kCells / height_));
    int r2 = std::min(kCells - 1, static_cast<int>(int64_t{y2} * kCells / height_));
    uint8_t other_bit = static_cast<uint8_t>(1 << (1 - current_));
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) cells_[r][c] = other_bit;
}

void SharedMemoryOutput::CopyCell(int column, int row) {
    int x1 = static_cast<int>(int64_t{column} * width_ / kCells);
    int x2 = static_cast<int>(int64_t{column + 1} * width_ / kCells);
    int y1 = static_cast<int>(int64_t{row} * height_ / kCells);
    int y2 = static_cast<int>(int64_t{row + 1} * height_ / kCells);
    const uint8_t* from = Buffer(1 - current_);
    uint8_t* to = base_ + page_ + current_ * buffer_bytes_;
    size_t stride = static_cast<size_t>(width_) * 2;
    for (int y = y1; y < y2; ++y)
        std::memcpy(to + y * stride + x1 * 2, from + y * stride + x1 * 2, static_cast<size_t>(x2 - x1) * 2);
}

void SharedMemoryOutput::EndPass() {
    if (base_ == nullptr) return;
    // A cell that carries the current buffer's bit changed in the previous pass only: this buffer
    // still holds the picture from before it.
    uint8_t current_bit = static_cast<uint8_t>(1 << current_);
    for (int r = 0; r < kCells; ++r)
        for (int c = 0; c < kCells; ++c)
            if (cells_[r][c] & current_bit) {
                CopyCell(c, r);
                cells_[r][c] = 0;
            }
    auto* header = reinterpret_cast<SharedDisplayHeader*>(base_);
    __atomic_store_n(&header->index, static_cast<uint32_t>(current_), __ATOMIC_RELEASE);
    WakeOneWaiter(&header->index);
    current_ = 1 - current_;
    PointAtCurrent();
}
