#include "ui/screen/memory_display.h"

#include <algorithm>
#include <cstring>

MemoryDisplay::MemoryDisplay(int width, int height, int depth)
    : width_(width), height_(height), depth_(depth) {}

std::optional<int> MemoryDisplay::Open(int) {
    open_ = true;
    return depth_;
}

bool MemoryDisplay::SetMode(int width, int height, int bits_per_pixel, int) {
    if (!open_ || width <= 0 || height <= 0 || bits_per_pixel != depth_ * 8) return false;
    width_ = width;
    height_ = height;
    shown_.SetSize(width, height, depth_);
    return true;
}

void MemoryDisplay::Flush(const Bitmap& screen, int x1, int y1, int x2, int y2) {
    if (!open_ || screen.Depth() != shown_.Depth()) return;
    x1 = std::max(x1, 0);
    x2 = std::min({x2, width_ - 1, screen.Width() - 1});
    y1 = std::max({y1, 0, screen.RowOrigin()});
    y2 = std::min({y2, height_ - 1, screen.RowOrigin() + screen.Height() - 1});
    if (x1 > x2 || y1 > y2) return;
    size_t bytes = static_cast<size_t>(x2 - x1 + 1) * depth_;
    for (int y = y1; y <= y2; ++y)
        std::memcpy(shown_.Row(y) + static_cast<size_t>(x1) * depth_,
                    screen.Row(y) + static_cast<size_t>(x1) * depth_, bytes);
    ++flush_count_;
    flushed_pixels_ += static_cast<long>(x2 - x1 + 1) * (y2 - y1 + 1);
}

void MemoryDisplay::Close() {
    open_ = false;
    shown_.SetSize(0, 0, depth_);
}
