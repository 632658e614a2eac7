/*
 * Keeps a table of numbered icons, fills it from a tar of PNG pictures and draws them through
 * masks. Loading empties the table first, then walks the tar; for each usable number a branding
 * BMP is tried before the PNG, and either becomes a picture at screen depth plus a mask. The
 * corner disc comes last because its radius is taken from a loaded set. Screen depth and cell size
 * must be settled before loading, since pictures are converted and scaled then. References handed
 * out by GetGlyph point into the table and end with the next load or free.
 */
#include "ui/graphics/glyphs.h"

#include <algorithm>
#include <cstdio>

#include "foundation/files/resource_archive.h"
#include "ui/graphics/graphics_environment.h"
#include "ui/graphics/picture_files.h"

namespace {

constexpr int kSetCount = 256;
constexpr int kDesignCell = 40;  // glyph pictures are drawn for cells of 40 x 40 pixels

// Owns the loaded sets; a null slot means the number has no set.
std::array<std::unique_ptr<GlyphSet>, kSetCount> sets;

// Rebuilt when the screen depth has changed since the last call, which ends the life of a
// reference obtained earlier.
const GlyphSet& EmptySet() {
    static std::unique_ptr<GlyphSet> empty;
    static int depth = 0;
    if (!empty || depth != ScreenDepth()) {
        depth = ScreenDepth();
        Bitmap picture(1, 1, 0);
        picture.Plot(0, 0, kTransparentKey);
        Bitmap mask(1, 1, 1);
        mask.Plot(0, 0, 255);
        empty = std::make_unique<GlyphSet>(std::move(picture), std::move(mask));
    }
    return *empty;
}

// The fraction of the square [x, x + h] x [y, y + h] within distance r of (r, r); the square lies
// in the disc's top-left quarter, so its two diagonal corners are the nearest and farthest points.
double Coverage(double x, double y, double h, double r) {
    auto inside = [r](double px, double py) { return (px - r) * (px - r) + (py - r) * (py - r) <= r * r; };
    // Both corners inside means the whole square counts, both outside means none of it. A square
    // cut by the circle is split into four and each quarter is measured in turn.
    bool far_in = inside(x, y), near_in = inside(x + h, y + h);
    if (far_in == near_in) return far_in ? h * h : 0.0;
    // Ends the recursion by letting the centre decide. From a side of 1 the splitting goes on down
    // to 1/64, six levels deep.
    if (h < 1.0 / 32) return inside(x + h / 2, y + h / 2) ? h * h : 0.0;
    double half = h / 2;
    return Coverage(x, y, half, r) + Coverage(x + half, y, half, r) + Coverage(x, y + half, half, r) +
           Coverage(x + half, y + half, half, r);
}

// Set 255: the top-left quarter of an anti-aliased disc whose radius is two thirds of the width of
// set 22; its rotations round the other corners.
void MakeCornerDisc() {
    // A set 22 that is 30 pixels wide gives a radius of 20. Without that set the slot stays empty.
    int s = sets[kGlyphWordMark] ? sets[kGlyphWordMark]->Width() * 2 / 3 : 0;
    if (s <= 0) return;
    Bitmap picture(s, s, 0);
    Bitmap mask(s, s, 1);
    // The mask runs opposite to coverage: a fully covered pixel gets 0, a half covered one 128, an
    // uncovered one 255.
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x)
            mask.Row(y)[x] = static_cast<uint8_t>(255 - static_cast<int>(Coverage(x, y, 1.0, s) * 255));
    sets[kGlyphCornerDisc] = std::make_unique<GlyphSet>(std::move(picture), std::move(mask));
}

// A branding BMP: transparent wherever its pixel has the palette index of the top-left pixel.
std::unique_ptr<GlyphSet> OverrideSet(const ResourceArchive* branding, int number) {
    if (!branding) return nullptr;
    const GraphicsEnvironment& screen = Graphics();
    char name[64];
    // The folder is the longer screen side divided by 100. On an 800 x 600 screen set 22 is looked
    // for as glyph/8/22.bmp, then as glyph/22.bmp.
    std::snprintf(name, sizeof name, "glyph/%d/%d.bmp",
                  std::max(screen.screen_width, screen.screen_height) / 100, number);
    std::optional<String> data = branding->ReadMember(name);
    if (!data) {
        std::snprintf(name, sizeof name, "glyph/%d.bmp", number);
        data = branding->ReadMember(name);
    }
    // A null result here or below makes the loader fall back to the PNG in the tar.
    if (!data) return nullptr;
    std::optional<Bitmap> picture = BitmapFromMemory(data->View());
    if (!picture) return nullptr;
    Bitmap mask(picture->Width(), picture->Height(), 1);
    // The mask must be made before ConvertDepth, while pixels still hold the BMP's own palette
    // indices. Unlike the PNGs, the picture is not scaled to the cell size.
    int key = picture->Pixel(0, 0);
    for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x) mask.Row(y)[x] = picture->Pixel(x, y) == key ? 255 : 0;
    picture->ConvertDepth(ScreenDepth());
    return std::make_unique<GlyphSet>(std::move(*picture), std::move(mask));
}

