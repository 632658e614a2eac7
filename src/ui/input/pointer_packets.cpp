#include "ui/input/pointer_packets.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

namespace {
struct TypeName {
    const char* name;
    int type;
};
constexpr TypeName kTypes[] = {
    {"PS2", 1},        {"NCR", 2},          {"MICROTOUCH", 2}, {"SAMSUNG", 3},     {"GROOVIE", 3},
    {"IPAQ", 4},       {"AQUA", 5},         {"MK712", 5},      {"PENTOUCH", 6},    {"ELOTOUCH", 7},
    {"EPSON", 8},      {"IBM500", 9},       {"IR300", 10},     {"FUJITSU", 11},    {"HAMPSHIRE", 12},
    {"EUROTOUCH", 13}, {"SEMTECH", 14},     {"TOSHIBA", 15},   {"SMK", 15},        {"AQUADRAN", 16},
    {"TOUCHUTIL", 17}, {"ETURBOTOUCH", 18}, {"OKPOS", 19},     {"SILICON_MT", 20}, {"INPUT", 32},
};

int Digits(const uint8_t* b, int count) {
    int v = 0;
    for (int i = 0; i < count; ++i) v = v * 10 + (b[i] >= '0' && b[i] <= '9' ? b[i] - '0' : 0);
    return v;
}
int Word(const uint8_t* b) {
    uint32_t v;
    std::memcpy(&v, b, 4);
    return static_cast<int>(v);
}
}  // namespace

int PointerTypeOf(std::string_view name) {
    for (const TypeName& t : kTypes)
        if (name.size() == std::strlen(t.name) && strncasecmp(name.data(), t.name, name.size()) == 0)
            return t.type;
    return 0;
}

int PointerRecordLength(int type) { return type == 4 ? 8 : type == 5 ? 16 : type == 20 ? 6 : 0; }

int PointerPacketDecoder::Length() const {
    switch (type_) {
        case 1:
        case 14:
        case 16:
            return 3;
        case 12:
        case 13:
            return 4;
        case 4:
            return 8;
        case 5:
            return 16;
        case 7:
            return 10;
        case 10:
            return 11;
        case 19:
        case 20:
            return 6;
        default:
            return 5;
    }
}

bool PointerPacketDecoder::Starts(uint8_t b) const {
    switch (type_) {
        case 1:
            return (b & 0xC8) == 0x08;
        case 2:
        case 6:
        case 8:
        case 9:
        case 11:
        case 12:
        case 13:
        case 18:
            return (b & 0x80) != 0;
        case 3:
            return (b & 0xDF) == 0x80;
        case 7:
            return b == 'U';
        case 10:
            return b == 'R' || b == 'T';
        case 14:
            return (b & 0x08) == 0;
        case 15:
            return (b & 0x40) != 0;
        case 16:
            return (b & 0x0A) == 8;
        case 17:
            return (b & 0xBF) == 8;
        case 19:
            return (b & 0xBF) == 0x30;
        default:
            return true;  // records
    }
}

std::optional<RawPointer> PointerPacketDecoder::Feed(uint8_t byte) {
    // Types 12 and 13 restart the packet at every byte with bit 7 set.
    if ((type_ == 12 || type_ == 13) && (byte & 0x80)) bytes_.clear();
    if (bytes_.empty() && !Starts(byte)) return std::nullopt;
    bytes_.push_back(byte);
    if (static_cast<int>(bytes_.size()) < Length()) return std::nullopt;
    const auto point = Decode();
    bytes_.clear();
    return point;
}

