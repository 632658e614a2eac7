// Painting of ListBox: frames, background arrows, rows, columns, tree lines and the scroll thumb.
// Only the rows that show are visited, so the cost does not grow with the number of items.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/format/money.h"
#include "ui/components/component_skin.h"
#include "ui/components/component_text.h"
#include "ui/components/list_box.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/glyphs.h"
#include "ui/graphics/palette.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/window.h"

namespace {

constexpr char kTab = '\t';
// One character per tree level, carried from row to row: '|' a line passing through, '+' a branch
// with a later sibling, 'L' the last branch, ' ' nothing, 'X' beyond the item's depth. The lists
// share it, so Draw resets it before each tree.
char tree_state[32];

int NearestColour(int red, int green, int blue) { return RgbToPaletteIndex(red, green, blue); }

// Shade table 15 brightens (the selected bar), table 4 darkens (the other rows).
int RowColour(int index, bool selected_bar) { return ShadeTable(selected_bar ? 15 : 4, index & 0xFF); }

// Stops count eighths of a cell, after an inset of 10. Stop 30 lies 40 pixels from x1 with cells 8
// wide and 80 pixels with cells 16 wide.
int TabX(int x1, int stop) { return x1 + CellWidth * ((stop & 0xFFFF) + 10) / 8; }
// The shift binds before the mask, so 0x20064 gives alignment 2, right, for position 100.
int TabAlign(int stop) { return stop >> 16 & 0xFF; }

// One column of a row: text after the prefixes, its glyph and colour.
struct Column {
    // Points into the item's text or the price string and is not ended by a zero at length, so it
    // must be copied by length before it is drawn.
    const char* text = "";
    int length = 0;
    int glyph = -1;
    bool shaded_glyph = false;
    int colour = -1;
};

// Takes prefix pairs off the front in any order; a repeated kind replaces the earlier one. The
// bytes 0x40 0x05 0xFE 0x0C followed by "Ab" give glyph 5, colour 12 and a text of length 2. The
// second byte of a pair cannot be 0, or a tab in a tabbed list, because the text is cut there
// before it arrives.
Column ParseColumn(const char* text, int length) {
    Column column;
    for (;;) {
        // A lone prefix byte at the end stays text, since its second byte would lie outside the
        // column. The casts matter where char is signed, as 0xFE would then not compare equal.
        if (length >= 2 && (static_cast<uint8_t>(text[0]) == kPrefixGlyph ||
                            static_cast<uint8_t>(text[0]) == kPrefixShadedGlyph)) {
            column.shaded_glyph = static_cast<uint8_t>(text[0]) == kPrefixShadedGlyph;
            column.glyph = static_cast<uint8_t>(text[1]);
        } else if (length >= 2 && static_cast<uint8_t>(text[0]) == kPrefixColour) {
            column.colour = static_cast<uint8_t>(text[1]);
        } else {
            break;
        }
        text += 2;
        length -= 2;
    }
    column.text = text;
    column.length = length;
    return column;
}

}  // namespace

void ListBox::DrawHeader() {
    Bitmap& screen = ScreenBitmap;
    const int dx = InTinyMode() ? 1 : 4;
    const int dy = InTinyMode() ? 0 : 4;
    if (tab_count == 0 || std::strchr(caption, kTab) == nullptr) {
        DrawShadowText(screen, x1 + dx, y1 + dy, 1, kAlignLeftTop, SkinLabelColor(), caption);
        return;
    }
    // Each piece between tabs takes the next stop. An empty piece draws nothing but still uses its
    // stop, so "Name", two tabs and "Price" put Price at the third one. Pieces beyond tab_count
    // are dropped.
    const char* piece = caption;
    for (int i = 0; i < tab_count && piece != nullptr; ++i) {
        const char* end = std::strchr(piece, kTab);
        String text =
            end != nullptr ? String::FromBytes(piece, static_cast<int>(end - piece)) : String(piece);
        if (text.Length() > 0) {
            int x = TabX(x1, tabs[i]);
            const int w = TextWidth(1, text.Data());
            if (TabAlign(tabs[i]) == 2) x -= w;
            if (TabAlign(tabs[i]) == 1) x -= w / 2;
            DrawShadowText(screen, x, y1 + dy, 1, kAlignLeftTop, SkinLabelColor(), text.Data());
        }
        piece = end != nullptr ? end + 1 : nullptr;
    }
}