std::unique_ptr<GlyphSet> PngSet(std::string_view png) {
    std::optional<PictureSize> size = PngSize(png);
    if (!size) return nullptr;
    const GraphicsEnvironment& screen = Graphics();
    // With cells 10 pixels wide, a picture 80 pixels wide becomes 20.
    int width = static_cast<int>(static_cast<int64_t>(size->width) * screen.cell_width / kDesignCell);
    int height = static_cast<int>(static_cast<int64_t>(size->height) * screen.cell_height / kDesignCell);
    if (width <= 0 || height <= 0) return nullptr;
    std::optional<Bitmap> picture = LoadPng(png, width, height);
    if (!picture) return nullptr;
    Bitmap mask(picture->Width(), picture->Height(), 1);
    for (int y = 0; y < picture->Height(); ++y) {
        // The mask is the fourth byte of each four-byte pixel, so it has to be copied before
        // ConvertDepth changes the layout.
        const uint8_t* p = picture->Row(y);
        for (int x = 0; x < picture->Width(); ++x) mask.Row(y)[x] = p[x * 4 + 3];
    }
    picture->ConvertDepth(ScreenDepth());
    return std::make_unique<GlyphSet>(std::move(*picture), std::move(mask));
}

// The octal size field of a tar header; nullopt when it holds anything else.
std::optional<uint64_t> OctalSize(std::string_view field) {
    // Leading spaces are skipped, and a space or zero byte ends the number: "00000001750" gives
    // 1000.
    uint64_t value = 0;
    bool digits = false;
    for (char c : field) {
        if (c == ' ' && !digits) continue;
        if (c == '\0' || c == ' ') break;
        // Above this limit, multiplying by 8 would push bits out of the top.
        if (c < '0' || c > '7' || value > (UINT64_MAX >> 3)) return std::nullopt;
        value = value * 8 + static_cast<uint64_t>(c - '0');
        digits = true;
    }
    if (!digits) return std::nullopt;
    return value;
}

}  // namespace

GlyphSet::GlyphSet(Bitmap bitmap, Bitmap mask) {
    bitmaps_[0] = std::make_unique<Bitmap>(std::move(bitmap));
    masks_[0] = std::make_unique<Bitmap>(std::move(mask));
}

// Accepts just the four exact angles; 360 and -90 give -1 as well, and callers treat that as no
// picture.
int GlyphSet::RotationIndex(int angle) {
    switch (angle) {
        case 0:
            return 0;
        case 90:
            return 1;
        case 180:
            return 2;
        case 270:
            return 3;
        default:
            return -1;
    }
}

// Fills one rotation slot from rotation 0 and does nothing when it is already filled. Picture and
// mask are stored together once both are ready, so a slot never has one without the other. The
// arrays are mutable because this runs inside const drawing calls.
void GlyphSet::Turn(int index) const {
    if (bitmaps_[index] || !bitmaps_[0]) return;
    const Bitmap& picture = *bitmaps_[0];
    const Bitmap& mask = *masks_[0];
    // Quarter turns swap width and height.
    bool exchange = index == 1 || index == 3;
    int width = exchange ? picture.Height() : picture.Width(),
        height = exchange ? picture.Width() : picture.Height();
    auto turned = std::make_unique<Bitmap>(width, height, picture.Depth());
    auto turned_mask = std::make_unique<Bitmap>(width, height, 1);
    turned->RotatedBlit(0, 0, picture, 0, 0, picture.Width(), picture.Height(), index * 90);
    turned_mask->RotatedBlit(0, 0, mask, 0, 0, mask.Width(), mask.Height(), index * 90);
    bitmaps_[index] = std::move(turned);
    masks_[index] = std::move(turned_mask);
}

// Answers from rotation 0 alone, without turning anything: a 30 x 10 set reports 10 x 30 at 90
// degrees.
GlyphSize GlyphSet::Size(int angle) const {
    int index = RotationIndex(angle);
    if (index < 0 || !bitmaps_[0]) return {};
    if (index == 1 || index == 3) return {Height(), Width()};
    return {Width(), Height()};
}