std::optional<RawPointer> PointerPacketDecoder::Decode() const {
    const uint8_t* b = bytes_.data();
    RawPointer p;
    switch (type_) {
        case 1:
            p.relative = true;
            p.pressed = (b[0] & 7) != 0;
            p.x = static_cast<int8_t>(b[1]);
            p.y = static_cast<int8_t>(b[2]);
            return p;
        case 2:
        case 9:
            p = {(b[0] & 0x40) != 0, false, ((b[2] << 7) & 0x3FFF) | (b[1] & 0x7F),
                 16384 - (((b[4] << 7) & 0x3FFF) | (b[3] & 0x7F)), 16384};
            return p;
        case 3:
            return RawPointer{b[0] == 0xA0, false, b[1] * 64 + b[2], b[3] * 64 + b[4], 4096};
        case 4:
            return RawPointer{b[0] != 0, false, (b[3] << 8) | b[2], (b[5] << 8) | b[4], 1024};
        case 5:
            return RawPointer{Word(b) == 0, false, Word(b + 4), 4096 - Word(b + 8), 4096};
        case 6:
            return RawPointer{(b[0] & 0x40) != 0, false, ((b[1] << 7) & 0x3FF) | (b[2] & 0x7F),
                              1024 - (((b[3] << 7) & 0x3FF) | (b[4] & 0x7F)), 1024};
        case 7:
            if (b[1] != 'T') return std::nullopt;
            return RawPointer{(b[2] & 3) != 0, false, 4096 - (b[4] * 256 + b[3]), b[6] * 256 + b[5], 4096};
        case 8:
            return RawPointer{(b[0] & 1) != 0, false, ((b[2] << 7) & 0x3FFF) | (b[1] & 0x7F),
                              ((b[4] << 7) & 0x3FFF) | (b[3] & 0x7F), 4096};
        case 10:
            return RawPointer{b[0] == 'T', false, Digits(b + 1, 4), Digits(b + 6, 4), 1000};
        case 11:
            return RawPointer{(b[0] & 1) != 0, false, ((b[3] << 7) & 0x3FFF) | (b[4] & 0x7F),
                              ((b[1] << 7) & 0x3FFF) | (b[2] & 0x7F), 16384};
        case 12:
            return RawPointer{(b[0] & 0x40) != 0, false, ((b[0] & 7) << 7) | (b[2] & 0x7F),
                              ((b[0] << 4) & 0x380) | (b[1] & 0x7F), 1024};
        case 13:
            return RawPointer{(b[0] & 0x40) != 0, false, ((b[0] << 6) & 0x3FF) | (b[1] & 0x3F),
                              ((b[2] << 6) & 0x3FF) | (b[3] & 0x3F), 1024};
        case 14:
            return RawPointer{(b[0] & 1) == 0, false, ((b[0] << 4) & 0x300) | b[1],
                              ((b[0] << 2) & 0x300) | b[2], 1024};
        case 15:
            return RawPointer{(b[0] & 0x20) == 0, false, b[1] | ((b[2] << 6) & 0x3C0),
                              b[3] | ((b[4] << 6) & 0x3C0), 1024};
        case 16:
            if (!(b[0] & 4)) return std::nullopt;
            return RawPointer{(b[0] & 1) != 0, false, ((b[0] << 3) & 0x100) | ((b[0] << 2) & 0x200) | b[2],
                              ((b[0] << 3) & 0x200) | ((b[0] << 4) & 0x100) | b[1], 1024};
        case 17:
            return RawPointer{(b[0] & 0x40) != 0, false, (((b[1] << 4) & 0x7FF) | ((b[2] >> 3) & 0xF)) << 3,
                              (((b[3] << 4) & 0x7FF) | ((b[4] >> 3) & 0xF)) << 3, 65536};
        case 18:
            return RawPointer{(b[0] & 0x40) != 0, false, ((b[1] << 7) & 0x3FFF) | (b[2] & 0x7F),
                              ((b[3] << 7) & 0x3FFF) | (b[4] & 0x7F), 16384};
        case 19: {
            int sum = 0;
            for (int i = 0; i < 6; ++i) sum += b[i];
            if ((sum & 0xFF) != 0xFF) return std::nullopt;
            return RawPointer{b[0] == 'p', false, (b[2] << 8) | b[1], (b[4] << 8) | b[3], 1024};
        }
        case 20:
            return RawPointer{b[1] != 0, false, (b[3] << 8) | b[2], (b[5] << 8) | b[4], 32768};
        default:
            return std::nullopt;
    }
}

void MapRawPointer(const RawPointer& raw, const PointerMapping& m, int& x, int& y) {
    const int64_t scale = raw.full_scale > 0 ? raw.full_scale : 1;
    x = static_cast<int>(int64_t{m.display_width} * (int64_t{raw.x} * 65536 / scale) / 65536 +
                         (m.display_width - m.screen_width) / 2);
    y = static_cast<int>(int64_t{m.display_height} * (int64_t{raw.y} * 65536 / scale) / 65536 +
                         (m.display_height - m.screen_height) / 2);
}

int AcceleratePs2(int step) { return (step >= 6 || step <= -6) ? step * 14 / 8 : step; }

std::optional<PointerDatagram> ParsePointerDatagram(std::span<const uint8_t> bytes) {
    if (bytes.size() != PointerDatagram::kSize) return std::nullopt;
    uint32_t magic;
    std::memcpy(&magic, bytes.data(), 4);
    if (magic != PointerDatagram::kMagic) return std::nullopt;
    PointerDatagram d;
    std::memcpy(&d.x, bytes.data() + 4, 4);
    std::memcpy(&d.y, bytes.data() + 8, 4);
    std::memcpy(&d.options, bytes.data() + 14, 2);
    std::memcpy(&d.flags, bytes.data() + 16, 4);
    return d;
}

void ApplyPointerDatagram(const PointerDatagram& d, int width, int height, int& x, int& y, int& buttons) {
    if (d.flags & kDatagramMoved) {
        if (d.flags & kDatagramAbsolute) {
            x = static_cast<int>(int64_t{d.x} * width / 65535);
            y = static_cast<int>(int64_t{d.y} * height / 65535);
        } else {
            x = std::clamp(x + d.x, 0, width - 1);
            y = std::clamp(y + d.y, 0, height - 1);
        }
    }
    if (d.flags & kDatagramReleaseMask)
        buttons = 0;
    else if (d.flags & kDatagramPressMask)
        buttons = 1;
}
