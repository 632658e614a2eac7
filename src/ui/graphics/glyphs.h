#pragma once
// Glyph sets: the 256 numbered icons that buttons, toolbars, arrows, LEDs and the pointer use. Each
// set is a picture at the screen depth with an 8-bit coverage mask (0 paints, 255 transparent) in
// four rotations; rotation 0 is loaded, the others are turned on first use. A missing set is the
// empty set (one transparent pixel), so GetGlyph never fails.
#include <array>
#include <memory>

#include "ui/graphics/bitmap.h"

class ResourceArchive;

// Glyph set numbers with a fixed use in the toolkit.
enum GlyphNumber : int {
    kGlyphFirstToolbarIcon = 9,  // toolbar button n (0-6) shows set 9 + n, button 2 set 104
    kGlyphToolbarPlugIn = 104,
    kGlyphStatusFourth = 8,
    kGlyphStatusMaintenance = 16,
    kGlyphStatusTraffic = 17,
    kGlyphLogo = 19,
    kGlyphWordMark = 22,
    kGlyphPointer = 107,
    kGlyphArrowUp = 126,
    kGlyphArrowDown = 127,
    kGlyphFlatArrowUp = 128,
    kGlyphFlatArrowDown = 129,
    kGlyphCornerDisc = 255,  // made by the program: a quarter of an anti-aliased disc
};

struct GlyphSize {
    int width = 0, height = 0;
};

class GlyphSet {
  public:
    GlyphSet() = default;
    // A set from its rotation-0 picture and mask (same size; the mask 8 bits deep).
    GlyphSet(Bitmap bitmap, Bitmap mask);

    int Width() const { return bitmaps_[0] ? bitmaps_[0]->Width() : 0; }
    int Height() const { return bitmaps_[0] ? bitmaps_[0]->Height() : 0; }
    // Size of a rotation (0, 90, 180, 270); 0 x 0 for other angles.
    GlyphSize Size(int angle) const;
    // The picture and mask of a rotation, turned on first use; null for other angles or no picture.
    const Bitmap* Picture(int angle) const;
    const Bitmap* Mask(int angle) const;

    // Copies the rotation through its mask with its top-left corner (or centre) at (x, y).
    void Draw(Bitmap& target, int x, int y, int angle = 0) const;
    void DrawCentered(Bitmap& target, int x, int y, int angle = 0) const;
    // Shades the target by a percentage through the rotation's mask.
    void DrawShade(Bitmap& target, int x, int y, int percentage, int angle = 0) const;
    void DrawShadeCentered(Bitmap& target, int x, int y, int percentage, int angle = 0) const;

  private:
    static int RotationIndex(int angle);
    void Turn(int index) const;

    mutable std::array<std::unique_ptr<Bitmap>, 4> bitmaps_;
    mutable std::array<std::unique_ptr<Bitmap>, 4> masks_;
};

// Set n, or the empty set for numbers outside 0-255 and sets not loaded.
const GlyphSet& GetGlyph(int n);
// Draws set n at rotation 0 with its top-left corner at (x, y) when it is loaded.
void DrawGlyph(int n, Bitmap& target, int x, int y);
// Frees all sets, then loads the container (a tar of PNGs named by set number, drawn for 40 x 40
// cells) scaled to the present cell size, with the branding archive's BMP overrides when one is
// given. Nothing is loaded when "LOWMEMORY" is above 3 or the container cannot be read. Set 255 is
// always made at the end. Returns the number of sets loaded from the container.
int LoadGlyphSets(const char* container_path, const ResourceArchive* branding = nullptr);
// The same from container bytes already in memory.
int LoadGlyphSetsFromMemory(std::string_view container, const ResourceArchive* branding = nullptr);
void FreeGlyphSets();
