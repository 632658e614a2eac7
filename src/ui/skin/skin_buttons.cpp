// The skin's button painters: nine-part buttons with icon, picture, badges, hotkey and caption
// lines; table buttons by table state; and the frames of keys.
#include <algorithm>
#include <cstring>

#include "ui/components/button.h"
#include "ui/components/component_text.h"
#include "ui/components/text_wrap.h"
#include "ui/graphics/glyphs.h"
#include "ui/input/keyboard_layout.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/skin/skin.h"
#include "ui/window/window.h"

namespace {

constexpr int kBadgeSlot = 1;
constexpr int kBadgeColour = 255;
constexpr int kPressedBrightening = 20;
// Table states by colour word: free, bill requested, in use, reserved. Word 2 (free, not yet used
// today) stays an ordinary button so that it differs from 1.
constexpr int kTableWords[4] = {1, 3, 4, 5};
// The inside of a table button without its picture, one palette colour per state.
const int kTableFill[4] = {QuantiseToCube(46, 74, 58), QuantiseToCube(160, 30, 30),
                           QuantiseToCube(30, 95, 149), QuantiseToCube(85, 58, 112)};

// The result has at least one entry, so the line arithmetic in PaintButton never starts from an
// empty list. An empty text gives one empty line, and "A\\B" written with two backslashes gives
// "A", an empty line and "B"; a trailing backslash likewise adds an empty last line.
std::vector<String> CaptionLines(const String& text) {
    std::vector<String> lines;
    const char* line = text.CStr();
    while (true) {
        const char* end = std::strchr(line, '\\');
        if (end == nullptr) {
            lines.emplace_back(line);
            return lines;
        }
        lines.push_back(String::FromBytes(line, static_cast<int>(end - line)));
        line = end + 1;
    }
}

// Disabled is tested first, so a disabled button that is also pressed shows the disabled look. The
// result also serves as the index into the picture and caption style arrays, which hold one entry
// per state.
SkinButtonState StateOf(const Button& button) {
    if (!button.IsEnabled()) return SkinButtonState::Disabled;
    return button.state != 0 ? SkinButtonState::Down : SkinButtonState::Up;
}

// A picture set on a button, centred in the button less two cells each way: at its size when it
// fits, reduced by area averaging when it is less than four times larger, else scaled; inside a
// sunken bevel, brightened while the button is down.
void DrawButtonPicture(Bitmap& screen, const Button& button, const Bitmap& picture, bool down) {
    // Two cells on each side make four per direction: with cells of 10 pixels, a button 100 wide
    // leaves 60. A button too small for that margin shows no picture.
    int room_w = button.x2 - button.x1 + 1 - 4 * CellWidth,
        room_h = button.y2 - button.y1 + 1 - 4 * CellHeight;
    if (room_w <= 0 || room_h <= 0 || picture.Width() <= 0 || picture.Height() <= 0) return;
    int w = picture.Width(), h = picture.Height();
    bool fits = w <= room_w && h <= room_h;
    // The cross-multiplication compares room_w / w with room_h / h without fractions, in 64 bits
    // so that large sizes cannot overflow. Room 60 x 40 and a picture of 200 x 100 give 6000 <=
    // 8000, so the width limits: w becomes 60 and h 100 * 60 / 200 = 30. The minimum of 1 keeps a
    // very long, thin picture from vanishing.
    if (!fits) {
        // Aspect kept, the larger reduction wins.
        if (int64_t{room_w} * h <= int64_t{room_h} * w) {
            h = std::max(1, static_cast<int>(int64_t{h} * room_w / w));
            w = room_w;
        } else {
            w = std::max(1, static_cast<int>(int64_t{w} * room_h / h));
            h = room_h;
        }
    }
    int x = (button.x1 + button.x2 + 1 - w) / 2, y = (button.y1 + button.y2 + 1 - h) / 2;
    // BlitScaleDown also needs equal depths; a picture of another depth goes through StretchBlit
    // however slight the reduction. At a target width of 60, a source 200 wide passes the width
    // test (200 < 240), while one 240 wide does not.
    if (fits)
        screen.Blit(x, y, picture, 0, 0, w, h);
    else if (picture.Width() < 4 * w && picture.Height() < 4 * h && picture.Depth() == screen.Depth())
        screen.BlitScaleDown(x, y, picture, w, picture.Width(), h, picture.Height());
    else
        screen.StretchBlit(x, y, w, h, picture, 0, 0, picture.Width(), picture.Height(), true);
    screen.Bevel(x - 1, y - 1, x + w, y + h, kBevelSunken, 1, true, 0, 0);
    if (down) screen.FillRectShade(x, y, x + w - 1, y + h - 1, kPressedBrightening);
}

}  // namespace

// The cast keeps the number, so the FrameState values must stay in step with SkinButtonState: 0
// up, 1 down, 2 disabled. Position and size are in cells, not pixels.
bool Skin::PaintFrame(int column, int row, int width, int height, FrameState state) {
    return PaintNinePart(ScreenBitmap, column, row, width, height, static_cast<SkinButtonState>(state));
}

