#pragma once
// The skin: the look of windows, buttons, the toolbar and the desktop drawn from pictures in place
// of the plain look. One XML file, "skin.xml", inside the group file config\orvtsc00.301 names its
// pictures (beside it in the group file) and text styles, each element in variants per screen
// width; every measure is given in the variant's design cells and scaled to the real cells.
// Without a skin, or for a part it leaves out, everything is drawn plainly.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "ui/components/component_skin.h"
#include "ui/graphics/bitmap.h"
#include "ui/skin/skin_measures.h"
#include "ui/window/window_skin.h"

class ResourceArchive;
class XmlNode;

// Flags of a skin picture.
enum SkinPictureFlags : int {
    kSkinPictureUsed = 1,
    kSkinPictureRecolour = 2,  // recoloured with the theme colours
    kSkinPictureOwnDepth = 4,  // keeps its depth when the others go to the screen depth
};

struct SkinPicture {
    String name;
    int flags = 0;
    int recolour = -1;
    Bitmap bitmap;
    // 8-bit transparency (0 opaque, 255 clear), split off button pictures; empty when none.
    Bitmap mask;
};

enum class TextEffect : int { Copy = 0, Light = 1 };

// One pass of a styled text: the text drawn offset, in a colour (-1: the caller's) or, for Light,
// the pixels under the glyphs shaded by a percentage.
struct TextLayer {
    int16_t dx = 0;
    int16_t dy = 0;
    TextEffect effect = TextEffect::Copy;
    int16_t colour = -1;
};

struct TextStyle {
    static constexpr int kMaxLayers = 16;
    String name;
    std::vector<TextLayer> layers;
};

// Button states of the nine-part pictures.
enum class SkinButtonState : int { Up = 0, Down = 1, Disabled = 2 };

// The theme colours a recolour mixes: window, button and the button's second colour (blue in the
// high byte; -1 for none).
struct ThemeColours {
    int window = -1;
    int button = -1;
    int button2 = 0;
};

class Skin final : public WindowSkin, public ComponentSkin {
  public:
    static constexpr int kMaxTileColumns = 16;
    static constexpr int kMaxTileRows = 14;
    static constexpr int kTranslucentTile = 4;
    static constexpr int kOutsideTile = 1;
    static constexpr int kOpaqueTile = 2;
    // The second button colour takes the place of a recolour colour of this value.
    static constexpr int kSecondButtonColour = 460220;

    // Frees everything and reads "skin.xml" from the folder prefix (the group file member prefix in
    // the program). False when the file is missing, unreadable or older than version 2015; the
    // skin then stays empty (plain look).
    [[nodiscard]] bool Load(const char* prefix, const ThemeColours& theme, int low_memory);
    // The same from a parsed document, pictures read through the prefix.
    [[nodiscard]] bool Load(const XmlNode& document, const char* prefix, const ThemeColours& theme,
                            int low_memory);
    void Clear();

    bool HasFrames() const { return frame_sheet_ != nullptr; }
    const SkinScale& Scale() const { return scale_; }
    int FrameShade() const { return shadow_bevel_; }
    int ChosenWidth() const { return chosen_width_; }
    int TileColumns() const { return tile_columns_; }
    int TileRows() const { return tile_rows_; }
    int TileKind(int tx, int ty) const;

    // Pictures and styles by name (a lookup marks the picture used); null when there is none.
    SkinPicture* FindPicture(const char* name);
    const TextStyle* FindStyle(const char* name) const;
    const TextStyle* OutlineStyle() const { return outline_style_; }
    int PictureCount() const { return static_cast<int>(pictures_.size()); }

    // WindowSkin: the frame shape, translucent tiles, frames and the veil over inactive windows.
    FrameTile FrameShape(const Window& window, int x, int y) const override;
    bool IsTileTranslucent(int code) const override;
    bool PaintsFrames() const override { return HasFrames(); }
    void PaintFrame(Window& window) override;
    bool PaintsInactive() const override { return nofocus_mask_ != nullptr && nofocus_sheet_ != nullptr; }
    void PaintInactive(Window& window) override;

    // A button's background in cells from the picture of its state; false without that picture (the
    // caller draws the plain frame).
    bool PaintNinePart(Bitmap& target, int x, int y, int w, int h, SkinButtonState state);
    // The work-area background in pixels; false when the skin has none.
    bool PaintBackground(Bitmap& target, int x1, int y1, int x2, int y2) const;

    // ComponentSkin: skinned buttons, table buttons, key frames and the two colours.
    bool PaintButton(Button& button) override;
    bool PaintTwoPartButton(Button& button) override;
    bool PaintFrame(int column, int row, int width, int height, FrameState state) override;
    int LabelColor() const override { return label_colour_; }
    int KeyboardColor() const override { return keyboard_colour_; }

    int ClipMargin() const { return clip_margin_; }

    // The toolbar area of the desktop, a rectangle of cells; false without toolbar pictures.
    bool PaintToolbar(Bitmap& target, int x, int y, int w, int h);
    // The picture a branding delivery puts in place of the logo strip (already at the strip's size).
    void SetToolbarBackground(Bitmap picture) { toolbar_background_ = std::move(picture); }

    // Recolours a 3- or 4-byte picture: its bytes are weights of the window, button and recolour
    // colours, the sum scaled by the mask brightness.
    static void Recolour(Bitmap& picture, int window, int button, int recolour, double brightness);
    // Splits a highlight mask off a button picture: strong red marks transparency, which is taken
    // out of the picture.
    static Bitmap SplitHighlightMask(Bitmap& picture, double brightness);
    // The tile kinds of a sheet's alpha mask, in tile_columns x tile_rows tiles of the real cell size.
    static std::array<uint8_t, 16 * 14> ComputeTileKinds(const Bitmap& alpha, int columns, int rows,
                                                         int cell_width, int cell_height);

