/*
 * Keeps a multi-line text with inline size and colour bytes, draws it in a bevelled box, and
 * answers a press either by scrolling or by running an editing loop until Escape. The line records
 * are derived from the text, so a change of text or default size is followed by BuildLines.
 * CaretPosition and PositionFromPoint convert between text offsets and screen pixels, using the
 * same origin, margins and scrolls as Draw. A cursor of -1 means that there is no caret: EditLoop
 * sets the cursor on entry and resets it on leaving.
 */
#include "ui/components/memo.h"

#include <algorithm>

#include "foundation/format/text_routines.h"
#include "foundation/time/delay.h"
#include "ui/components/component_skin.h"
#include "ui/components/component_text.h"
#include "ui/components/edit_keyboard.h"
#include "ui/components/edit_text_key.h"
#include "ui/graphics/bitmap.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {
constexpr int kBoxColour = 215;
constexpr int kSelectionColour = 2;
constexpr int kCaretColour = 86;
constexpr int kEscape = 27;
constexpr int kGrowStep = 1024;
// Room wanted before each typed key; with less than this left, EditLoop adds kGrowStep.
constexpr int kTypingRoom = 512;
constexpr int kHoldPauseMs = 20;

// Measures a fixed sample with a capital and a descender, so that a line's height depends on its
// font sizes and not on its letters.
int LineHeightOfSize(int size) { return ::TextHeight(size, "Hg"); }
}  // namespace

Memo::Memo() { kind = ComponentKind::Memo; }

Memo::Memo(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells,
           const char* text_caption, int memo_code) {
    Init(owner, left_cell, top_cell, width_cells, height_cells, text_caption, memo_code);
}

// With a null owner the memo is not added to a window, and Press and Draw then return at once. The
// closing BuildLines turns the empty text into one empty line, so lines has a record even before
// any text is set.
void Memo::Init(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells,
                const char* text_caption, int memo_code) {
    flags = 0;
    layer = 0;
    background = -1;
    space_target = nullptr;
    left = left_cell;
    top = top_cell;
    width = width_cells;
    height = height_cells;
    window = owner;
    kind = ComponentKind::Memo;
    UpdatePixelRect();
    CopyBounded(caption, text_caption != nullptr ? text_caption : "", sizeof caption);
    code = memo_code;
    vertical_scroll = horizontal_scroll = 0;
    size = 2;
    colour = 0;
    cursor = -1;
    hotkey = 0;
    flags = kFocusable | kEnabled | kVisible;
    text.clear();
    capacity = kInitialCapacity;
    selection_start = -1;
    selection_length = 0;
    if (owner != nullptr) owner->AddComponent(this);
    BuildLines();
}

// The records hold offsets into text, so they are stale after a change to text or size until this
// has run; an old record could reach past the end of a shortened text.
void Memo::BuildLines() { lines = BuildMemoLines(text, size, LineHeightOfSize); }

// Clear runs first to reset the scrolls and the caret, and the capacity it sets is then replaced
// by one that fits the new text. As Clear empties text before new_text is read, new_text must not
// point into this memo's own text.
void Memo::SetText(const char* new_text) {
    Clear();
    text = NormalizeMemoText(new_text != nullptr ? new_text : "");
    capacity = static_cast<int>(text.size()) + kInitialCapacity;
    BuildLines();
    Repaint();
}

void Memo::Clear() {
    text.clear();
    capacity = kClearedCapacity;
    lines.clear();
    vertical_scroll = horizontal_scroll = 0;
    cursor = -1;
    Repaint();
    BuildLines();
}

void Memo::SetDefaults(int new_size, int new_colour) {
    // Both numbers are held to 0..7, so a size of 9 becomes 7. The size also sets the least height
    // of each line, hence the rebuild.
    size = std::clamp(new_size, 0, kMemoControlCount - 1);
    colour = std::clamp(new_colour, 0, kMemoControlCount - 1);
    BuildLines();
    Repaint();
}

