/*
 * Reads a skin description with its pictures and text styles, fits it to the present cell grid,
 * and paints windows, buttons and the desktop from it. Loading stores pictures and styles first,
 * lets the later sections keep pointers to them by name, and ends with a pass that empties unused
 * pictures and recolours and converts the rest. Painting works from those pointers and picks sheet
 * tiles by the cell codes of a window. One shared Skin is used; LoadSkin detaches it before
 * changing it and attaches it again only after a successful load.
 */
#include "ui/skin/skin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/params/applied_parameters.h"
#include "foundation/core/error_types.h"
#include "foundation/files/resource_archive.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/trees/xml_node.h"
#include "ui/fonts/fonts.h"
#include "ui/fonts/text_drawing.h"
#include "ui/graphics/graphics_environment.h"
#include "ui/graphics/picture_files.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dirty_grid.h"
#include "ui/window/title_text.h"
#include "ui/window/window.h"

namespace {

constexpr const char* kSkinPrefix = "config\\orvtsc00.301@";
constexpr int kMinimumVersion = 2015;
constexpr int kTitleColour = 215;
// Tile column 2 in row 5 of the sheet, as 5 * 16 + 2 = 82; PaintInactive uses it for cells whose
// code is no frame tile.
constexpr int kInactiveTileCode = 82;
constexpr int kFocusedSheetDarkening = -64;
constexpr const char* kTablePictureNames[8] = {"freeupbmp",     "freedownbmp",    "checkupbmp",
                                               "checkdownbmp",  "inuseupbmp",     "inusedownbmp",
                                               "reservedupbmp", "reserveddownbmp"};

String Attribute(const XmlNode& node, const char* name, const char* fallback) {
    return node.GetText(name, fallback);
}

int AttributeInt(const XmlNode& node, const char* name, int fallback) { return node.GetInt(name, fallback); }

// The variant child of an element for the chosen width ("OPTIONS" + "800"), or null.
const XmlNode* Variant(const XmlNode& root, const char* element, int width) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", element, width);
    return root.Find(name);
}

// Picture rescaled from the design cells to the real ones.
Bitmap Rescaled(const Bitmap& picture, const SkinScale& scale) {
    int width = std::max(1, scale.X(picture.Width())), height = std::max(1, scale.Y(picture.Height()));
    Bitmap out(width, height, picture.Depth());
    out.StretchBlit(0, 0, width, height, picture, 0, 0, picture.Width(), picture.Height(), true);
    return out;
}

void Unused(SkinPicture& picture) {
    picture.bitmap = Bitmap();
    picture.mask = Bitmap();
}

}  // namespace

// Both Load functions start here, so a load that fails early leaves plain defaults and nothing of
// the previous skin. The pointers are reset together with the two containers because they point at
// their elements.
void Skin::Clear() {
    pictures_.clear();
    styles_.clear();
    outline_style_ = caption_style_ = nullptr;
    scale_ = SkinScale{10, 10, CellWidth > 0 ? CellWidth : 10, CellHeight > 0 ? CellHeight : 10};
    chosen_width_ = 0;
    use_masks_ = false;
    mask_brightness_ = 1.0;
    shadow_bevel_ = -1;
    label_colour_ = 255;
    keyboard_colour_ = -1;
    background_colour_ = 0x606060;
    foreground_colour_ = 0x999999;
    frame_sheet_ = frame_alpha_ = nofocus_mask_ = nofocus_sheet_ = nullptr;
    tile_columns_ = tile_rows_ = 0;
    tile_kinds_.fill(0);
    button_pictures_.fill(nullptr);
    button_caption_styles_.fill(nullptr);
    button_hotkey_style_ = nullptr;
    hotkey_offset_x_ = hotkey_offset_y_ = clip_margin_ = 0;
    table_pictures_.fill(nullptr);
    table_style_ = nullptr;
    background_ = nullptr;
    brick_ = true;
    toolbar_buttons_.fill(nullptr);
    toolbar7_buttons_.fill(Bitmap());
    toolbar_console_ = toolbar_led_ = toolbar_busy_ = toolbar_logo_ = nullptr;
    toolbar_hotkey_style_ = toolbar_caption_style_ = toolbar_caption7_style_ = console_style_ = clock_style_ =
        nullptr;
    toolbar_hotkey_x_ = toolbar_hotkey_y_ = toolbar_caption_x_ = toolbar_caption_y_ = 0;
    toolbar_icon_x_ = toolbar_icon_y_ = 0;
    toolbar_background_ = Bitmap();
}