  private:
    SkinPicture* AddPicture(const String& name, Bitmap bitmap, int recolour);
    void ParseOptions(const XmlNode& node);
    void ParseBitmaps(const XmlNode& node, const char* prefix);
    void ParseTextStyles(const XmlNode& node);
    void ParseBackground(const XmlNode& node, int low_memory);
    void ParseWindow(const XmlNode& node);
    void ParseButton(const XmlNode& node, int low_memory);
    void ParseToolbar(const XmlNode& node, int low_memory);
    void AddToolbarFallbacks(int window_colour, int low_memory);
    void FinishPictures(const ThemeColours& theme);
    // Copies the toolbar button pictures (still in weights) for button 7 and recolours them.
    void MakeToolbar7Pictures(int window, int button);
    // The landscape console's status line (the clock, or the business day's weekday and date,
    // rolling in and out; "LockClock" keeps the time) and the status indicator below the LEDs.
    void PaintRollingClock(Bitmap& target, const String& time_text) const;
    void PaintStatusIndicator(Bitmap& target) const;
    const Bitmap* PictureBitmap(const XmlNode& node, const char* attribute, SkinPicture** entry = nullptr);

    std::deque<SkinPicture> pictures_;
    std::deque<TextStyle> styles_;
    const TextStyle* outline_style_ = nullptr;
    const TextStyle* caption_style_ = nullptr;
    SkinScale scale_;
    int chosen_width_ = 0;

    // Options.
    bool use_masks_ = false;
    double mask_brightness_ = 1.0;
    int shadow_bevel_ = -1;
    int label_colour_ = 255;
    int keyboard_colour_ = -1;
    int background_colour_ = 0x606060;
    int foreground_colour_ = 0x999999;

    // Window frames.
    const Bitmap* frame_sheet_ = nullptr;
    const Bitmap* frame_alpha_ = nullptr;
    const Bitmap* nofocus_mask_ = nullptr;
    const Bitmap* nofocus_sheet_ = nullptr;
    int tile_columns_ = 0;
    int tile_rows_ = 0;
    std::array<uint8_t, 16 * 14> tile_kinds_{};

    // Buttons.
    std::array<SkinPicture*, 3> button_pictures_{};
    std::array<const TextStyle*, 3> button_caption_styles_{};
    const TextStyle* button_hotkey_style_ = nullptr;
    int hotkey_offset_x_ = 0;
    int hotkey_offset_y_ = 0;
    int clip_margin_ = 0;
    std::array<const Bitmap*, 8> table_pictures_{};
    const TextStyle* table_style_ = nullptr;

    // Toolbar: button pictures disabled, up and down, the console, its LEDs and the logo strip.
    std::array<const Bitmap*, 3> toolbar_buttons_{};
    // Toolbar button 7's own copies of the three button pictures, recoloured with its own colours.
    std::array<Bitmap, 3> toolbar7_buttons_{};
    const Bitmap* toolbar_console_ = nullptr;
    const Bitmap* toolbar_led_ = nullptr;
    const Bitmap* toolbar_busy_ = nullptr;
    const Bitmap* toolbar_logo_ = nullptr;
    const TextStyle* toolbar_hotkey_style_ = nullptr;
    const TextStyle* toolbar_caption_style_ = nullptr;
    const TextStyle* toolbar_caption7_style_ = nullptr;
    const TextStyle* console_style_ = nullptr;
    const TextStyle* clock_style_ = nullptr;
    int toolbar_hotkey_x_ = 0, toolbar_hotkey_y_ = 0, toolbar_caption_x_ = 0, toolbar_caption_y_ = 0;
    int toolbar_icon_x_ = 0, toolbar_icon_y_ = 0;
    Bitmap toolbar_background_;

    // Background.
    const Bitmap* background_ = nullptr;
    bool brick_ = true;
};

// Text in a style: without one the text over its shadow; otherwise each layer in turn at its
// offset, Copy in the layer's colour (the given one for -1), Light shading what lies under the
// glyphs by the layer's percentage.
void DrawStyledText(const TextStyle* style, Bitmap& bitmap, int x, int y, int slot, int align,
                    std::string_view text, int colour);
// Text in the skin's "textoutline" style; false when the skin has none.
bool DrawOutlinedText(Bitmap& bitmap, int x, int y, int slot, int align, std::string_view text, int colour);

// The program's skin.
Skin& ActiveSkin();
// The console's status line at a tick count: the time in the first of four phases of 500 ticks,
// else the business day's short weekday name, then "day / month", then the weekday again.
String RollingClockText(int64_t ticks, const String& time_text, DayNumber business_day);
// Its width at a tick count: 0 at every 500th tick, then growing over 10 steps of 5 ticks to the
// full width and shrinking again over the last 10.
int RollingClockWidth(int64_t ticks, int width);

// Loads config\orvtsc00.301@skin.xml for the present screen (the desktop set-up calls it at start
// and after a redraw request) and makes it the window skin; reports "Invalid skin file" (once)
// when it cannot be used.
void LoadSkin(const ResourceArchive* branding);
// The desktop's calls: the toolbar cells, and the work-area background inside the screen's clip
// (false when the skin has none, so the desktop colour is used).
void PaintSkinToolbar(Bitmap& screen, int x, int y, int w, int h);
bool PaintSkinBackground();

// Frees the skin and returns every window to the plain look (at shutdown and before a new mode).
void ReleaseSkin();
