#pragma once
// The program-wide 256-colour palette. Every drawing call takes its colour as an index into it, so
// the same drawing code gives the same picture at every depth: entries 0-215 are the 6 x 6 x 6
// colour cube, 216-247 thirty-two greys, 248-255 white. The tables are fixed and ready before the
// first bitmap is drawn.
#include <cstdint>

struct Rgb {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

// Palette indices with a fixed meaning.
enum PaletteIndex : int {
    kBlack = 0,
    kTransparentKey = 185,  // magenta (255, 0, 255): pixels that the key-colour copies skip
    kWhite = 255,
};

// RGB of a palette entry (index taken modulo 256).
Rgb PaletteRgb(int index);
// The entry as RGB565 and as 0x00RRGGBB.
uint16_t Palette16(int index);
uint32_t Palette32(int index);

// The cube index of red, green, blue: 36 q(r) + 6 q(g) + q(b), q(v) = (v + 24) / 51.
int QuantiseToCube(int red, int green, int blue);
// A grey (216 + green / 8) when the components lie within 14 of green; otherwise the cube index.
int RgbToPaletteIndex(int red, int green, int blue);
// A stored colour value as a palette index: above 255 the raw index value - 256, negative values
// unchanged (no colour), 0-255 a legacy colour mapped to the cube.
int CubeColorIndex(int value);

// Shade percentage p applied to one component (0-255): brightens by p / 2 for p > 0, scales by
// (p + 128) / 128 for p < 0.
int ShadeComponent(int component, int percentage);
// Level 0-15 of the depth-1 shade tables for a percentage: (p + 100) x 15 / 200, clamped.
int ShadeLevel(int percentage);
// The palette index nearest to entry index shaded at level 0-15 (level k means p = 200 k / 15 - 100).
uint8_t ShadeTable(int level, int index);

// Bytes per pixel of the display (1-4), set by the display layer before bitmaps are created.
int ScreenDepth();
void SetScreenDepth(int depth);

// The additive blend of two palette indices (entry [a][b]); the table exists only while the screen
// depth is 1. BuildBlendTable builds it (when absent) or frees it (when present) for that depth.
void BuildBlendTable();
// Null when no table is built.
const uint8_t* BlendTable();