// The set keeps ownership of the returned bitmap.
const Bitmap* GlyphSet::Picture(int angle) const {
    int index = RotationIndex(angle);
    if (index < 0) return nullptr;
    Turn(index);
    return bitmaps_[index].get();
}

const Bitmap* GlyphSet::Mask(int angle) const {
    int index = RotationIndex(angle);
    if (index < 0) return nullptr;
    Turn(index);
    return masks_[index].get();
}

void GlyphSet::Draw(Bitmap& target, int x, int y, int angle) const {
    const Bitmap* picture = Picture(angle);
    const Bitmap* mask = Mask(angle);
    if (picture && mask) target.BlitMasked(x, y, *picture, *mask, 0, 0, picture->Width(), picture->Height());
}

// Halves are rounded down: a glyph 15 pixels wide centred on x = 100 starts at 93.
void GlyphSet::DrawCentered(Bitmap& target, int x, int y, int angle) const {
    GlyphSize size = Size(angle);
    Draw(target, x - size.width / 2, y - size.height / 2, angle);
}

void GlyphSet::DrawShade(Bitmap& target, int x, int y, int percentage, int angle) const {
    if (const Bitmap* mask = Mask(angle)) target.DrawMaskShade(x, y, *mask, percentage);
}

void GlyphSet::DrawShadeCentered(Bitmap& target, int x, int y, int percentage, int angle) const {
    GlyphSize size = Size(angle);
    DrawShade(target, x - size.width / 2, y - size.height / 2, percentage, angle);
}

const GlyphSet& GetGlyph(int n) {
    if (n < 0 || n >= kSetCount || !sets[n]) return EmptySet();
    return *sets[n];
}

// Unlike GetGlyph, this skips a missing set altogether instead of drawing the empty one.
void DrawGlyph(int n, Bitmap& target, int x, int y) {
    if (n >= 0 && n < kSetCount && sets[n]) sets[n]->Draw(target, x, y);
}

void FreeGlyphSets() {
    for (auto& set : sets) set.reset();
}

int LoadGlyphSetsFromMemory(std::string_view container, const ResourceArchive* branding) {
    FreeGlyphSets();
    // The old sets are already gone here, so low memory leaves the table empty, corner disc
    // included.
    if (Graphics().low_memory > 3) return 0;
    int loaded = 0;
    size_t position = 0;
    // position never passes the container's end, because an entry is checked before it is stepped
    // over; the subtraction therefore cannot wrap.
    while (container.size() - position >= 512) {
        std::string_view header = container.substr(position, 512);
        // A name that does not start with a digit ends the walk, as does the zero-filled block
        // that closes a tar.
        if (header[0] < '0' || header[0] > '9') break;
        std::optional<uint64_t> size = OctalSize(header.substr(124, 12));
        // Tar data fills whole 512-byte blocks, so 1000 bytes take 1024. Twelve octal digits hold
        // at most 36 bits, so the rounding cannot overflow.
        uint64_t padded = size ? (*size + 511) / 512 * 512 : 0;
        if (!size || padded > container.size() - position - 512) break;
        std::string_view data = container.substr(position + 512, *size);
        // Stepping on before the number is checked lets the continue below reach the next entry.
        position += 512 + padded;
        int number = 0;
        // Reads the leading digits of the name, so 22.png gives 22. The limit of 1000 stops long
        // digit runs before they overflow.
        for (size_t i = 0; i < 100 && header[i] >= '0' && header[i] <= '9' && number < 1000; ++i)
            number = number * 10 + (header[i] - '0');
        // Set 255 is always made by the program; numbers above it have no set.
        if (number >= kGlyphCornerDisc) continue;
        std::unique_ptr<GlyphSet> set = OverrideSet(branding, number);
        if (!set) set = PngSet(data);
        if (set) {
            // A repeated number replaces the earlier set, yet both are counted.
            sets[number] = std::move(set);
            ++loaded;
        }
    }
    MakeCornerDisc();
    return loaded;
}

int LoadGlyphSets(const char* container_path, const ResourceArchive* branding) {
    std::optional<String> container = String::LoadFile(container_path);
    // The old sets are freed even when the new container cannot be read.
    if (!container || Graphics().low_memory > 3) {
        FreeGlyphSets();
        return 0;
    }
    return LoadGlyphSetsFromMemory(container->View(), branding);
}