// Paints the part of the two background arrows that falls within one band. The shapes come from
// the whole area t to u, so bands painted separately join up. Each background fill wipes its part
// of the arrows, so this must follow it.
void ListBox::DrawArrows(int band_top, int band_bottom, int t, int u, int r) {
    const int lh = CurrentDisplayMode.large_margin_x;
    const int lv = CurrentDisplayMode.large_margin_y;
    const int middle = (t + u) / 2;
    ClipScope band(ScreenBitmap, x1 + lh, band_top, r - lh, band_bottom);
    // An arrow points up when its first row is above its second.
    ScreenBitmap.FillTriangle(x1 + 4 * lh, t + 4 * lv, r - 4 * lh, middle - 2 * lv, 0);
    // With t 100, u 200 and a vertical margin of 2, the upper arrow runs from 108 to 146 and this
    // one from 192 back to 154.
    ScreenBitmap.FillTriangle(x1 + 4 * lh, u - 4 * lv, r - 4 * lh, middle + 2 * lv, 0);
}

// Derives the state of one row from that of the row before, so it must run for the items in order
// from 0, hidden ones included. For depths 1, 2, 1 the rows become "+", "|L" and "L".
void ListBox::UpdateTreeState(int index) {
    const ListBoxItem& item = items_[index];
    const int depth = std::min(item.Depth(), 32);
    for (int i = 0; i < depth; ++i) {
        const char state = tree_state[i];
        if (state == '|' || state == '+' || state == 'X') {
            // Another tab after this one means the level belongs to an ancestor, whose line just
            // passes through; otherwise it is the item's own level.
            if (i + 1 < ListBoxItem::kTextSize && item.text[i + 1] == kTab) {
                tree_state[i] = '|';
            } else {
                tree_state[i] = 'L';
                for (int j = index + 1; j < Count(); ++j) {
                    const ListBoxItem& later = items_[j];
                    // Fewer leading tabs end the branch before a sibling was found, so 'L' stays.
                    // Deeper items match all the tabs and are skipped, and one of exactly the same
                    // depth turns it into '+'.
                    if (std::memcmp(later.text, item.text, depth) != 0) break;
                    if (later.text[depth] != kTab) {
                        tree_state[i] = '+';
                        break;
                    }
                }
            }
        } else {
            // The branch at this level ended with an 'L' further up, so nothing is drawn below it.
            tree_state[i] = ' ';
        }
    }
    for (int i = depth; i < 32; ++i) tree_state[i] = 'X';
}

void ListBox::DrawTreeLines(int y, int index) {
    UpdateTreeState(index);
    Bitmap& screen = ScreenBitmap;
    const int colour = NearestColour(76, 76, 76);
    const int middle = y + item_height / 2;
    for (int level = 0; level < 32 && tree_state[level] != 'X'; ++level) {
        // Levels past the last stop reuse it, which keeps the index inside tabs.
        const int p = tabs[std::min(level, kMaxTabs - 1)] & 0xFFFF;
        const int q = tabs[std::min(level + 1, kMaxTabs - 1)] & 0xFFFF;
        const int base = x1 + (p + 10) * ScreenWidth / 640;
        // The vertical line lies halfway between two stops, scaled from a width of 640. At that
        // width, with x1 0 and stops 0 and 15, it is at 16 and the branch ends at 22, just before
        // text at 25 with cells 8 wide.
        const int x = base - 1 + (q - p) * ScreenWidth / 1280;
        const int x_end = base - 3 + (q - p) * ScreenWidth / 640;
        switch (tree_state[level]) {
            case 'L':
                // The vertical line stops at the middle of the row, as no sibling follows. It
                // starts at y - 1 to meet the line of the row above.
                screen.LineH(x, x_end, middle, colour);
                screen.LineV(x, y - 1, middle, colour);
                break;
            case '+':
                screen.LineH(x, x_end, middle, colour);
                screen.LineV(x, y - 1, y + item_height - 1, colour);
                if (!InTinyMode()) screen.FillRect(x - 1, middle - 1, x + 1, middle + 1, colour);
                break;
            case '|':
                screen.LineV(x, y - 1, y + item_height - 1, colour);
                break;
            default:
                break;
        }
    }
}