// Feeds the bytes one by one to EditTextKey, as EditLoop does with typed keys. Without a caret the
// insertion starts at offset 0, and cursor stays -1 so that no caret appears and the view does not
// scroll.
void Memo::InsertText(const char* inserted) {
    std::string_view part(inserted != nullptr ? inserted : "");
    int length = static_cast<int>(text.size()), added = static_cast<int>(part.size());
    // With 1000 bytes of text, 100 added and a capacity of 1024, 1024 is below 1116, so the
    // capacity grows by 228 to 1252. The growth must come before the rules are filled, since
    // max_length is taken from it.
    if (capacity < length + added + 16) capacity += added + 128;
    bool editing = cursor >= 0;
    TextEditState state{text, std::max(cursor, 0), selection_start, selection_length};
    TextKeyRules rules;
    rules.max_length = capacity - 1;
    rules.memo = true;
    for (char c : part) EditTextKey(state, static_cast<unsigned char>(c), 0, rules);
    text = std::move(state.text);
    selection_start = state.selection_start;
    selection_length = state.selection_length;
    if (editing) cursor = state.cursor;
    BuildLines();
    if (editing) ScrollToCaret();
    Repaint();
}

bool Memo::OpaqueRect(CellRect& rect) const {
    // Works in cells: a memo at 10, 5 of 30 by 20 cells reports 11, 8, 28, 16. Below 7 rows the
    // inset would leave fewer than 3, and no area is reported.
    if (height < 7) return false;
    rect = {left + 1, top + 3, width - 2, height - 4};
    return true;
}

// Pixel row where the box starts: a caption takes two cell rows above it, an empty one takes none.
int Memo::TextTop() const { return y1 + (caption[0] != '\0' ? 2 * CellHeight : 0); }

// Measures run by run between control bytes, because these change the font and must not be
// measured as characters. For "ab", byte 16, "cd" the width is "ab" in the default size plus "cd"
// in size 2. A count beyond the line is cut to its length.
int Memo::TextWidth(const MemoLine& line, int count) const {
    int font = size, total = 0, run_start = line.start;
    int end = line.start + std::min(count, line.length);
    // Reads font by reference at the moment of the call, so a run must be flushed before its
    // successor's size is stored.
    auto flush = [&](int stop) {
        if (stop > run_start) total += ::TextWidth(font, text.substr(run_start, stop - run_start).c_str());
    };
    for (int i = line.start; i < end; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (IsMemoSizeControl(c) || IsMemoColourControl(c)) {
            flush(i);
            if (IsMemoSizeControl(c)) font = c - kMemoFirstSize;
            run_start = i + 1;
        }
    }
    flush(end);
    return total;
}

// Walks down the lines by their heights, then along the line that was hit. A point above the first
// line gives 0, one below the last gives the end of the text, and one right of a line gives the
// end of that line.
int Memo::PositionFromPoint(int x, int y) const {
    const DisplayMode& mode = CurrentDisplayMode;
    int line_y = TextTop() + mode.small_margin_y + 3 - vertical_scroll;
    if (y < line_y) return 0;
    for (const MemoLine& line : lines) {
        if (y < line_y + line.height) {
            int origin = mode.small_margin_x + x1 - horizontal_scroll + 3;
            // The caret goes before the character under the point.
            for (int i = 1; i <= line.length; ++i) {
                // With an origin of 100 and characters 8 wide, x = 110 fails against 108 and
                // passes against 116 at i = 2, which gives the offset of the second character.
                if (x < TextWidth(line, i) + origin) return line.start + i - 1;
            }
            return line.start + line.length;
        }
        line_y += line.height;
    }
    return static_cast<int>(text.size());
}