// Returns false only before anything is drawn, when the state has no picture. After that the
// layers go on from back to front: background, picture, badges, hotkey, icon and caption, focus
// rectangle, disabled look. Moving a step changes what covers what.
bool Skin::PaintButton(Button& button) {
    SkinButtonState state = StateOf(button);
    if (button_pictures_[static_cast<int>(state)] == nullptr) return false;
    Bitmap& screen = ScreenBitmap;
    int column = PixelColumn(button.x1), row = PixelRow(button.y1);
    // A transparent button leaves out only its background; everything else is still painted over
    // what the screen already shows.
    if (button.transparent == 0) PaintNinePart(screen, column, row, button.width, button.height, state);
    bool down = state == SkinButtonState::Down;
    // While the button is down, badges, hotkey, icon and caption move one pixel right and down.
    // The picture stays in place and is brightened instead.
    int s = down ? 1 : 0;
    if (button.bitmap != nullptr) DrawButtonPicture(screen, button, *button.bitmap, down);

    ButtonCaption parsed = button.ParsedCaption();
    {
        // The inner block limits the clip to badges, hotkey, icon and caption, so the focus
        // rectangle and DrawDisabled come after it has ended.
        ClipScope clip(screen, button.x1 + clip_margin_, button.y1 + clip_margin_, button.x2 - clip_margin_,
                       button.y2 - clip_margin_);
        if (parsed.count_badge != 0)
            DrawText(screen, button.x1 + CellWidth + s, button.y2 - CellHeight / 2 + s, kBadgeSlot,
                     kAlignBottom, kBadgeColour, String::Format("%d", parsed.count_badge).CStr());
        if (parsed.second_badge != 0)
            DrawText(screen, button.x2 - CellWidth + s, button.y2 - CellHeight / 2 + s, kBadgeSlot,
                     kAlignBottomRight, kBadgeColour, String::Format("%d", parsed.second_badge).CStr());
        // A hotkey style without layers hides key names; without a hotkey style they are embossed.
        if (button.hotkey != 0 && !OnScreenKeyboard && !InTinyMode()) {
            if (button_hotkey_style_ == nullptr) {
                button.DrawHotkey(button.x2 - 7 + s, button.y2 - 4 + s);
            } else if (!button_hotkey_style_->layers.empty()) {
                String name = KeyName(button.hotkey);
                // The sign of an offset picks the edge it is measured from. Zero or less counts
                // inwards from the left or top, so -4 gives x1 + 4; a positive value counts
                // inwards from the right or bottom, so 6 gives x2 - 6, and the alignment follows
                // so that the name grows into the button.
                int x = hotkey_offset_x_ <= 0 ? button.x1 - hotkey_offset_x_ : button.x2 - hotkey_offset_x_;
                int y = hotkey_offset_y_ <= 0 ? button.y1 - hotkey_offset_y_ : button.y2 - hotkey_offset_y_;
                int align =
                    (hotkey_offset_x_ > 0 ? kAlignRight : 0) | (hotkey_offset_y_ > 0 ? kAlignBottom : 0);
                DrawStyledText(button_hotkey_style_, screen, x + s, y + s, 0, align, name.View(),
                               kBadgeColour);
            }
        }

        std::vector<String> lines = CaptionLines(parsed.text);
        bool has_text = !parsed.text.IsEmpty();
        int line_height = TextHeight(button.text_size, "Hg");
        int centre_x = (button.x1 + button.x2) / 2 + s, centre_y = (button.y1 + button.y2) / 2 + s;
        // Bits 8 to 23 of the colour word hold the icon number plus one, so zero there means no
        // icon, and the low byte is the caption colour. A word of 0x0503 below kPlainButtonLook
        // means icon 4 and colour 3.
        int glyph = button.colour < kPlainButtonLook ? ((button.colour >> 8) & 0xFFFF) - 1 : -1;
        if (glyph >= 0) {
            const GlyphSet& set = GetGlyph(glyph);
            bool above = (button.type & kButtonGlyphAbove) != 0;
            if (!has_text) {
                set.DrawCentered(screen, centre_x, centre_y);
            } else if (above) {
                // Icon and lines are centred as one block. An icon 32 high over two lines of 16
                // makes 64: the icon's centre goes 16 above the middle, and centre_y moves 16
                // below it for the text.
                int block = set.Height() + static_cast<int>(lines.size()) * line_height;
                set.DrawCentered(screen, centre_x, centre_y - block / 2 + set.Height() / 2);
                centre_y += set.Height() / 2;
            } else {
                int widest = 0;
                for (const String& line : lines)
                    widest = std::max(widest, TextWidth(button.text_size, line.CStr()));
                // The same for an icon to the left of the text, with half a cell between them.
                // Icon 32, gap 5 and text 63 make 100: the icon's centre moves 34 left, and the
                // text's centre 18 right.
                int block = set.Width() + CellWidth / 2 + widest;
                set.DrawCentered(screen, centre_x - block / 2 + set.Width() / 2, centre_y);
                centre_x += (set.Width() + CellWidth / 2) / 2;
            }
        }
        if (has_text) {
            const TextStyle* style = button_caption_styles_[static_cast<int>(state)];
            // Table buttons ask for white text: a state the table painter does not draw (2, free and
            // not yet used today) keeps a readable caption.
            int text_colour =
                (button.type & kButtonTwoPart) != 0 && button.colour < 256 ? 255 : button.colour & 0xFF;
            // Starts half the distance between first and last line above the centre: three lines
            // of 16 begin 16 higher. Empty lines count too.
            int y = centre_y - (static_cast<int>(lines.size()) - 1) * line_height / 2;
            for (const String& line : lines) {
                DrawStyledText(style, screen, centre_x, y, button.text_size, kAlignCentred, line.View(),
                               text_colour);
                y += line_height;
            }
        }
    }
    if (button.IsFocused())
        screen.FocusRect(button.x1 + clip_margin_, button.y1 + clip_margin_, button.x2 - clip_margin_,
                         button.y2 - clip_margin_);
    if (!button.IsEnabled()) button.DrawDisabled();
    return true;
}

