#pragma once
// The one drawing surface of the toolkit: the screen buffer, every off-screen picture, glyph and
// skin element. Pixels are stored at 1, 2, 3 or 4 bytes, but every drawing call takes its colour as
// a palette index (palette.h), so the same code draws the same picture at every depth:
//   1: the palette index; 2: RGB565 little-endian; 3: bytes blue, green, red;
//   4: little-endian 0x00RRGGBB.
// Rows are stored top to bottom without padding. Drawing never fails: what lies outside the clip
// rectangle is dropped, and operations between bitmaps whose depths must match draw nothing when
// they differ. Reading outside the bitmap gives the documented defaults.
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/text/string.h"
#include "ui/graphics/palette.h"

// An inclusive pixel rectangle. The empty clip is (1, 1, 0, 0).
struct PixelRect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    bool operator==(const PixelRect&) const = default;
    bool IsEmpty() const { return x1 > x2 || y1 > y2; }
};

// Combining modes of Bitmap::Blit; the numbers come from API clients.
enum class BlitMode : int {
    Copy = 0,
    And = 1,
    Blend = 2,        // depth 1: additive blend through the blend table; other depths: bitwise OR
    AddSaturate = 3,  // per channel, saturating
    KeyColour = 4,    // copy except pixels of the transparent key colour
};

// Flags of Bitmap::ConvertDepth.
enum ConvertFlags : int {
    kConvertPlain = 0,
    kConvertDiffuse = 1,     // Floyd-Steinberg error diffusion
    kConvertBlackWhite = 2,  // two colours, with error diffusion
};

// Bevel types.
enum BevelType : int { kBevelRaised = 0, kBevelSunken = 1 };

class Bitmap {
  public:
    // An empty bitmap (0 x 0, no pixels, screen depth).
    Bitmap();
    // A width x height bitmap; depth 0 is the screen depth, others are clamped to 1..4. With a
    // buffer the bitmap adopts it without owning it, otherwise it allocates its own. Cleared to 0.
    Bitmap(int width, int height, int depth = 0, uint8_t* buffer = nullptr);
    // Copies own their pixels.
    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    ~Bitmap();

    // Frees an owned buffer and makes the bitmap that size: with a buffer adopts it (owned when
    // owns is set) and leaves its bytes alone, otherwise allocates and clears to 0. The clip becomes
    // the whole bitmap; the row origin stays.
    void SetSize(int width, int height, int depth = 0, uint8_t* buffer = nullptr, bool owns = false);
    // Adopts a buffer of the present size (not owned), or with null allocates its own; nothing when
    // the buffer is already this bitmap's.
    void SetBuffer(uint8_t* buffer);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Depth() const { return depth_; }
    bool OwnsPixels() const { return owns_; }
    bool HasPixels() const { return pixels_ != nullptr; }
    int RowOrigin() const { return row_origin_; }
    // Bytes of one row.
    size_t RowBytes() const { return static_cast<size_t>(width_) * depth_; }
    // The stored pixels, first stored row first.
    uint8_t* Pixels() { return pixels_; }
    const uint8_t* Pixels() const { return pixels_; }
    // The first byte of logical row y (row origin applied); the caller keeps y within the rows.
    uint8_t* Row(int y) { return pixels_ + static_cast<size_t>(y - row_origin_) * RowBytes(); }
    const uint8_t* Row(int y) const { return pixels_ + static_cast<size_t>(y - row_origin_) * RowBytes(); }
    // True when logical point (x, y) lies in the stored pixels.
    bool Contains(int x, int y) const {
        return x >= 0 && x < width_ && y >= row_origin_ && y < row_origin_ + height_;
    }

    // Pixels.
    // Palette colour (low 8 bits) at (x, y) when inside the clip.
    void Plot(int x, int y, int colour);
    // A true colour at (x, y) when inside the clip; depth 1 stores its cube index.
    void PlotRGB(int x, int y, int red, int green, int blue);
    void PlotRGB(int x, int y, Rgb colour) { PlotRGB(x, y, colour.red, colour.green, colour.blue); }
    // The colour of a stored pixel, (0, 0, 0) outside; the clip is not consulted.
    Rgb GetRGB(int x, int y) const;
    // The pixel as a palette index (0 outside).
    int Pixel(int x, int y) const;
    // The pixel as 0x00RRGGBB, or the fallback outside.
    uint32_t Pixel32(int x, int y, uint32_t fallback) const;
    // The pixel as RGB565 (0 outside).
    uint16_t Pixel16(int x, int y) const;