// The inverse of PositionFromPoint. The result already has the current scrolls taken off, so it is
// out of date once either scroll changes.
Memo::Caret Memo::CaretPosition(int offset) const {
    const DisplayMode& mode = CurrentDisplayMode;
    Caret caret;
    int line_y = TextTop() + mode.small_margin_y + 3 - vertical_scroll;
    for (size_t i = 0; i < lines.size(); ++i) {
        const MemoLine& line = lines[i];
        bool last = i + 1 == lines.size();
        if (line.start + line.length >= offset || last) {
            int column = std::clamp(offset - line.start, 0, line.length);
            caret.line = static_cast<int>(i);
            caret.column = column;
            caret.x = x1 + mode.small_margin_x + 3 - horizontal_scroll + TextWidth(line, column);
            caret.y = line_y;
            return caret;
        }
        line_y += line.height;
    }
    return caret;
}

// Moves the scrolls just far enough to bring the caret inside the box. The caret is measured once,
// before any scroll changes, and each correction is worked out from that position.
void Memo::ScrollToCaret() {
    if (lines.empty()) return;
    const DisplayMode& mode = CurrentDisplayMode;
    Caret caret = CaretPosition(cursor);
    int t = TextTop();
    const MemoLine& line = lines[caret.line];
    if (caret.y < t + mode.large_margin_y) vertical_scroll -= t + mode.large_margin_y - caret.y;
    int bottom_limit = y2 - CellHeight / 2 - mode.large_margin_y;
    if (caret.y + line.height > bottom_limit) vertical_scroll += caret.y + line.height - bottom_limit;
    // Scrolling starts before the caret meets the right edge, and the correction puts it 30 pixels
    // inside the margin.
    if (caret.x >= x2 - mode.large_margin_x - 29)
        horizontal_scroll += caret.x + mode.large_margin_x - x2 + 30;
    if (caret.x <= x1 + mode.large_margin_x) horizontal_scroll -= (x1 + mode.large_margin_x) - caret.x + 1;
    // Near the start of the text the corrections can ask for less than zero, which would open a
    // gap before the first line or column.
    vertical_scroll = std::max(vertical_scroll, 0);
    horizontal_scroll = std::max(horizontal_scroll, 0);
}

int Memo::Press(int x, int y, int key) {
    if (window == nullptr) return kNoCode;
    if (read_only) return ScrollView(y, key);
    return EditLoop(x, y, key);
}

// The half of the memo that y lies in gives the direction. A key moves by one line of the default
// size and returns; a held pointer starts with one pixel and goes on until released.
int Memo::ScrollView(int y, int key) {
    int t = TextTop();
    int total = 0;
    for (const MemoLine& line : lines) total += line.height;
    int visible = y2 - CellHeight / 2 - t;
    int middle = (y1 + y2) / 2;
    int direction = y > middle ? 1 : -1;
    int step = key != 0 ? direction * LineHeightOfSize(size) : direction;
    for (;;) {
        // The upper limit brings the end of the text to the bottom of the view. A text shorter
        // than the view has a limit of 0 and does not move.
        int next = std::clamp(vertical_scroll + step, 0, std::max(0, total - visible));
        if (next != vertical_scroll) {
            vertical_scroll = next;
            Repaint();
        }
        if (key != 0 || InputReleased()) break;
        SmallDelay(kHoldPauseMs);
        // The speed follows the pointer's distance from the middle: 40 pixels below it scrolls 10
        // pixels a step, while less than 4 pixels either way stands still.
        step = (GetPointerState().y - middle) / 4;
    }
    return code;
}