void ListBox::DrawRow(int y, const ListBoxItem& item, bool selected_row, int colour, int r) {
    Bitmap& screen = ScreenBitmap;
    const int lh = CurrentDisplayMode.large_margin_x;
    if (ScreenWidth < 400) y -= 2;
    // In a check list the text starts further right, to leave room for the mark.
    int left_x = x1 + 2 * lh + ((type & kListChecks) != 0 ? 2 * lh : 0);

    struct Placed {
        Column column;
        int x;
        int align;
    };
    // A tabbed row fills at most kMaxTabs entries and a price row two.
    Placed placed[kMaxTabs + 1];
    int count = 0;
    const int length = static_cast<int>(std::strlen(item.text));
    // Declared outside the branch because a column keeps a pointer into it until the row is drawn.
    String price;
    // The price layout comes before tab stops, so in a price list tabs do not split the text.
    if ((type & kListPrices) != 0) {
        placed[count++] = {ParseColumn(item.text, length), left_x, 0};
        if ((item.flags & kItemNoPrice) == 0) {
            price = FormatMoneyIn(CurrentMoneySettings().current_currency, item.price, 0);
            Column column;
            column.text = price.Data();
            column.length = price.Length();
            placed[count++] = {column, r - 2 * lh, 2};
        }
    } else if (tab_count > 0) {
        const char* piece = item.text;
        for (int i = 0; i < tab_count && piece != nullptr; ++i) {
            const char* end = std::strchr(piece, kTab);
            const int piece_length =
                end != nullptr ? static_cast<int>(end - piece) : static_cast<int>(std::strlen(piece));
            if (piece_length > 0)
                placed[count++] = {ParseColumn(piece, piece_length), TabX(x1, tabs[i]), TabAlign(tabs[i])};
            piece = end != nullptr ? end + 1 : nullptr;
        }
    } else {
        placed[count++] = {ParseColumn(item.text, length), left_x, 0};
    }

    // Measures and aligns every column before any is drawn, because the drawing pass cuts a column
    // off where the next one starts. The width includes the glyph and its gap of 2 pixels, the
    // same amount the drawing pass skips.
    for (int i = 0; i < count; ++i) {
        Placed& p = placed[i];
        String text = String::FromBytes(p.column.text, p.column.length);
        const GlyphSet* glyph = p.column.glyph >= 0 ? &GetGlyph(p.column.glyph) : nullptr;
        int w = TextWidth(font, text.Data());
        if (glyph != nullptr) w += glyph->Width() + 2;
        if (p.align == 2) p.x -= w;
        if (p.align == 1) p.x -= w / 2;
    }
    for (int i = 0; i < count; ++i) {
        const Placed& p = placed[i];
        // If the price starts at 200, the name is cut at 198. A column left with no room is not
        // drawn at all.
        const int limit = i + 1 < count ? placed[i + 1].x - 2 : r;
        if (limit <= p.x) continue;
        ClipScope clip(screen, p.x, y - 1, limit, y + item_height);
        int x = p.x;
        if (p.column.glyph >= 0) {
            const GlyphSet& glyph = GetGlyph(p.column.glyph);
            const int cx = x + glyph.Width() / 2;
            const int cy = y + item_height / 2;
            if (p.column.shaded_glyph && !selected_row)
                glyph.DrawShadeCentered(screen, cx, cy, -128);
            else
                glyph.DrawCentered(screen, cx, cy);
            x += glyph.Width() + 2;
        }
        int text_colour = colour;
        if (p.column.colour >= 0) {
            // Colour 255 is not shaded: it stays 255 on the selected row and becomes 0 on the
            // others.
            if (p.column.colour == 0xFF)
                text_colour = selected_row ? 255 : 0;
            else
                text_colour = RowColour(p.column.colour, selected_row);
        }
        String text = String::FromBytes(p.column.text, p.column.length);
        DrawText(screen, x, y, font, kAlignLeftTop, text_colour, text.Data());
    }
}