    // Clip.
    PixelRect Clip() const { return clip_; }
    void ResetClip() { clip_ = {0, row_origin_, width_ - 1, row_origin_ + height_ - 1}; }
    // Orders each pair of corners, then clamps them to the clip. False when nothing is visible.
    [[nodiscard]] bool ClipRect(int& x1, int& y1, int& x2, int& y2) const;
    // True when the point lies outside the clip.
    bool IsClipped(int x, int y) const {
        return x < clip_.x1 || x > clip_.x2 || y < clip_.y1 || y > clip_.y2;
    }
    // Saves the clip on the program-wide stack of 20 and narrows it to its intersection with the
    // rectangle (the empty clip when they do not meet). A 21st push stops the program with
    // "clip stack overflow"; pops must pair with pushes on the same bitmap.
    void ClipPush(int x1, int y1, int x2, int y2);
    // Restores the clip saved last; stops the program with "clip stack underflow" when none is.
    void ClipPop();
    // Sets the clip to the rectangle's part inside the stored pixels (the empty clip when none),
    // leaving the stack alone: for callers that keep their own saved clips.
    void SetClip(const PixelRect& rect);
    // Makes logical row origin address the first stored row and shifts the clip by the change, so a
    // band of a larger picture is drawn with that picture's row numbers.
    void SetRowOrigin(int origin);

    // Whole-bitmap operations.
    // Fills the bitmap: depth 1 ignores the clip, other depths honour it.
    void Clear(int colour);
    // Converts the pixels in place to depth 1-4 (flags from ConvertFlags).
    void ConvertDepth(int depth, int flags = kConvertPlain);
    // Keeps only the visible part of the rectangle; nothing when it is not visible.
    void Crop(int x1, int y1, int x2, int y2);
    // Fast 3-to-2-byte conversion by truncation.
    void Convert24To16();

    // Files.
    // The whole bitmap (or its clip rectangle) as a 24-bit bottom-up BMP file.
    String WriteBmp(bool clip_only) const;
    size_t BmpFileSize(bool clip_only) const;
    // Writes that file; false when it could not be created or written.
    [[nodiscard]] bool SaveBmp(const char* path, bool clip_only) const;

    // Rectangles and lines (inclusive corners in any order; all clipped).
    void FillRect(int x1, int y1, int x2, int y2, int colour);
    void LineH(int x_left, int x_right, int y, int colour) { FillRect(x_left, y, x_right, y, colour); }
    void LineV(int x, int y_top, int y_bottom, int colour) { FillRect(x, y_top, x, y_bottom, colour); }
    void Rect(int x1, int y1, int x2, int y2, int colour);
    void Line(int x1, int y1, int x2, int y2, int colour);
    // Shades by a percentage -100..100 (0 changes nothing; positive brightens).
    void FillRectShade(int x1, int y1, int x2, int y2, int percentage);
    void RectShade(int x1, int y1, int x2, int y2, int percentage);
    // Averages every pixel with 0x00RRGGBB; depth 1 darkens through shade level 4 instead.
    void BlendRect(int x1, int y1, int x2, int y2, uint32_t rgb);
    // Fills with an 8 x 8 one-bit pattern (one byte a row, bit 7 leftmost, from absolute
    // coordinates): set bits paint colour1, clear bits colour2; a negative colour leaves them.
    void PatternRect(int x1, int y1, int x2, int y2, const uint8_t pattern[8], int colour1, int colour2);
    // The dotted focus frame, black on white; nothing while the on-screen keyboard is up or on the
    // 320 x 240 mode.
    void FocusRect(int x1, int y1, int x2, int y2);
    // Fills with a stored colour value (CubeColorIndex; 86 for a negative value).
    void FillRectColorValue(int x1, int y1, int x2, int y2, int value);
    // Fills with the desktop background colour; seeds the random generator with seed.
    void FillBackgroundPatch(int x1, int y1, int x2, int y2, int seed);

    // Curves.
    void Ellipse(int xc, int yc, int xr, int yr, int colour);
    void FillEllipse(int xc, int yc, int xr, int yr, int colour);
    void FillEllipseShade(int xc, int yc, int xr, int yr, int percentage);
    void FillRoundRect(int x1, int y1, int x2, int y2, int radius, int colour);
    // An arrow glyph centred in the rectangle: up (126) when y1 <= y2, down (127) otherwise; the
    // flat forms 128 and 129 when it is lower than two cells. The colour is not used.
    void FillTriangle(int x1, int y1, int x2, int y2, int colour);

