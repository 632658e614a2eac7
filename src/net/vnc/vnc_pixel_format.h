#pragma once
// The pixel formats a VNC viewer and the server agree on: the 16-byte wire layout, the server's
// own format for each screen depth, the check of what a viewer may ask for, and the table that
// turns screen pixels into a viewer's pixels when the two differ.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class ByteReader;

// One pixel format, maxima in host order. On the wire: bits per pixel, depth, big-endian flag,
// true-colour flag, the three maxima (u16 big-endian), the three shifts and three zero bytes.
struct VncPixelFormat {
    uint8_t bits_per_pixel = 0;
    uint8_t depth = 0;
    uint8_t big_endian = 0;
    uint8_t true_colour = 0;
    uint16_t red_max = 0;
    uint16_t green_max = 0;
    uint16_t blue_max = 0;
    uint8_t red_shift = 0;
    uint8_t green_shift = 0;
    uint8_t blue_shift = 0;

    int BytesPerPixel() const { return bits_per_pixel / 8; }
};
inline constexpr int kVncPixelFormatSize = 16;

// The server's format for a screen of 1 to 4 bytes per pixel; nullopt for any other depth.
std::optional<VncPixelFormat> ServerPixelFormat(int screen_bytes_per_pixel);
// The 16 wire bytes of a format.
void WritePixelFormat(const VncPixelFormat& format, uint8_t out[kVncPixelFormatSize]);
// Reads the 16 wire bytes (the reader fails when fewer remain).
VncPixelFormat ReadPixelFormat(ByteReader& reader);

// Why a viewer's format cannot be served; Accepted when it can. A served format has 8, 16, 24 or
// 32 bits per pixel, true colour, little-endian order above 8 bits, and every component with a
// maximum above 0 whose bits (from that maximum) and shift lie inside the pixel.
enum class PixelFormatCheck { Accepted, NotByteMultiple, NotTrueColour, BigEndian, ComponentOutside };
[[nodiscard]] PixelFormatCheck CheckViewerPixelFormat(const VncPixelFormat& format);

// True when pixels of the screen's format can be copied to the viewer as they are: every field
// equal, the depths compared in whole bytes.
bool SamePixelFormat(const VncPixelFormat& server, const VncPixelFormat& viewer);

// A screen pixel as a viewer pixel, through a table built once: 256 entries from the palette for a
// 1-byte screen, else 65536 entries indexed by the 5-6-5 colour (the 16-bit pixel of a 2-byte
// screen, the reduction of the blue, green and red bytes of a 3- or 4-byte screen).
class PixelConverter {
  public:
    PixelConverter(int screen_bytes_per_pixel, const VncPixelFormat& viewer);
    // Converts count screen pixels into viewer pixels (little-endian, the viewer's bytes per pixel).
    void ConvertRow(const uint8_t* screen, int count, uint8_t* out) const;
    // The viewer pixel value for 8-bit components, as the table holds it.
    static uint32_t Scale(const VncPixelFormat& viewer, int red, int green, int blue);

  private:
    int screen_bytes_;
    int viewer_bytes_;
    std::vector<uint32_t> table_;
};