bool Skin::Load(const char* prefix, const ThemeColours& theme, int low_memory) {
    Clear();
    String path(prefix);
    path.Append("skin.xml");
    std::optional<XmlNode> document = XmlNode::LoadFile(path.CStr(), XmlReadOptions{false, true});
    if (!document) return false;
    return Load(*document, prefix, theme, low_memory);
}

bool Skin::Load(const XmlNode& document, const char* prefix, const ThemeColours& theme, int low_memory) {
    Clear();
    // The document element, or the document itself when it holds the elements directly.
    const XmlNode* root = &document;
    if (root->Find("options") == nullptr && root->ChildCount() == 1 && root->Child(0)->IsElement())
        root = root->Child(0);
    // A missing version reads as 0 and is refused like an old one; the previous skin is already
    // gone by then.
    if (root->GetInt("options.version", 0) < kMinimumVersion) return false;

    // Each section picks its own variant, so scale_ can change from one section to the next and
    // holds for the parse call that follows. Width 0 means no variant: the section is skipped and
    // its fields keep the values from Clear.
    auto choose = [&](const char* element) {
        int width = ChooseVariantWidth(ScreenWidth, ScreenHeight,
                                       [&](int w) { return Variant(*root, element, w) != nullptr; });
        scale_ = DesignScale(width, CellWidth, CellHeight);
        chosen_width_ = width;
        return width != 0 ? Variant(*root, element, width) : nullptr;
    };
    // The order matters. OPTIONS decides whether AddPicture marks pictures for recolouring, and
    // BITMAPS and TEXTSTYLES fill the lists that later sections search by name. FinishPictures
    // follows all of them because it empties each picture not marked as used.
    if (const XmlNode* node = choose("OPTIONS")) ParseOptions(*node);
    if (const XmlNode* node = choose("BITMAPS")) ParseBitmaps(*node, prefix);
    if (const XmlNode* node = choose("TEXTSTYLES")) ParseTextStyles(*node);
    if (const XmlNode* node = choose("BACKGROUND")) ParseBackground(*node, low_memory);
    if (const XmlNode* node = choose("WINDOW")) ParseWindow(*node);
    if (const XmlNode* node = choose("TOOLBAR")) ParseToolbar(*node, low_memory);
    if (const XmlNode* node = choose("BUTTON")) ParseButton(*node, low_memory);
    FinishPictures(theme);
    AddToolbarFallbacks(theme.window >= 0 ? theme.window : background_colour_, low_memory);
    return true;
}

// The returned pointer is used after further additions, so the container must keep its elements in
// place when it grows. A recolour value of -1, or a skin without masks, exempts the picture from
// theme recolouring.
SkinPicture* Skin::AddPicture(const String& name, Bitmap bitmap, int recolour) {
    SkinPicture& picture = pictures_.emplace_back();
    picture.name = name;
    picture.recolour = recolour;
    picture.bitmap = std::move(bitmap);
    if (use_masks_ && recolour != -1) picture.flags |= kSkinPictureRecolour;
    return &picture;
}

// A lookup also marks the picture as used, which saves it from being emptied in FinishPictures.
// The first of several equal names wins.
SkinPicture* Skin::FindPicture(const char* name) {
    for (SkinPicture& picture : pictures_)
        if (picture.name.EqualsNoCase(String(name))) {
            picture.flags |= kSkinPictureUsed;
            return &picture;
        }
    return nullptr;
}

const TextStyle* Skin::FindStyle(const char* name) const {
    for (const TextStyle& style : styles_)
        if (style.name.EqualsNoCase(String(name))) return &style;
    return nullptr;
}