    // Frames.
    // A 3-D frame of the given depth, sunken for kBevelSunken, raised otherwise. Unless
    // keep_background is set the rectangle is first filled with the background (seeded by the
    // seed point). With a skin the whole rectangle is shaded instead.
    void Bevel(int x1, int y1, int x2, int y2, int type, int depth, bool keep_background, int seed_x,
               int seed_y);
    // Four nested one-pixel frames in greys, then the inside filled unless fill is -1.
    void Panel(int x1, int y1, int x2, int y2, int fill, bool reversed);

    // Copies between bitmaps (this is the destination).
    // Copies or combines a source rectangle at (dest_x, dest_y); same depth required.
    void Blit(int dest_x, int dest_y, const Bitmap& source, int src_x, int src_y, int width, int height,
              BlitMode mode = BlitMode::Copy);
    // Copies the source rectangle turned by 90, 180 or 270 degrees; other angles are a plain Blit.
    void RotatedBlit(int dest_x, int dest_y, const Bitmap& source, int src_x, int src_y, int width,
                     int height, int angle);
    // Stretches a source rectangle to the destination size, nearest pixel or bilinear; depths may
    // differ (equal sizes are a plain Blit).
    void StretchBlit(int dest_x, int dest_y, int dest_width, int dest_height, const Bitmap& source, int src_x,
                     int src_y, int src_width, int src_height, bool filtered);
    // Draws the whole source reduced by mult / div in each axis, by area average; a ratio of 1 or
    // more is a filtered stretch. A factor below 1 draws nothing.
    void BlitScaleDown(int dest_x, int dest_y, const Bitmap& source, int mult_x, int div_x, int mult_y,
                       int div_y);
    // Replaces the bitmap by one scale times smaller (block averages) or larger (repeated pixels),
    // at the screen depth. A scale below 1 does nothing.
    void ScaleDown(int scale);
    // ScaleDown that leaves key-colour pixels out; a block that is at least half key colour stays it.
    void ScaleDownMask(int scale);
    void ScaleUp(int scale);

    // 8-bit masks: 0 paints fully, 255 leaves the destination, values between blend.
    // Paints a palette colour through the mask placed at (x, y).
    void DrawMask(int x, int y, const Bitmap& mask, int colour);
    // Shades the destination under the mask by a percentage.
    void DrawMaskShade(int x, int y, const Bitmap& mask, int percentage);
    // DrawMask for colours 0-255; a negative colour shades by colour + 256 percent.
    void DrawMaskColour(int x, int y, const Bitmap& mask, int colour);
    // Text in TrueType font slot 0-7 (ui/fonts/text_drawing.h states the contract; defined there).
    void OutText(int x, int y, int slot, int colour, int align, std::string_view text);
    void DrawText(int x, int y, int slot, int align, int colour, std::string_view text);
    void OutTextShade(int x, int y, int slot, int align, std::string_view text, int percentage);
    void OutTextShadow(int x, int y, int slot, int align, int colour, std::string_view text);
    // Copies source pixels through a mask of the source's size; same depth required.
    void BlitMasked(int dest_x, int dest_y, const Bitmap& source, const Bitmap& mask, int src_x, int src_y,
                    int width, int height);
    // Two 3-byte renderings of one picture, over black and over white, become its colours (in
    // on_black) and its 8-bit transparency mask (in on_white). Nothing unless both match.
    static void SplitAlpha(Bitmap& on_black, Bitmap& on_white);

  private:
    void Allocate(int width, int height, int depth);
    void FreePixels();
    void WritePixel(uint8_t* at, int colour);  // palette colour at a byte address
    void ReadRgb(const uint8_t* at, Rgb& colour) const;
    void Resize(size_t bytes);

    int row_origin_ = 0;
    uint8_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int depth_ = 1;
    bool owns_ = false;
    PixelRect clip_{1, 1, 0, 0};
};

// Pairs a clip push with its pop on one bitmap.
class ClipScope {
  public:
    ClipScope(Bitmap& bitmap, int x1, int y1, int x2, int y2) : bitmap_(bitmap) {
        bitmap_.ClipPush(x1, y1, x2, y2);
    }
    ~ClipScope() { bitmap_.ClipPop(); }
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

  private:
    Bitmap& bitmap_;
};