// Runs until Escape, typed or from the on-screen keyboard. Each pass repaints, waits for input,
// applies one key through EditTextKey and then rebuilds the lines before scrolling, since
// ScrollToCaret reads them.
int Memo::EditLoop(int x, int y, int key) {
    EditKeyboardWindow keyboard(kPanelFull);
    if (keyboard.IsOpen()) {
        const KeyboardPanelSize& panel = keyboard.Size();
        int bottom_row = window->top + 3 + top + height;
        int row = bottom_row + 1;
        // The panel goes below the memo if it fits there, otherwise above it. If that would put it
        // more than 3 rows off the top, it goes near the bottom of the screen instead, and a row
        // of -3 to -1 becomes 0.
        if (row + panel.height + 4 > ScreenRows - 4) {
            row = window->top + 3 + top - panel.height - 4;
            if (row < -3) row = ScreenRows - panel.height - 3;
        }
        keyboard.Place(KeyboardWindowColumn((x1 + x2) / 2, panel.width), std::max(row, 0));
    }
    // Entry by key puts the caret at the start, entry by pointer where the press landed.
    cursor = key != 0 ? 0 : PositionFromPoint(x, y);
    ScrollToCaret();
    selection_start = -1;
    selection_length = 0;

    TextKeyRules rules;
    rules.memo = true;
    // A box 300 pixels high gives 300 / 15 - 4 = 16 lines a page; one of 60 would give 0 and gets
    // the minimum of 2.
    rules.page_lines = std::max(2, (y2 - y1) / 15 - 4);
    for (;;) {
        Repaint();
        bool forced = false;
        if (keyboard.IsOpen()) {
            // The command is compared before and after the wait, so an Escape that was already
            // pending is not taken for one from this keyboard.
            bool escape_before = PendingToolbarCommand == kToolbarEscape;
            keyboard.WaitForKey();
            forced = !escape_before && PendingToolbarCommand == kToolbarEscape;
            // The keyboard's Escape ends this field's editing and no more: the dialog around it
            // stays, as with Escape typed on a keyboard. An idle logout goes on to leave it.
            if (forced && !IdleLogoutTimer().fired) PendingToolbarCommand = kToolbarNone;
        } else {
            // A press moves the caret and drops the selection but does not leave this wait; only
            // an available key does.
            while (!KeyAvailable()) {
                UserEvent event = WaitUserEvent(kWaitPointer | kWaitTouch | kWaitKey);
                if (event.type == UserEventType::PointerPressed ||
                    event.type == UserEventType::TouchPressed) {
                    cursor = PositionFromPoint(event.x, event.y);
                    selection_start = -1;
                    selection_length = 0;
                    ScrollToCaret();
                    Repaint();
                }
            }
        }
        if (forced) break;
        // The on-screen keyboard's wait can end without a key; the pass then starts again.
        if (!KeyAvailable()) continue;
        KeyEvent typed = GetKey();
        if (static_cast<unsigned char>(typed.character) == kEscape) break;
        // At 513 bytes and a capacity of 1024, 1024 is below 1025, so the capacity becomes 2048.
        // The terminator is part of the capacity, hence the 1 taken off for max_length.
        if (capacity < static_cast<int>(text.size()) + kTypingRoom) capacity += kGrowStep;
        rules.max_length = capacity - 1;
        TextEditState state{text, cursor, selection_start, selection_length};
        EditTextKey(state, static_cast<unsigned char>(typed.character), typed.code, rules);
        text = std::move(state.text);
        cursor = state.cursor;
        selection_start = state.selection_start;
        selection_length = state.selection_length;
        BuildLines();
        ScrollToCaret();
    }
    // Draw shows a caret for any cursor from 0 up, and InsertText takes such a cursor as editing
    // in progress, so it must be reset on leaving.
    cursor = -1;
    selection_start = -1;
    selection_length = 0;
    Repaint();
    ClearPointerQueue();
    return code;
}