// Writes *entry even when the picture is unknown (null) or has no pixels, but leaves it untouched
// when the attribute is missing or empty, so callers set it to null first.
const Bitmap* Skin::PictureBitmap(const XmlNode& node, const char* attribute, SkinPicture** entry) {
    std::optional<String> name = node.GetText(attribute);
    if (!name || name->IsEmpty()) return nullptr;
    SkinPicture* picture = FindPicture(name->CStr());
    if (entry != nullptr) *entry = picture;
    return picture != nullptr && picture->bitmap.HasPixels() ? &picture->bitmap : nullptr;
}

void Skin::ParseOptions(const XmlNode& node) {
    use_masks_ = AttributeInt(node, "usemasks", 0) != 0;
    mask_brightness_ = node.GetDouble("maskbrightness", 1.0);
    shadow_bevel_ = AttributeInt(node, "shadow_bevel", -1);
    // Colours are packed with red in the low byte; a negative one passes through as -1. Label and
    // keyboard become palette indexes, while background and foreground stay packed because
    // FinishPictures hands them to Recolour.
    auto palette = [](int colour) {
        return colour < 0 ? -1
                          : RgbToPaletteIndex(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    };
    label_colour_ = palette(ParseSkinColour(Attribute(node, "label", "#FFFFFF").View()));
    keyboard_colour_ = palette(ParseSkinColour(Attribute(node, "keyboard", "#AAAAAA").View()));
    background_colour_ = ParseSkinColour(Attribute(node, "background", "#606060").View());
    foreground_colour_ = ParseSkinColour(Attribute(node, "foreground", "#999999").View());
}

void Skin::ParseBitmaps(const XmlNode& node, const char* prefix) {
    for (const auto& child : node.Children()) {
        if (!child->IsElement()) continue;
        String path(prefix);
        path.Append(child->GetText("file", "").View());
        std::optional<Bitmap> picture = LoadPictureFile(path.CStr());
        // One missing picture does not fail the skin; later lookups of its name simply find
        // nothing.
        if (!picture) {
            Log(LogCategory::Flow, 2, "skin picture %s not found", path.CStr());
            continue;
        }
        // Rescaled whenever the design cell is not the real one, so that tile sheets and button
        // pictures keep their cells on every screen size.
        if (!scale_.IsIdentity()) picture = Rescaled(*picture, scale_);
        AddPicture(child->Name(), std::move(*picture),
                   ParseSkinColour(child->GetText("redcolor", "FFFFFF").View()));
    }
}

void Skin::ParseTextStyles(const XmlNode& node) {
    bool scaled = ScreenWidth != 1360;
    for (const auto& child : node.Children()) {
        // A style without layers is read as an empty leaf; it still counts (it hides key names).
        if (child->Name().IsEmpty()) continue;
        TextStyle& style = styles_.emplace_back();
        style.name = child->Name();
        for (const auto& layer_node : child->Children()) {
            if (!layer_node->IsElement() || static_cast<int>(style.layers.size()) >= TextStyle::kMaxLayers)
                continue;
            TextLayer layer;
            int dx = AttributeInt(*layer_node, "x", 0), dy = AttributeInt(*layer_node, "y", 0);
            layer.dx = static_cast<int16_t>(scaled ? scale_.X(dx) : dx);
            layer.dy = static_cast<int16_t>(scaled ? scale_.Y(dy) : dy);
            layer.effect = Attribute(*layer_node, "effect", "COPY").EqualsNoCase(String("LIGHT"))
                               ? TextEffect::Light
                               : TextEffect::Copy;
            String colour = Attribute(*layer_node, "color", "-1");
            // A leading # marks an RGB value, which is reduced to the colour cube; other text is
            // read as a plain number.
            if (colour.StartsWith("#")) {
                int value = ParseSkinColour(colour.View());
                layer.colour = static_cast<int16_t>(
                    value < 0 ? -1 : QuantiseToCube(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
            } else {
                layer.colour = static_cast<int16_t>(layer_node->GetInt("color", -1));
            }
            style.layers.push_back(layer);
        }
    }
    outline_style_ = FindStyle("textoutline");
}

void Skin::ParseBackground(const XmlNode& node, int low_memory) {
    // Returning before the lookup leaves the picture unmarked, so FinishPictures frees its pixels
    // unless another section names it.
    if (low_memory > 2) return;
    background_ = PictureBitmap(node, "bitmap");
    brick_ = Attribute(node, "fillmethod", "brick").EqualsNoCase(String("brick"));
}

// Sets up a frame only from a sheet with pixels and a one-byte mask of exactly its size. Each
// early return leaves all four frame pointers null, so they are set together or not at all. Tiles
// beyond kMaxTileColumns x kMaxTileRows are ignored.
void Skin::ParseWindow(const XmlNode& node) {
    caption_style_ =
        node.GetText("captionstyle") ? FindStyle(node.GetText("captionstyle", "").CStr()) : nullptr;
    SkinPicture* sheet_entry = nullptr;
    SkinPicture* alpha_entry = nullptr;
    PictureBitmap(node, "focusbmp", &sheet_entry);
    PictureBitmap(node, "alpha", &alpha_entry);
    if (sheet_entry == nullptr || alpha_entry == nullptr || !sheet_entry->bitmap.HasPixels()) return;
    Bitmap& sheet = sheet_entry->bitmap;
    Bitmap& alpha = alpha_entry->bitmap;
    if (alpha.Depth() != 1) Bitmap::SplitAlpha(sheet, alpha);
    if (alpha.Depth() != 1 || alpha.Width() != sheet.Width() || alpha.Height() != sheet.Height()) return;
    int columns = std::min(kMaxTileColumns, sheet.Width() / std::max(1, CellWidth));
    int rows = std::min(kMaxTileRows, sheet.Height() / std::max(1, CellHeight));
    // A sheet under 8 x 8 tiles cannot give a frame: the windows keep the plain one.
    if (columns < 8 || rows < 8) return;
    tile_columns_ = columns;
    tile_rows_ = rows;
    tile_kinds_ = ComputeTileKinds(alpha, columns, rows, CellWidth, CellHeight);
    // Keeps the general depth conversion in FinishPictures away from the sheet, which is converted
    // separately at the end there.
    sheet_entry->flags |= kSkinPictureOwnDepth;
    frame_sheet_ = &sheet;
    frame_alpha_ = &alpha;

    // The unfocused mask is the focused one raised by 128 and capped: 0 becomes 128, 100 becomes
    // 228 and 200 becomes 255. Without the cap, higher values would wrap round in the byte.
    Bitmap unfocused_mask = alpha;
    for (int y = 0; y < unfocused_mask.Height(); ++y) {
        uint8_t* row = unfocused_mask.Row(y);
        for (int x = 0; x < unfocused_mask.Width(); ++x)
            row[x] = static_cast<uint8_t>(std::min(255, row[x] + 128));
    }
    Bitmap unfocused_sheet = sheet;
    unfocused_sheet.ResetClip();
    unfocused_sheet.FillRectShade(0, 0, sheet.Width() - 1, sheet.Height() - 1, kFocusedSheetDarkening);
    // Both copies get recolour -1, so theme colours do not touch them. They are marked as used by
    // hand because no lookup by name does it, and the mask must stay at one byte a pixel on any
    // screen depth.
    SkinPicture* mask_entry = AddPicture("NOFOCUSMASK", std::move(unfocused_mask), -1);
    SkinPicture* sheet2_entry = AddPicture("NOFOCUSBMP", std::move(unfocused_sheet), -1);
    mask_entry->flags |= kSkinPictureUsed | kSkinPictureOwnDepth;
    sheet2_entry->flags |= kSkinPictureUsed;
    nofocus_mask_ = &mask_entry->bitmap;
    nofocus_sheet_ = &sheet2_entry->bitmap;
    alpha_entry->flags |= kSkinPictureOwnDepth;
}

void Skin::ParseButton(const XmlNode& node, int low_memory) {
    const char* pictures[3] = {"upbmp", "downbmp", "disablebmp"};
    const char* styles[3] = {"capstyleup", "capstyledown", "capstyledisable"};
    for (int i = 0; i < 3; ++i) {
        SkinPicture* entry = nullptr;
        PictureBitmap(node, pictures[i], &entry);
        if (entry != nullptr && entry->bitmap.HasPixels()) {
            // Two states may name the same picture, so its mask is split off just once. A state
            // without a usable picture keeps its null entry, and PaintNinePart then returns false
            // for it.
            if (!entry->mask.HasPixels()) entry->mask = SplitHighlightMask(entry->bitmap, mask_brightness_);
            button_pictures_[i] = entry;
        }
        std::optional<String> style = node.GetText(styles[i]);
        button_caption_styles_[i] = style ? FindStyle(style->CStr()) : nullptr;
    }
    std::optional<String> hotkey = node.GetText("hotkeystyle");
    button_hotkey_style_ = hotkey ? FindStyle(hotkey->CStr()) : nullptr;
    hotkey_offset_x_ = scale_.X(AttributeInt(node, "hotkeyoffx", 0));
    hotkey_offset_y_ = scale_.X(AttributeInt(node, "hotkeyoffy", 0));
    clip_margin_ = AttributeInt(node, "clipmargin", 0);
    const XmlNode* tables = node.Find("tablebutton");
    if (tables == nullptr || low_memory > 2) return;
    for (int i = 0; i < 8; ++i) {
        bool down = i % 2 == 1;
        // Odd indexes are the down pictures, looked up at level 0 alone; levels 1 and 2 take just
        // indexes 0, 2, 4 and 6.
        if (down && low_memory != 0) continue;
        table_pictures_[i] = PictureBitmap(*tables, kTablePictureNames[i]);
    }
    std::optional<String> money = tables->GetText("moneystyle");
    table_style_ = money ? FindStyle(money->CStr()) : nullptr;
}

void Skin::FinishPictures(const ThemeColours& theme) {
    int window = theme.window >= 0 ? theme.window : background_colour_;
    int button = theme.button >= 0 ? theme.button : foreground_colour_;
    // Runs before the loop, while unused pictures still have their pixels and no picture has been
    // recoloured.
    MakeToolbar7Pictures(window, theme.button);
    for (SkinPicture& picture : pictures_) {
        if ((picture.flags & kSkinPictureUsed) == 0) {
            Unused(picture);
            continue;
        }
        if ((picture.flags & kSkinPictureRecolour) != 0) {
            // The theme's second button colour replaces just the value kSecondButtonColour; a
            // button2 of 0 counts as not set.
            int third = picture.recolour == kSecondButtonColour && theme.button2 != 0 ? theme.button2
                                                                                      : picture.recolour;
            Recolour(picture.bitmap, window, button, third, mask_brightness_);
        }
        // Conversion follows recolouring, so Recolour works on the pixels as loaded. Pictures
        // flagged with their own depth, such as the masks, are passed over.
        if ((picture.flags & kSkinPictureOwnDepth) == 0 && picture.bitmap.Depth() != ScreenDepth())
            picture.bitmap.ConvertDepth(ScreenDepth(), kConvertDiffuse);
    }
    // The frame sheet goes to the screen depth after its masks were taken.
    for (SkinPicture& picture : pictures_)
        if (&picture.bitmap == frame_sheet_ && picture.bitmap.Depth() != ScreenDepth())
            picture.bitmap.ConvertDepth(ScreenDepth(), kConvertDiffuse);
}

int Skin::TileKind(int tx, int ty) const {
    if (tx < 0 || ty < 0 || tx >= kMaxTileColumns || ty >= kMaxTileRows) return kOutsideTile;
    // The row stride is 16 whatever the sheet's width, to match the cell codes, which the painters
    // split with % 16 and / 16.
    return tile_kinds_[ty * 16 + tx];
}

// Border tiles keep their place and the tiles between them are picked at random. With n = 16 (half
// = 5), a tab of 20 and w = 40, columns 0-1 take tiles 0-1, 2-18 take 2-6, 19-20 the tab end 7-8,
// 21-39 take 9-13, and 40-41 the right border 14-15.
FrameTile Skin::FrameShape(const Window& window, int x, int y) const {
    if (!HasFrames()) return FrameTile{};
    int n = tile_columns_, m = tile_rows_, w = window.width, h = window.height;
    // The upper bound is at least 3 because std::clamp needs its low bound not to exceed the high
    // one, even for a narrow window.
    int tab = std::clamp(window.title_tab_width, 3, std::max(3, w - 2));
    FrameRandom random(x, y);
    int half = (n - 6) / 2;
    int tx;
    if (x <= 1)
        tx = x;
    else if (x < tab - 1)
        tx = 2 + static_cast<int>(random.Next() % static_cast<uint32_t>(std::max(1, half)));
    else if (x <= tab)
        tx = half + x - tab + 3;
    else if (x < w)
        tx = half + 4 + static_cast<int>(random.Next() % static_cast<uint32_t>(std::max(1, n - 6 - half)));
    else
        tx = x + n - w - 2;
    // Rows 0-4 and the last two are fixed. The divisor m - 7 relies on the minimum of 8 rows in
    // ParseWindow: 8 gives 1, while 7 would divide by zero.
    int ty;
    if (y <= 4)
        ty = y;
    else if (y < h + 2)
        ty = 5 + static_cast<int>(random.Next() % static_cast<uint32_t>(m - 7));
    else
        ty = y + m - h - 4;
    tx = std::clamp(tx, 0, n - 1);
    ty = std::clamp(ty, 0, m - 1);
    return FrameTile{TileKind(tx, ty), tx, ty};
}

bool Skin::IsTileTranslucent(int code) const {
    return HasFrames() && code <= kCellFrameTileLast && TileKind(code % 16, code / 16) == kTranslucentTile;
}

// Paints the cells that touch the present clip according to their codes, then the client colour
// and the title. The frame sheet and mask are used unchecked, so the skin must have frames when
// this is called.
void Skin::PaintFrame(Window& window) {
    Bitmap& screen = ScreenBitmap;
    PixelRect clip = screen.Clip();
    bool own_colour = window.back_color != kDefaultWindowColor;
    for (int row = 0; row < window.FrameRows(); ++row) {
        int y1 = CellY(window.top + row), y2 = CellY(window.top + row + 1) - 1;
        if (y2 < clip.y1 || y1 > clip.y2) continue;
        for (int column = 0; column < window.FrameColumns(); ++column) {
            int x1 = CellX(window.left + column), x2 = CellX(window.left + column + 1) - 1;
            if (x2 < clip.x1 || x1 > clip.x2) continue;
            // Client cells are columns 1 to width and rows 3 to height + 2. In a window with its
            // own colour they are skipped here and filled in one piece after the loop, or left
            // untouched for kNoBackground.
            bool client = column >= 1 && column <= window.width && row >= 3 && row < window.height + 3;
            int code = window.CellCode(column, row);
            if (code > kCellFrameTileLast || (own_colour && client)) continue;
            int tx = code % 16, ty = code / 16;
            // Limited to one tile, since a larger copy would take in pixels of the neighbouring
            // tile in the sheet.
            int width = std::min(x2 - x1 + 1, CellWidth), height = std::min(y2 - y1 + 1, CellHeight);
            if (TileKind(tx, ty) == kTranslucentTile)
                screen.BlitMasked(x1, y1, *frame_sheet_, *frame_alpha_, tx * CellWidth, ty * CellHeight,
                                  width, height);
            else
                screen.Blit(x1, y1, *frame_sheet_, tx * CellWidth, ty * CellHeight, width, height);
        }
    }
    // A window of its own colour keeps the frame ring of the skin and fills its client area.
    if (own_colour && window.back_color != kNoBackground)
        screen.FillRect(window.client.x1, window.client.y1, window.client.x2, window.client.y2,
                        window.back_color);
    // The centre of title_tab_width + 1 columns, multiplied before halving so that half a column
    // survives: left 10, tab 20 and 10-pixel cells give 41 * 10 / 2 = 205. y is the middle of the
    // second frame row.
    int x = (2 * window.left + window.title_tab_width + 1) * CellWidth / 2;
    int y = window.top * CellHeight + CellHeight * 3 / 2;
    int text_height = FontsLoaded() ? FontSlotHeight(kTitleFontSlot) : 0;
    if (caption_style_ != nullptr) {
        DrawStyledText(caption_style_, screen, x, y - text_height / 2, kTitleFontSlot, kAlignCentreX,
                       window.title, kTitleColour);
        return;
    }
    int text_width = TitleTextWidth(window.title);
    DrawTitleText(screen, x - text_width / 2, y - text_height / 2, window.title, kTitleColour);
}

// Draws every cell that is not outside through the unfocused mask, client area included, and adds
// no title or fill. It needs the two unfocused pictures that ParseWindow makes along with the
// frame.
void Skin::PaintInactive(Window& window) {
    Bitmap& screen = ScreenBitmap;
    PixelRect clip = screen.Clip();
    for (int row = 0; row < window.FrameRows(); ++row) {
        int y1 = CellY(window.top + row), y2 = CellY(window.top + row + 1) - 1;
        if (y2 < clip.y1 || y1 > clip.y2) continue;
        for (int column = 0; column < window.FrameColumns(); ++column) {
            int x1 = CellX(window.left + column), x2 = CellX(window.left + column + 1) - 1;
            if (x2 < clip.x1 || x1 > clip.x2) continue;
            int code = window.CellCode(column, row);
            if (code == kCellOutside) continue;
            if (code > kCellFrameTileLast) code = kInactiveTileCode;
            int tx = code % 16, ty = code / 16;
            int width = std::min(x2 - x1 + 1, CellWidth), height = std::min(y2 - y1 + 1, CellHeight);
            screen.BlitMasked(x1, y1, *nofocus_sheet_, *nofocus_mask_, tx * CellWidth, ty * CellHeight, width,
                              height);
        }
    }
}

bool Skin::PaintNinePart(Bitmap& target, int x, int y, int w, int h, SkinButtonState state) {
    SkinPicture* entry = button_pictures_[static_cast<int>(state)];
    if (entry == nullptr || w <= 0 || h <= 0) return false;
    const Bitmap& picture = entry->bitmap;
    int cw = std::max(1, CellWidth), ch = std::max(1, CellHeight);
    int columns = picture.Width() / cw, rows = picture.Height() / ch;
    // The corners take two cells at each end, so 5 is the least that leaves a centre cell between
    // them (5 / 2 = 2).
    if (columns < 5 || rows < 5) return false;
    // The source cell of target cell i of n along a side of the picture with cells cells: two-cell
    // corners, two-cell pieces along the edges, and the centre cell inside.
    auto source = [](int i, int n, int cells, bool edge) {
        // With a picture of 6 cells, a target of 7 takes cells 0, 1, 2, 3, 2, 4, 5 along an edge
        // and 0, 1, 3, 3, 3, 4, 5 inside. Short targets keep what fits of the corners: 3 cells
        // take 0, 1, 5 and a single one takes 0.
        int head = std::min(2, (n + 1) / 2), tail = std::min(2, n / 2);
        if (i < head) return i;
        if (i >= n - tail) return cells - (n - i);
        return edge ? 2 + (i - 2) % 2 : cells / 2;
    };
    for (int j = 0; j < h; ++j) {
        int y1 = CellY(y + j), height = std::min(CellY(y + j + 1) - y1, ch);
        bool row_edge = j < 2 || j >= h - 2;
        for (int i = 0; i < w; ++i) {
            int x1 = CellX(x + i), width = std::min(CellX(x + i + 1) - x1, cw);
            bool column_edge = i < 2 || i >= w - 2;
            int sx = source(i, w, columns, row_edge) * cw;
            int sy = source(j, h, rows, column_edge) * ch;
            if ((row_edge || column_edge) && entry->mask.HasPixels())
                target.BlitMasked(x1, y1, picture, entry->mask, sx, sy, width, height);
            else
                target.Blit(x1, y1, picture, sx, sy, width, height);
        }
    }
    return true;
}

bool Skin::PaintBackground(Bitmap& target, int x1, int y1, int x2, int y2) const {
    if (background_ == nullptr) return false;
    const Bitmap& picture = *background_;
    int width = x2 - x1 + 1, height = y2 - y1 + 1;
    // Both ways of painting below can reach outside the rectangle, so the clip has to last until
    // the return.
    ClipScope clip(target, x1, y1, x2, y2);
    // A picture that covers the area in both directions is centred and its overhang cut off: 140
    // pixels over a width of 100 start at x1 - 20. One that falls short in either direction is
    // tiled instead.
    if (picture.Width() >= width && picture.Height() >= height) {
        target.Blit(x1 + (width - picture.Width()) / 2, y1 + (height - picture.Height()) / 2, picture, 0, 0,
                    picture.Width(), picture.Height());
        return true;
    }
    int pw = std::max(1, picture.Width()), ph = std::max(1, picture.Height());
    int row = 0;
    // Tiling starts half a picture above the area. With brick, every second row begins half a
    // picture further left, which staggers the joints and still covers the left edge: pw = 64
    // starts at x1 - 32.
    for (int y = y1 - ph / 2; y <= y2; y += ph, ++row) {
        int shift = brick_ && row % 2 == 1 ? pw / 2 : 0;
        for (int x = x1 - shift; x <= x2; x += pw) target.Blit(x, y, picture, 0, 0, pw, ph);
    }
    return true;
}

Skin& ActiveSkin() {
    // Built at the first call and never replaced, so the address given to SetWindowSkin and
    // SetComponentSkin stays valid across reloads.
    static Skin skin;
    return skin;
}

void LoadSkin(const ResourceArchive* branding) {
    // Keeps its value between calls, so a broken skin queues its error once, however often
    // LoadSkin runs.
    static bool reported = false;
    Skin& skin = ActiveSkin();
    const AppliedParameters& parameters = CurrentParameters();
    ThemeColours theme{parameters.window_colour, parameters.button_colour, parameters.button_colour2};
    // Windows and components let go of the skin before Load empties the pictures they would paint
    // from.
    SetWindowSkin(nullptr);
    SetComponentSkin(nullptr);
    bool loaded = skin.Load(kSkinPrefix, theme, LowMemoryLevel());
    // Has to follow Load, whose Clear empties the toolbar background. With 10 x 10 cells the strip
    // is 70 x 600 pixels, or 600 x 70 when turned. A missing or unreadable member changes nothing.
    if (branding != nullptr) {
        // A delivered toolbar picture takes the logo strip's place, at the strip's size.
        std::optional<String> member =
            branding->ReadMember(ScreenTurned ? "horizontal_toolbar.bmp" : "vertical_toolbar.bmp");
        std::optional<Bitmap> picture = member ? BitmapFromMemory(member->View()) : std::nullopt;
        if (picture) {
            picture->ConvertDepth(ScreenDepth(), kConvertDiffuse);
            int w = (ScreenTurned ? 60 : 7) * CellWidth, h = (ScreenTurned ? 7 : 60) * CellHeight;
            Bitmap strip(w, h, ScreenDepth());
            strip.StretchBlit(0, 0, w, h, *picture, 0, 0, picture->Width(), picture->Height(), true);
            skin.SetToolbarBackground(std::move(strip));
        }
    }
    Graphics().skin_frame_shade = loaded ? skin.FrameShade() : -1;
    if (!loaded) {
        // Drops whatever the failed load left, and a delivered toolbar strip with it; both skin
        // pointers stay null.
        skin.Clear();
        if (!reported) QueueError(ErrorType::Database, "Invalid skin file");
        reported = true;
    } else {
        SetWindowSkin(&skin);
        SetComponentSkin(&skin);
    }
    SetSkinTextDrawer(DrawOutlinedText);
    // Comes last, so the windows are worked out anew with the skin, or its absence, already in
    // place.
    RecomputeAllWindows();
}

// Detaches before clearing, as LoadSkin does, but does not recompute the windows.
void ReleaseSkin() {
    SetWindowSkin(nullptr);
    SetComponentSkin(nullptr);
    ActiveSkin().Clear();
    Graphics().skin_frame_shade = -1;
}

void PaintSkinToolbar(Bitmap& screen, int x, int y, int w, int h) {
    (void)ActiveSkin().PaintToolbar(screen, x, y, w, h);
}

bool PaintSkinBackground() {
    // The work area without the toolbar: 650 x 600 pixels in the 800 x 600 mode, and 600 x 660
    // when that mode is turned.
    int width = ScreenTurned ? ScreenWidth : CellX(WorkColumns),
        height = ScreenTurned ? CellY(WorkRows) : ScreenHeight;
    return ActiveSkin().PaintBackground(ScreenBitmap, 0, 0, width - 1, height - 1);
}
