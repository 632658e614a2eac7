/*
 * Maps two font files, opens a FreeType face per slot on those mappings, and serves glyphs and
 * text sizes from them. LoadFonts fixes each slot's pixel size and metrics; a glyph is rendered
 * when GetFontGlyph is first asked for it, and measuring text fills that same cache. All state
 * sits in one file-wide object. Teardown must go from user to used: faces, then mappings, then the
 * library.
 */
#include "ui/fonts/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <utility>

#include "foundation/codepage/code_pages.h"
#include "foundation/core/memory.h"
#include "foundation/format/numbers.h"
#include "ui/screen/screen_geometry.h"

namespace {
struct Slot {
    FontMetrics metrics;
    FT_Face face = nullptr;
    std::array<std::unique_ptr<FontGlyph>, 256> cache;
};

// A font file mapped for reading: the faces of every slot read the one mapping, so only the pages
// of the tables and glyphs they use are ever in memory, and those once.
class MappedFont {
  public:
    MappedFont() = default;
    MappedFont(const MappedFont&) = delete;
    MappedFont& operator=(const MappedFont&) = delete;
    ~MappedFont() { Unmap(); }

    // Maps the file; false, with nothing mapped, when it cannot be opened or is empty.
    bool Map(const String& path) {
        // The old mapping goes first, so faces still reading it must be done before this call;
        // ReloadFonts frees the slots for that reason.
        Unmap();
        const int fd = ::open(path.CStr(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat info {};
        // Starting as failed gives a failed fstat, an empty file and a failed mmap one exit, after
        // the descriptor is closed; a mapping outlives its descriptor.
        void* data = MAP_FAILED;
        if (::fstat(fd, &info) == 0 && info.st_size > 0)
            data = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (data == MAP_FAILED) return false;
        data_ = static_cast<const FT_Byte*>(data);
        size_ = static_cast<size_t>(info.st_size);
        return true;
    }
    void Unmap() {
        if (data_) ::munmap(const_cast<FT_Byte*>(data_), size_);
        data_ = nullptr;
        size_ = 0;
    }
    const FT_Byte* Data() const { return data_; }
    FT_Long Size() const { return static_cast<FT_Long>(size_); }

  private:
    const FT_Byte* data_ = nullptr;
    size_t size_ = 0;
};

struct Fonts {
    FT_Library freetype = nullptr;
    String directory = "config";
    // Read by the faces of the slots, so unmapped only once they are done.
    MappedFont normal;
    MappedFont monospace;
    std::array<Slot, kFontSlots> slots;
    bool loaded = false;
    int rendered = 0;
};
Fonts fonts;

const FontGlyph& EmptyGlyph() {
    static const FontGlyph empty;
    return empty;
}

// 26.6 values count 64ths of a pixel; this rounds towards positive infinity: 64 gives 1, 65 gives
// 2, -250 gives -3.
int RoundUp26_6(int64_t v) { return static_cast<int>((v + 63) >> 6); }

void FreeSlots() {
    for (Slot& slot : fonts.slots) {
        for (auto& glyph : slot.cache) glyph.reset();
        if (slot.face) FT_Done_Face(slot.face);
        slot.face = nullptr;
        slot.metrics = {};
    }
    fonts.loaded = false;
    fonts.rendered = 0;
}

std::unique_ptr<FontGlyph> Render(FT_Face face, uint8_t character) {
    auto glyph = std::make_unique<FontGlyph>();
    glyph->character = character;
    const CodePage* page = FindCodePage(kProgramCodePage);
    const uint32_t code_point = page ? static_cast<uint32_t>(page->code_points[character]) : character;
    // Control characters and failed loads give a glyph with no mask and no advance; GetFontGlyph
    // caches it like any other, so the load is not repeated.
    if (code_point < 32 || FT_Load_Char(face, code_point, FT_LOAD_RENDER) != 0) return glyph;
    const FT_GlyphSlot g = face->glyph;
    glyph->advance = RoundUp26_6(g->advance.x);
    glyph->left = g->bitmap_left;
    glyph->top = g->bitmap_top;
    const FT_Bitmap& b = g->bitmap;
    const int width = static_cast<int>(b.width), rows = static_cast<int>(b.rows);
    if (width > 0 && rows > 0 && b.pixel_mode == FT_PIXEL_MODE_GRAY) {
        glyph->mask.SetSize(width, rows, 1);
        // Row by row: the renderer's pitch may differ from the width.
        for (int y = 0; y < rows; ++y) {
            const unsigned char* from = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
            uint8_t* to = glyph->mask.Row(y);
            for (int x = 0; x < width; ++x) to[x] = static_cast<uint8_t>(255 - from[x]);
        }
    }
    return glyph;
}
}  // namespace

int FontPixelSize(int slot, int cell_height, int screen_width, int screen_height) {
    slot = ClampFontSlot(slot);
    const int larger = std::max(screen_width, screen_height);
    // Comparing the smaller and larger sides makes a turned screen size alike. At cell height 16,
    // slot 4 gives 22 x 16 / 8 = 44 on 800 x 480, but 35.2, so 35, on 1024 x 768.
    const bool wide_short = std::min(screen_width, screen_height) == 480 && larger == 800;
    const double divisor = larger < 480 || (wide_short && slot <= 4) ? 8.0 : 10.0;
    return RoundToInt(kFontSlotSizes[slot] * static_cast<double>(cell_height) / divisor);
}

int64_t FixedMul(int64_t a, int64_t b) {
    // Rounds the magnitude, since adding half to a negative product and shifting would pull halves
    // upwards: with b = 0x8000 (one half), 3 gives 2 and -3 gives -2.
    const int64_t product = a * b;
    return product >= 0 ? (product + 0x8000) >> 16 : -((-product + 0x8000) >> 16);
}

void InitFonts(const char* directory) {
    if (!fonts.freetype && FT_Init_FreeType(&fonts.freetype) != 0) {
        fonts.freetype = nullptr;
        CriticalError("could not initialize the font library");
    }
    fonts.directory = directory;
    LoadFonts();
}

void LoadFonts() {
    if (!fonts.normal.Map(fonts.directory + "/normal.ttf") ||
        !fonts.monospace.Map(fonts.directory + "/monospace.ttf"))
        CriticalError("could not load font");
    for (int n = 0; n < kFontSlots; ++n) {
        Slot& slot = fonts.slots[n];
        // Each slot needs a face of its own because a face holds one current size; slots of the
        // same font still share its mapping.
        const MappedFont& data = n == kMonospaceSlot ? fonts.monospace : fonts.normal;
        const int pixels = std::max(1, FontPixelSize(n, CellHeight, ScreenWidth, ScreenHeight));
        if (FT_New_Memory_Face(fonts.freetype, data.Data(), data.Size(), 0, &slot.face) != 0) {
            slot.face = nullptr;
            CriticalError("could not parse font");
        }
        if (FT_Set_Pixel_Sizes(slot.face, static_cast<FT_UInt>(pixels), static_cast<FT_UInt>(pixels)) != 0 ||
            !FT_IS_SCALABLE(slot.face))
            CriticalError("could not parse font");
        const FT_Fixed scale = slot.face->size->metrics.y_scale;
        // Font units times the 16.16 scale give 26.6 pixels. At 16 pixels and 2048 units per em
        // the scale is 32768: ascender 1900 becomes 950, then 15; descender -500 becomes -250,
        // then -3; the line height is 15 + 3 + 1 = 19.
        slot.metrics.ascender = RoundUp26_6(FixedMul(slot.face->ascender, scale));
        slot.metrics.descender = RoundUp26_6(FixedMul(slot.face->descender, scale));
        slot.metrics.height = RoundUp26_6(FixedMul(slot.face->height, scale));
        slot.metrics.line_height = slot.metrics.ascender - slot.metrics.descender + 1;
    }
    fonts.loaded = true;
}

void ReloadFonts() {
    FreeSlots();
    LoadFonts();
}

void CloseFonts() {
    FreeSlots();
    fonts.normal.Unmap();
    fonts.monospace.Unmap();
    if (fonts.freetype) FT_Done_FreeType(fonts.freetype);
    fonts.freetype = nullptr;
}

bool FontsLoaded() { return fonts.loaded; }

const FontMetrics& FontSlotMetrics(int slot) { return fonts.slots[ClampFontSlot(slot)].metrics; }

// The reference holds until ReloadFonts or CloseFonts frees the slots. A slot without a face
// returns the shared blank glyph and caches nothing, so it can render after a load.
const FontGlyph& GetFontGlyph(int slot, uint8_t character) {
    Slot& s = fonts.slots[ClampFontSlot(slot)];
    if (!s.face) return EmptyGlyph();
    auto& cached = s.cache[character];
    if (!cached) {
        cached = Render(s.face, character);
        ++fonts.rendered;
    }
    return *cached;
}

// Empty text is 0 wide but still one line high. Advances are summed without kerning, just as
// OutText moves its pen.
TextSize TtfTextSize(std::string_view text, int slot) {
    int width = 0;
    for (const char c : text) width += GetFontGlyph(slot, static_cast<uint8_t>(c)).advance;
    return {width, FontSlotMetrics(slot).line_height};
}

int TtfTextWidth(int slot, std::string_view text) { return std::abs(TtfTextSize(text, slot).width); }
int TtfTextHeight(int slot, std::string_view text) { return std::abs(TtfTextSize(text, slot).height); }

int NearestFontSlot(int height) {
    int best = 0;
    // The fixed-pitch slot is left out. The strict comparison keeps the lower slot on a tie: for
    // height 21, line heights 19 and 23 give the 19.
    for (int n = 1; n < kMonospaceSlot; ++n)
        if (std::abs(FontSlotMetrics(n).line_height - height) <
            std::abs(FontSlotMetrics(best).line_height - height))
            best = n;
    return best;
}

int RenderedGlyphCount() { return fonts.rendered; }