void Memo::Draw() {
    if (window == nullptr) return;
    Bitmap& screen = ScreenBitmap;
    const DisplayMode& mode = CurrentDisplayMode;
    const int sh = mode.small_margin_x, sv = mode.small_margin_y, lh = mode.large_margin_x,
              lv = mode.large_margin_y;
    const int t = TextTop();
    {
        ClipScope outer(screen, x1, y1, x2, y2);
        if (caption[0] != '\0') {
            DrawHotkey(x2 - 3, t);
            DrawShadowText(screen, x1 + 4, y1 + 4, 1, kAlignLeftTop, SkinLabelColor(), caption);
        }
        screen.Bevel(x1, y1, x2, y2, kBevelRaised, 1, true, 0, 0);
        screen.Bevel(x1 + sh, t + sv, x2 - sh, y2 - sv, kBevelSunken, 2, true, 0, 0);
        screen.FillRect(x1 + lh, t + lv, x2 - lh, y2 - lv, kBoxColour);
        if (IsFocused()) screen.FocusRect(x1 + lh, t + lv, x2 - lh, y2 - lv);
        // This narrower clip keeps scrolled text off the bevels. Both clip scopes end with the
        // enclosing block, before DrawDisabled runs.
        ClipScope box(screen, x1 + lh, t + lv, x2 - lh, y2 - lv);
        // Two triangles behind the text, one in each half, mark where a press scrolls up or down.
        if (read_only) {
            int middle = (t + y2) / 2;
            screen.FillTriangle(x1 + 4 * lh, t + 4 * lv, x2 - 4 * lh, middle - 2 * lv, 0);
            screen.FillTriangle(x1 + 4 * lh, y2 - 4 * lv, x2 - 4 * lh, middle + 2 * lv, 0);
        }
        // A selection can run backwards from its start: start 10 with length -4 covers offsets 6
        // to 9.
        int sel_begin = std::min(selection_start, selection_start + selection_length);
        int sel_end = sel_begin + std::abs(selection_length);
        bool selecting = selection_start >= 0 && selection_length != 0;
        int y = t + sv + 3 - vertical_scroll;
        for (const MemoLine& line : lines) {
            if (y >= y2) break;
            // Lines wholly above the box are not drawn, but their height still counts in y.
            if (y + line.height >= t) {
                int x = x1 + sh + 3 - horizontal_scroll;
                // Size and colour start afresh from the defaults on each line, so a control byte
                // has no effect beyond its line feed.
                int font = size;
                int palette = MemoPaletteColour(colour);
                int colour_number = colour;
                int i = line.start, end = line.start + line.length;
                while (i < end) {
                    auto c = static_cast<unsigned char>(text[i]);
                    if (IsMemoSizeControl(c)) {
                        font = c - kMemoFirstSize;
                        ++i;
                        continue;
                    }
                    if (IsMemoColourControl(c)) {
                        colour_number = c - kMemoFirstColour;
                        palette = MemoPaletteColour(colour_number);
                        ++i;
                        continue;
                    }
                    // A run without control bytes that lies wholly inside or outside the selection.
                    bool inside = selecting && i >= sel_begin && i < sel_end;
                    // With "abcdef" and offsets 2 and 3 selected, the runs are "ab", "cd" and
                    // "ef". The run takes at least one byte, so the outer loop always advances.
                    int j = i + 1;
                    while (j < end) {
                        auto d = static_cast<unsigned char>(text[j]);
                        if (IsMemoSizeControl(d) || IsMemoColourControl(d)) break;
                        if ((selecting && j >= sel_begin && j < sel_end) != inside) break;
                        ++j;
                    }
                    std::string run = text.substr(i, j - i);
                    int w = ::TextWidth(font, run.c_str());
                    if (inside) {
                        screen.FillRect(x, y, x + w - 1, y + line.height - 1, kSelectionColour);
                        // Selected text takes the complementary palette index, so 3 becomes 252.
                        DrawText(screen, x, y, font, kAlignLeftTop, 255 - palette, run.c_str());
                    } else {
                        DrawText(screen, x, y, font, kAlignLeftTop, palette, run.c_str());
                    }
                    x += w;
                    i = j;
                }
            }
            y += line.height;
        }
        if (cursor >= 0 && !lines.empty()) {
            Caret caret = CaretPosition(cursor);
            int h = lines[caret.line].height;
            screen.LineV(caret.x - 1, caret.y, caret.y + h - 1, kCaretColour);
            screen.LineV(caret.x, caret.y, caret.y + h - 1, kCaretColour);
        }
    }
    if (!IsEnabled()) DrawDisabled();
}