// The whole colour word must match a table state, so a word that also carries an icon number is
// refused, as is a disabled button.
bool Skin::PaintTwoPartButton(Button& button) {
    if (!button.IsEnabled()) return false;
    int table_state = -1;
    for (int i = 0; i < 4; ++i)
        if (button.colour == kTableWords[i]) table_state = i;
    if (table_state < 0) return false;
    bool down = button.state != 0;
    Bitmap& screen = ScreenBitmap;
    int column = PixelColumn(button.x1), row = PixelRow(button.y1);
    // Pictures lie in pairs per state, up then down: state index 3 uses entries 6 and 7. Without a
    // down picture the up one serves, and the press then shows only in the text's one-pixel shift.
    const Bitmap* picture = table_pictures_[table_state * 2 + (down ? 1 : 0)];
    if (picture == nullptr) picture = table_pictures_[table_state * 2];
    if (picture != nullptr) {
        int w = button.x2 - button.x1 + 1, h = button.y2 - button.y1 + 1;
        if (picture->Width() == w && picture->Height() == h)
            screen.Blit(button.x1, button.y1, *picture, 0, 0, w, h);
        else
            screen.StretchBlit(button.x1, button.y1, w, h, *picture, 0, 0, picture->Width(),
                               picture->Height(), true);
    } else {
        SkinButtonState state = down ? SkinButtonState::Down : SkinButtonState::Up;
        // Without a table picture the state is shown by colour alone, filled over the ordinary
        // button background two cells in from each edge.
        if (!PaintNinePart(screen, column, row, button.width, button.height, state)) return false;
        screen.FillRect(button.x1 + 2 * CellWidth, button.y1 + 2 * CellHeight, button.x2 - 2 * CellWidth,
                        button.y2 - 2 * CellHeight, kTableFill[table_state]);
    }

    ClipScope clip(screen, button.x1 + clip_margin_, button.y1 + clip_margin_, button.x2 - clip_margin_,
                   button.y2 - clip_margin_);
    String caption = button.ParsedCaption().text;
    // Only the first backslash divides the caption; later ones stay in the rest, which goes to
    // WrapTextLines whole.
    int split = caption.Find("\\");
    String name = split < 0 ? caption : String::FromBytes(caption.CStr(), split);
    String rest = split < 0 ? String() : String(caption.CStr() + split + 1);
    int s = down ? 1 : 0;
    int width = button.x2 - button.x1 + 1 - 2 * clip_margin_;
    // The smaller slot is taken without measuring again; a name still too wide is cut by the clip.
    int slot = TextWidth(2, name.CStr()) <= width ? 2 : 1;
    int centre_x = (button.x1 + button.x2) / 2 + s, centre_y = (button.y1 + button.y2) / 2 + s;
    int name_height = TextHeight(slot, "Hg");
    // The name sits just above the middle and the further lines start just below it, so they meet
    // without overlapping. With the centre at 100 and a name height of 20, the name is centred on
    // 90; a line height of 12 puts the next line on 106.
    DrawStyledText(table_style_, screen, centre_x, centre_y - name_height / 2, slot, kAlignCentred,
                   name.View(), 255);
    if (rest.IsEmpty()) return true;
    std::vector<String> lines = WrapTextLines(rest.CStr(), width, 0);
    // Lines beyond this limit are dropped without a sign.
    size_t shown = std::min<size_t>(lines.size(), DisplayModeIndex == kTinyDisplayMode ? 1 : 2);
    int line_height = TextHeight(0, "Hg");
    int y = centre_y + line_height / 2;
    for (size_t i = 0; i < shown; ++i, y += line_height)
        DrawStyledText(table_style_, screen, centre_x, y, 0, kAlignCentred, lines[i].View(), 255);
    return true;
}
