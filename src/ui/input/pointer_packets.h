#pragma once
// Decoding of pointer devices: the serial touch-screen and PS/2 packet formats, the UDP pointer
// datagram and Linux input events. These are pure: bytes in, raw points out; the device process
// maps them to the screen and reports them.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Pointer types of the setting "POINTER".
enum PointerType : int {
    kPointerNone = 0,
    kPointerPs2 = 1,
    kPointerInputEvents = 32,
};
// The type of a name (any case); 0 when unknown.
int PointerTypeOf(std::string_view name);
// Bytes of a record for the types read in whole records (4, 5, 20); 0 for byte streams.
int PointerRecordLength(int type);

// A decoded packet: a point in units of the full scale, or a relative move (PS/2).
struct RawPointer {
    bool pressed = false;
    bool relative = false;
    int x = 0;  // raw x, or dx
    int y = 0;  // raw y, or dy
    int full_scale = 0;
};

// Collects the bytes of one device type into packets.
class PointerPacketDecoder {
  public:
    explicit PointerPacketDecoder(int type) : type_(type) {}
    // Feeds one byte; a complete valid packet gives its point.
    std::optional<RawPointer> Feed(uint8_t byte);
    bool Collecting() const { return !bytes_.empty(); }
    int Type() const { return type_; }

  private:
    std::optional<RawPointer> Decode() const;
    int Length() const;
    bool Starts(uint8_t b0) const;
    int type_;
    std::vector<uint8_t> bytes_;
};

// The screen mapping of an absolute point: x = D x (raw x x 65536 / F) / 65536 + (D - W) / 2, and
// the same for y with E and H.
struct PointerMapping {
    int display_width;   // D
    int display_height;  // E
    int screen_width;    // W (exchanged with H on a turned screen)
    int screen_height;   // H
};
void MapRawPointer(const RawPointer& raw, const PointerMapping& map, int& x, int& y);
// The PS/2 acceleration: a step of 6 or more is multiplied by 14 / 8.
int AcceleratePs2(int step);

// The UDP pointer datagram, 20 bytes in host order.
struct PointerDatagram {
    static constexpr uint32_t kMagic = 0xDEADBEEF;
    static constexpr int kSize = 20;
    int32_t x;
    int32_t y;
    uint16_t options;  // bit 0: calibrate
    uint32_t flags;
};
std::optional<PointerDatagram> ParsePointerDatagram(std::span<const uint8_t> bytes);
enum PointerDatagramFlag : uint32_t {
    kDatagramMoved = 0x0001,
    kDatagramAbsolute = 0x8000,
    kDatagramPressMask = 0x0002 | 0x0008 | 0x0020,
    kDatagramReleaseMask = 0x0004 | 0x0010 | 0x0040,
};
// Applies a datagram to the present position (x, y, buttons) on a screen of width x height.
void ApplyPointerDatagram(const PointerDatagram& d, int width, int height, int& x, int& y, int& buttons);

// The state of one input-event device between synchronisation events.
struct InputEventState {
    int pending_button = -1;  // -1: none
    int dx = 0, dy = 0;
    bool moved = false;
    bool has_x = false, has_y = false;
    int abs_x = 0, abs_y = 0;
    bool touch_mode_on = false, touch_mode_off = false;
    // Filter histories of a press.
    int history_x[7] = {}, history_y[7] = {};
    int samples = 0;
    bool reported = false;
    int last_x = 0, last_y = 0;
};
