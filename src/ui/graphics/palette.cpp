/*
 * Works out the 256-colour palette and its shade tables at compile time, and maps RGB values,
 * stored colours and percentages to palette indices. The lookup functions read those constant
 * tables and need no set-up. The blend table is different: it is built at run time for depth 1,
 * and SetScreenDepth does not touch it, so BuildBlendTable has to be called after a depth change.
 * The shared graphics settings live here as well.
 */
#include "ui/graphics/palette.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "ui/graphics/graphics_environment.h"

namespace {

struct PaletteTables {
    std::array<Rgb, 256> rgb{};
    std::array<uint16_t, 256> rgb565{};
    std::array<uint32_t, 256> rgb32{};
    std::array<Rgb, 256> legacy{};
    // Indexed by shade level first, then by palette index.
    std::array<std::array<uint8_t, 256>, 16> shades{};
};

// Rounds to the nearest of six levels 51 apart: 26 gives 0, 27 gives 1. The cap matters for values
// above 255, which could otherwise reach level 6.
constexpr int Quantise(int v) { return v > 254 ? 5 : (v + 24) / 51; }

constexpr int CubeIndex(int red, int green, int blue) {
    return 36 * Quantise(red) + 6 * Quantise(green) + Quantise(blue);
}

// Returns -1 when the colour is not close to grey. (200, 205, 210) gives 216 + 25 = 241.
constexpr int Grey(int red, int green, int blue) {
    int dr = red - green, db = blue - green;
    if (dr < 0) dr = -dr;
    if (db < 0) db = -db;
    return dr <= 14 && db <= 14 ? 216 + green / 8 : -1;
}

// For a component of 200, p = 100 gives 250 and p = -100 gives 200 * 28 / 128 = 43.
constexpr int Shade(int c, int p) {
    if (p > 0) return c + p / 2 > 255 ? 255 : c + p / 2;
    if (p < 0) return c * (p + 128) / 128;
    return c;
}

constexpr PaletteTables MakeTables() {
    PaletteTables t{};
    for (int i = 0; i < 256; ++i) {
        Rgb c{};
        // Red is the slowest digit in base 6: entry 185 splits into 5, 0, 5, which is (255, 0,
        // 255).
        if (i < 216) {
            c = {static_cast<uint8_t>(i / 36 * 51), static_cast<uint8_t>((i / 6) % 6 * 51),
                 static_cast<uint8_t>(i % 6 * 51)};
        } else if (i < 248) {
            uint8_t g = static_cast<uint8_t>((i - 216) * 8);
            c = {g, g, g};
        } else {
            c = {255, 255, 255};
        }
        t.rgb[i] = c;
        t.rgb565[i] = static_cast<uint16_t>((c.red << 8 & 0xF800) | (c.green << 3 & 0x07E0) | (c.blue >> 3));
        t.rgb32[i] = static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
        constexpr int kBrightness[4] = {25, 45, 75, 100};
        constexpr int kLevel[4] = {0, 40, 70, 100};
        // A legacy value packs four two-bit fields: brightness, red, green, blue. 86 is 01 01 01
        // 10, so brightness 45 with levels 40, 40 and 70 gives (45, 45, 80).
        int bright = kBrightness[i >> 6 & 3];
        t.legacy[i] = {static_cast<uint8_t>(kLevel[i >> 4 & 3] * 255 * bright / 10000),
                       static_cast<uint8_t>(kLevel[i >> 2 & 3] * 255 * bright / 10000),
                       static_cast<uint8_t>(kLevel[i & 3] * 255 * bright / 10000)};
    }
    for (int k = 0; k < 16; ++k) {
        // Level 0 is -100 and level 15 is 100. No level is exactly 0: level 7 is -7 and level 8 is
        // 6.
        int p = 200 * k / 15 - 100;
        for (int i = 0; i < 256; ++i) {
            int r = Shade(t.rgb[i].red, p), g = Shade(t.rgb[i].green, p), b = Shade(t.rgb[i].blue, p);
            int grey = Grey(r, g, b);
            t.shades[k][i] = static_cast<uint8_t>(grey >= 0 ? grey : CubeIndex(r, g, b));
        }
    }
    return t;
}

constexpr PaletteTables kTables = MakeTables();

int screen_depth = 1;
std::unique_ptr<uint8_t[]> blend_table;

}  // namespace

Rgb PaletteRgb(int index) { return kTables.rgb[index & 0xFF]; }
uint16_t Palette16(int index) { return kTables.rgb565[index & 0xFF]; }
uint32_t Palette32(int index) { return kTables.rgb32[index & 0xFF]; }

// Has no cap, so components must lie in 0-255.
int QuantiseToCube(int red, int green, int blue) {
    return 36 * ((red + 24) / 51) + 6 * ((green + 24) / 51) + (blue + 24) / 51;
}

int RgbToPaletteIndex(int red, int green, int blue) {
    int grey = Grey(red, green, blue);
    return grey >= 0 ? grey : CubeIndex(red, green, blue);
}

// The default background value 86 becomes (45, 45, 80) and so cube index 36 + 6 + 2 = 44.
int CubeColorIndex(int value) {
    if (value > 255) return value - 256;
    if (value < 0) return value;
    Rgb c = kTables.legacy[value];
    return QuantiseToCube(c.red, c.green, c.blue);
}

int ShadeComponent(int component, int percentage) { return Shade(component, percentage); }

// 0 percent falls on level 7, which darkens slightly, so a caller wanting no change should not go
// through the table.
int ShadeLevel(int percentage) { return std::clamp((percentage + 100) * 15 / 200, 0, 15); }

uint8_t ShadeTable(int level, int index) { return kTables.shades[std::clamp(level, 0, 15)][index & 0xFF]; }

int ScreenDepth() { return screen_depth; }
void SetScreenDepth(int depth) { screen_depth = std::clamp(depth, 1, 4); }

void BuildBlendTable() {
    if (screen_depth != 1) {
        blend_table.reset();
        return;
    }
    // The palette is constant, so an existing table is still valid.
    if (blend_table) return;
    blend_table = std::make_unique<uint8_t[]>(256 * 256);
    // Sums reach 510, so they are capped at the top level. Entry 36 (51, 0, 0) blended with itself
    // gives red 102, level 2, index 72.
    auto level = [](int sum) { return sum > 254 ? 5 : (sum + 24) / 51; };
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            uint8_t value;
            if (a == 0)
                value = static_cast<uint8_t>(b);
            else if (b == 0)
                value = static_cast<uint8_t>(a);
            else if (a == 255 || b == 255)
                value = 255;
            else {
                Rgb ca = kTables.rgb[a], cb = kTables.rgb[b];
                value = static_cast<uint8_t>(36 * level(ca.red + cb.red) + 6 * level(ca.green + cb.green) +
                                             level(ca.blue + cb.blue));
            }
            blend_table[a * 256 + b] = value;
        }
    }
}

const uint8_t* BlendTable() { return blend_table.get(); }

// Created on the first call, so it can be used while other static objects are still being
// initialised.
GraphicsEnvironment& Graphics() {
    static GraphicsEnvironment environment;
    return environment;
}
