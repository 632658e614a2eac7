#include "ui/graphics/bitmap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "foundation/core/memory.h"

namespace {

constexpr int kClipStackSize = 20;
std::array<PixelRect, kClipStackSize> clip_stack;
int clip_depth = 0;

int NormaliseDepth(int depth) { return depth == 0 ? ScreenDepth() : std::clamp(depth, 1, 4); }

size_t BufferBytes(int width, int height, int depth) {
    return static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * depth;
}

}  // namespace

Bitmap::Bitmap() : depth_(ScreenDepth()) {}

Bitmap::Bitmap(int width, int height, int depth, uint8_t* buffer) {
    depth_ = NormaliseDepth(depth);
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    if (buffer) {
        pixels_ = buffer;
        owns_ = false;
    } else {
        Allocate(width_, height_, depth_);
    }
    ResetClip();
    Clear(0);
}

Bitmap::Bitmap(const Bitmap& other)
    : row_origin_(other.row_origin_),
      width_(other.width_),
      height_(other.height_),
      depth_(other.depth_),
      clip_(other.clip_) {
    if (other.pixels_) {
        Allocate(width_, height_, depth_);
        std::memcpy(pixels_, other.pixels_, BufferBytes(width_, height_, depth_));
    }
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    if (this != &other) *this = Bitmap(other);
    return *this;
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : row_origin_(other.row_origin_),
      pixels_(std::exchange(other.pixels_, nullptr)),
      width_(other.width_),
      height_(other.height_),
      depth_(other.depth_),
      owns_(std::exchange(other.owns_, false)),
      clip_(other.clip_) {
    other.width_ = other.height_ = 0;
    other.clip_ = {1, 1, 0, 0};
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        FreePixels();
        row_origin_ = other.row_origin_;
        pixels_ = std::exchange(other.pixels_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        depth_ = other.depth_;
        owns_ = std::exchange(other.owns_, false);
        clip_ = std::exchange(other.clip_, PixelRect{1, 1, 0, 0});
    }
    return *this;
}

Bitmap::~Bitmap() { FreePixels(); }

void Bitmap::Allocate(int width, int height, int depth) {
    // One spare byte behind the last pixel lets the 32-bit stores of the 3-byte paths run to the end.
    pixels_ = static_cast<uint8_t*>(XMalloc(BufferBytes(width, height, depth) + 1));
    owns_ = true;
}

void Bitmap::FreePixels() {
    if (owns_) XFreePtr(pixels_);
    pixels_ = nullptr;
    owns_ = false;
}

void Bitmap::Resize(size_t bytes) {
    if (owns_) {
        pixels_ = static_cast<uint8_t*>(XRealloc(pixels_, bytes + 1));
        return;
    }
    // A buffer that belongs to someone else cannot be resized: the converted pixels move into our own.
    auto* own = static_cast<uint8_t*>(XMalloc(bytes + 1));
    if (pixels_) std::memcpy(own, pixels_, std::min(bytes, BufferBytes(width_, height_, depth_)));
    pixels_ = own;
    owns_ = true;
}

void Bitmap::SetSize(int width, int height, int depth, uint8_t* buffer, bool owns) {
    FreePixels();
    depth_ = NormaliseDepth(depth);
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    if (buffer) {
        pixels_ = buffer;
        owns_ = owns;
        ResetClip();
    } else {
        Allocate(width_, height_, depth_);
        ResetClip();
        std::memset(pixels_, 0, BufferBytes(width_, height_, depth_));
    }
}

void Bitmap::SetBuffer(uint8_t* buffer) {
    if (buffer && buffer == pixels_) return;
    FreePixels();
    if (buffer) {
        pixels_ = buffer;
        owns_ = false;
    } else {
        Allocate(width_, height_, depth_);
    }
}

void Bitmap::SetRowOrigin(int origin) {
    // The allocation keeps its own address; Row() applies the origin, so freeing stays correct.
    int change = origin - row_origin_;
    row_origin_ = origin;
    if (clip_.x1 <= clip_.x2) {
        clip_.y1 += change;
        clip_.y2 += change;
    }
}

void Bitmap::WritePixel(uint8_t* at, int colour) {
    switch (depth_) {
        case 1:
            *at = static_cast<uint8_t>(colour);
            break;
        case 2: {
            uint16_t v = Palette16(colour);
            at[0] = static_cast<uint8_t>(v);
            at[1] = static_cast<uint8_t>(v >> 8);
            break;
        }
        case 3: {
            Rgb c = PaletteRgb(colour);
            at[0] = c.blue;
            at[1] = c.green;
            at[2] = c.red;
            break;
        }
        default: {
            Rgb c = PaletteRgb(colour);
            at[0] = c.blue;
            at[1] = c.green;
            at[2] = c.red;
            at[3] = 0;
            break;
        }
    }
}

void Bitmap::ReadRgb(const uint8_t* at, Rgb& c) const {
    switch (depth_) {
        case 1:
            c = PaletteRgb(*at);
            break;
        case 2: {
            unsigned p = at[0] | at[1] << 8;
            c.red = static_cast<uint8_t>((p >> 8 & 0xF8) | (p >> 13));
            c.green = static_cast<uint8_t>((p >> 3 & 0xFC) | (p >> 9 & 3));
            c.blue = static_cast<uint8_t>((p << 3 & 0xF8) | (p >> 2 & 7));
            break;
        }
        default:
            c.blue = at[0];
            c.green = at[1];
            c.red = at[2];
            break;
    }
}

void Bitmap::Plot(int x, int y, int colour) {
    if (IsClipped(x, y) || !Contains(x, y)) return;
    WritePixel(Row(y) + static_cast<size_t>(x) * depth_, colour);
}

void Bitmap::PlotRGB(int x, int y, int red, int green, int blue) {
    if (IsClipped(x, y) || !Contains(x, y)) return;
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    uint8_t* at = Row(y) + static_cast<size_t>(x) * depth_;
    switch (depth_) {
        case 1:
            *at = static_cast<uint8_t>(QuantiseToCube(red, green, blue));
            break;
        case 2: {
            int r5 = (red + 5 - red / 32) / 8, g6 = (green + 2 - green / 64) / 4,
                b5 = (blue + 5 - blue / 32) / 8;
            unsigned v = (r5 << 11) | (g6 << 5 & 0x07E0) | (b5 & 0x1F);
            at[0] = static_cast<uint8_t>(v);
            at[1] = static_cast<uint8_t>(v >> 8);
            break;
        }
        case 3:
            at[0] = static_cast<uint8_t>(blue);
            at[1] = static_cast<uint8_t>(green);
            at[2] = static_cast<uint8_t>(red);
            break;
        default:
            at[0] = static_cast<uint8_t>(blue);
            at[1] = static_cast<uint8_t>(green);
            at[2] = static_cast<uint8_t>(red);
            at[3] = 0;
            break;
    }
}

Rgb Bitmap::GetRGB(int x, int y) const {
    Rgb c;
    if (pixels_ && Contains(x, y)) ReadRgb(Row(y) + static_cast<size_t>(x) * depth_, c);
    return c;
}

int Bitmap::Pixel(int x, int y) const {
    if (!pixels_ || !Contains(x, y)) return 0;
    if (depth_ == 1) return *(Row(y) + x);
    Rgb c = GetRGB(x, y);
    return QuantiseToCube(c.red, c.green, c.blue);
}

uint32_t Bitmap::Pixel32(int x, int y, uint32_t fallback) const {
    if (!pixels_ || !Contains(x, y)) return fallback;
    if (depth_ == 1) return Palette32(*(Row(y) + x));
    Rgb c = GetRGB(x, y);
    return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

uint16_t Bitmap::Pixel16(int x, int y) const {
    if (!pixels_ || !Contains(x, y)) return 0;
    if (depth_ == 1) return Palette16(*(Row(y) + x));
    Rgb c = GetRGB(x, y);
    return static_cast<uint16_t>((c.red << 8 & 0xF800) | (c.green << 3 & 0x07E0) | (c.blue >> 3));
}

bool Bitmap::ClipRect(int& x1, int& y1, int& x2, int& y2) const {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 > clip_.x2 || x2 < clip_.x1 || y1 > clip_.y2 || y2 < clip_.y1) return false;
    x1 = std::max(x1, clip_.x1);
    y1 = std::max(y1, clip_.y1);
    x2 = std::min(x2, clip_.x2);
    y2 = std::min(y2, clip_.y2);
    return true;
}

void Bitmap::ClipPush(int x1, int y1, int x2, int y2) {
    if (clip_depth >= kClipStackSize) CriticalError("clip stack overflow");
    clip_stack[clip_depth++] = clip_;
    if (ClipRect(x1, y1, x2, y2))
        clip_ = {x1, y1, x2, y2};
    else
        clip_ = {1, 1, 0, 0};
}

void Bitmap::ClipPop() {
    if (clip_depth <= 0) CriticalError("clip stack underflow");
    clip_ = clip_stack[--clip_depth];
}

void Bitmap::SetClip(const PixelRect& rect) {
    const PixelRect whole{0, row_origin_, width_ - 1, row_origin_ + height_ - 1};
    PixelRect clip{std::max(rect.x1, whole.x1), std::max(rect.y1, whole.y1), std::min(rect.x2, whole.x2),
                   std::min(rect.y2, whole.y2)};
    clip_ = clip.IsEmpty() ? PixelRect{1, 1, 0, 0} : clip;
}

void Bitmap::Clear(int colour) {
    if (!pixels_) return;
    if (depth_ == 1) {
        std::memset(pixels_, colour & 0xFF, BufferBytes(width_, height_, 1));
        return;
    }
    FillRect(0, row_origin_, width_ - 1, row_origin_ + height_ - 1, colour);
}