void ListBox::Draw() {
    if (window == nullptr || !IsVisible()) return;
    if (x2 < 0 || y2 < 0 || x1 >= ScreenWidth || y1 >= ScreenHeight) return;
    Bitmap& screen = ScreenBitmap;
    const int sh = CurrentDisplayMode.small_margin_x;
    const int sv = CurrentDisplayMode.small_margin_y;
    const int lh = CurrentDisplayMode.large_margin_x;
    const int lv = CurrentDisplayMode.large_margin_y;

    // The strip on the right for the scroll thumb; a selector has none, so its r equals x2.
    const int sb = one_line ? 0 : (ScreenWidth < 400 ? 4 : 9);
    const int r = x2 - sb;
    int t = y1;
    int u = y2;
    if (caption[0] != '\0') {
        t += 2 * CellHeight;
        DrawHeader();
        DrawHotkey(r - sh, t);
    }
    if (one_line) u -= CellHeight / 2;

    const int k = InTinyMode() ? 1 : 2;
    screen.Bevel(x1, y1, x2, u, kBevelRaised, 1, true, 0, 0);
    screen.Bevel(x1 + sh, t + sv, r - sh, u - sv, kBevelSunken, k, true, 0, 0);
    {
        // Cuts off rows that are only partly inside the frame. The clip ends with this block,
        // because the scroll thumb lies to the right of it.
        ClipScope clip(screen, x1 + sh + k, t + sv + k, r - sh - k, u - sv - k);
        if (one_line) {
            screen.FillRect(x1 + lh, t + lv, r - lh, u - lv, back_colour);
            const int mx = (x1 + r) / 2;
            // The left arrow points down and the right one up, matching the directions Press gives
            // to the two halves.
            screen.FillTriangle(x1 + 2 * lh, u - 2 * lv, mx - 2 * lh, t + 2 * lv, 0);
            screen.FillTriangle(mx + 2 * lh, t + 2 * lv, r - 2 * lh, u - 2 * lv, 0);
        }

        const bool tree = (type & kListTree) != 0;
        if (tree) std::memset(tree_state, 'X', sizeof tree_state);
        // During a slide, rows above top_item show as well. With 15-pixel rows an offset of 0
        // gives top_item itself, and an offset of -5 gives one row earlier, since 19 / 15 is 1.
        const int first_visible = top_item - (item_height - 1 + std::abs(scroll_offset)) / item_height;
        int i = 0;
        // A tree starts at item 0, because each row's lines depend on the rows before it; other
        // lists skip straight to the first visible row.
        if (!tree) i = std::max(first_visible, 0);
        // The same position as RowY gives for item i. Skipped tree rows still advance y in the
        // loop header.
        int y = t + lv + 1 - top_item * item_height - scroll_offset + i * item_height;
        bool first_row = true;
        const bool focused = IsFocused() || (window->focus == this);
        for (; i < Count() && y <= u; ++i, y += item_height) {
            if (i < first_visible) {
                if (tree) UpdateTreeState(i);
                continue;
            }
            const ListBoxItem& item = items_[i];
            const bool is_selected = i == selected;
            const bool bar = is_selected && show_selection == 1;
            if (!one_line) {
                if (first_row) {
                    // Covers the strip above the first row, which begins a pixel below the margin.
                    screen.FillRect(x1 + lh, t + lv, r - lh, t + lv + item_height - 1, back_colour);
                    DrawArrows(t + lv, t + lv + item_height - 1, t, u, r);
                }
                // A plain row's fill begins just under the previous one: at y 100 with 15-pixel
                // rows it covers 101 to 115, and the next starts at 116. The bar begins at 98 and
                // overlaps the row above, so rows must be painted from top to bottom.
                int band_top = y + (InTinyMode() ? 0 : 1);
                if (first_row || bar) band_top = y - 2;
                screen.FillRect(x1 + lh, band_top, r - lh, y + item_height, bar ? 0 : back_colour);
                DrawArrows(band_top, y + item_height, t, u, r);
                // Shading comes after the arrows so that they show through the bar darkened along
                // with it.
                if (bar) screen.FillRectShade(x1 + lh, band_top, r - lh, y + item_height, -90);
            }
            first_row = false;
            // A show_selection of 2 draws the frame without focus and leaves out the bar, which
            // needs exactly 1.
            if (is_selected && (focused || show_selection == 2)) {
                if (one_line)
                    screen.FocusRect(x1 + lh, t + lv, r - lh, u - lv);
                else
                    screen.FocusRect(x1 + lh, y - 1, r - lh, y + item_height);
            }
            int colour = RowColour(item.flags, bar);
            // The bar is filled with 0, so an item of colour 0 is written in 255 there instead of
            // a shade of its own colour.
            if (bar && (item.flags & kItemColourMask) == 0 && !one_line) colour = 255;
            if (tree) DrawTreeLines(y, i);
            DrawRow(y, item, is_selected, colour, r);
            if ((type & kListChecks) != 0 && (item.flags & kItemMarked) != 0 && y + 6 < u - lv) {
                // Glyph 130 is used on the selected row only if it has a width; otherwise glyph 23
                // serves there too.
                const bool white = is_selected && GetGlyph(130).Width() > 0;
                GetGlyph(white ? 130 : 23).Draw(screen, x1 + lh + 1, y + 3);
            }
        }
        // Fills what is left under the last item. The last row's fill ended at y, hence y + 1;
        // with no items nothing was painted, and the fill starts at the margin.
        if (!one_line && y < u - lv) {
            const int from = Count() == 0 ? y - 1 : y + 1;
            screen.FillRect(x1 + lh, from, r - lh, u - lv, back_colour);
            DrawArrows(from, u - lv, t, u, r);
        }
    }

    if (!one_line) {
        const int track = (u - sv) - (t + sv) - 3;
        // An empty list counts as one item, which avoids dividing by zero.
        const int n = std::max(Count(), 1);
        // The thumb's place and length are shares of the track. With a track of 200, 50 items, 10
        // rows and top_item 20, it starts at 80 and is 40 long. The products are taken in 64 bits
        // so that long lists do not overflow.
        const int start = static_cast<int>(int64_t{top_item} * track / n);
        int length = static_cast<int>(int64_t{(u - t - 2 - 2 * sv) / item_height} * track / n);
        // When more rows fit than there are items, the share exceeds the track and is cut to what
        // remains below start.
        length = std::min(length, track - start);
        if (length > 0)
            screen.FillRect(r, t + sv + 1 + start, x2 - sh, t + sv + start + length,
                            NearestColour(230, 230, 230));
    }
    if (!IsEnabled()) DrawDisabled();
}
