/*
 * Holds a field's content as text and, for money, also as a double that drawing and reading prefer
 * to the text. Press picks the route: a dialog for face values, dates or times, or EditLoop, which
 * collects keys until Enter or Escape. There NumberKey serves the number types and EditTextKey the
 * others, and each pass requests a repaint so that Draw shows the new state. The cursor doubles as
 * the editing mark: while it is 0 or more, SetText and SetDouble refuse changes from outside.
 */
#include "ui/components/edit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/params/applied_parameters.h"
#include "data/site/business_day.h"
#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "foundation/format/text_routines.h"
#include "ui/components/component_skin.h"
#include "ui/components/component_text.h"
#include "ui/components/edit_keyboard.h"
#include "ui/components/edit_text_key.h"
#include "ui/components/pickers/date_dialog.h"
#include "ui/components/pickers/face_value_dialog.h"
#include "ui/components/pickers/time_dialog.h"
#include "ui/graphics/bitmap.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard_layout.h"
#include "ui/input/pointer.h"
#include "ui/input/scancode_ring.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kEditingBoxColour = 129;
constexpr int kSelectionColour = 2;
constexpr int kSelectedTextColour = 255;
constexpr int kCaretColour = 86;
constexpr int kSecondCurrencyBoxColour = 213;
constexpr int kEscape = 27;
constexpr int kEnter = 13;

// A money value converted between the current currency and the base currency for the calculator.
double ToBaseCurrency(double v, bool back) {
    const AppliedParameters& parameters = CurrentParameters();
    int current = CurrentMoneySettings().current_currency;
    if (parameters.base_currency == current || parameters.euro_factor == 0) return v;
    bool multiply = (parameters.base_currency == 1) != back;
    return multiply ? v * parameters.euro_factor : v / parameters.euro_factor;
}

}  // namespace

// A caption above the box takes two rows, so a 6-cell field with one has only as much box as a
// plain 4-cell field and gets the same slot 2. With the caption at the side, or without one, 6
// cells are enough for slot 5.
int EditBoxFont(int height, bool has_caption, int side_width) {
    if (height >= 7 || (height == 6 && (!has_caption || side_width != 0))) return 5;
    return 2;
}

int EditFontForWidth(int font, const char* text, int room) {
    for (int slot = font; slot >= 0; --slot)
        if (TextWidth(slot, text) <= room) return slot;
    return -1;
}

Edit::Edit() { kind = ComponentKind::Edit; }

Edit::Edit(Window* owner, int left_cell, int top_cell, int width_cells, const char* initial, int content_type,
           bool can_edit, int field_code, const char* caption_text, int key, int most_chars, bool hidden,
           int side) {
    Init(owner, left_cell, top_cell, width_cells, initial, content_type, can_edit, field_code, caption_text,
         key, most_chars, hidden, side);
}

Edit::~Edit() {
    // EditLoop clears this global flag itself when it ends; this covers a password field destroyed
    // while its cursor still marks it as being edited.
    if (cursor >= 0 && password) PasswordEditing = false;
}

void Edit::Init(Window* owner, int left_cell, int top_cell, int width_cells, const char* initial,
                int content_type, bool can_edit, int field_code, const char* caption_text, int key,
                int most_chars, bool hidden, int side) {
    flags = 0;
    layer = 0;
    background = -1;
    space_target = nullptr;
    kind = ComponentKind::Edit;
    hotkey = key;
    code = field_code;
    password = hidden;
    window = owner;
    // Longer text is cut to 511 characters, and a null pointer counts as empty text.
    text = std::string(initial != nullptr ? initial : "").substr(0, kTextSize - 1);
    CopyBounded(caption, caption_text != nullptr ? caption_text : "", sizeof caption);
    left = left_cell;
    top = top_cell;
    width = width_cells;
    cursor = -1;
    scroll = 0;
    selection_start = -1;
    selection_length = 0;
    back_colour = 215;
    text_colour = 0;
    height = caption[0] != '\0' ? 6 : 4;
    // No width of 0 or more equals -1, so SetSideText gets past its equality test and works out
    // the height. It looks at the caption, which therefore has to be copied before this point.
    side_width = -1;
    SetSideText(side);
    UpdatePixelRect();
    flags = kFocusable | kEnabled | kVisible;
    type = content_type;
    precision = 2;
    // The clamp depends on the type, so type must be assigned first.
    max_chars = ClampMaxChars(type, most_chars);
    editable = can_edit;
    value = type == int(EditType::Money) ? std::strtod(text.c_str(), nullptr) : 0;
    face_value_link = false;
    link_end = 0;
    if (owner != nullptr) owner->AddComponent(this);
}

// Date and time fields can be editable and still refuse typing, because their value comes from a
// dialog. A money field with the face-value link refuses it too, although a press to the right of
// the link still starts EditLoop.
bool Edit::AcceptsTyping() const {
    return editable && type != int(EditType::Date) && type != int(EditType::Time) && !face_value_link;
}

void Edit::SetText(const char* new_text) {
    if (type == int(EditType::Money)) {
        // Text that strtod cannot read makes the amount 0, and "12abc" gives 12. The check for
        // editing is left to SetDouble.
        SetDouble(std::strtod(new_text != nullptr ? new_text : "", nullptr));
        return;
    }
    if (IsBeingEdited()) return;
    std::string next = std::string(new_text != nullptr ? new_text : "").substr(0, kTextSize - 1);
    if (next == text) return;
    text = std::move(next);
    Repaint();
}

String Edit::GetText() const {
    if (type == int(EditType::Money)) return String::Format("%.6f", value);
    return String(text);
}

void Edit::SetInt(int n) {
    String shown = type == int(EditType::Date) ? FormatDate(n) : String::Format("%d", n);
    // Going through SetText means that the call is ignored while editing, and that a money field
    // turns the digits back into its value.
    SetText(shown.CStr());
}

void Edit::SetDouble(double x) {
    if (IsBeingEdited()) return;
    // Stored before the texts are compared, since Draw formats a money field from value and not
    // from text.
    value = x;
    String shown = type == int(EditType::Money) ? FormatMoney(x) : FormatFixed(x, precision);
    std::string next = std::string(shown.View()).substr(0, kTextSize - 1);
    if (next == text) {
        Repaint();  // the value may differ while the text is the same
        return;
    }
    text = std::move(next);
    Repaint();
}

int Edit::GetInt() const {
    if (type == int(EditType::Money)) return RoundToInt(value);
    return ParseEditInt(text);
}

double Edit::GetDouble() const {
    if (type == int(EditType::Text)) return -1;
    if (type == int(EditType::Money)) return value;
    return std::strtod(text.c_str(), nullptr);
}

DayNumber Edit::GetDate() const {
    // An unreadable date falls through to the business day, so a caller cannot tell the two cases
    // apart from the result.
    if (type == int(EditType::Date)) {
        if (std::optional<DayNumber> day = ParseEditDate(text)) return *day;
    }
    return CurrentBusinessDay();
}

void Edit::SetType(int value_type) {
    if (value_type == type) return;
    type = value_type;
    // Clamps the current limit, not the one first asked for, so changing the type and changing it
    // back need not restore the old limit.
    max_chars = ClampMaxChars(type, max_chars);
    Repaint();
}

void Edit::SetMaxChars(int value_chars) {
    int clamped = ClampMaxChars(type, value_chars);
    if (clamped == max_chars) return;
    max_chars = clamped;
    Repaint();
}

void Edit::SetBig() {
    // One Invalidate before and one after the change cover both the old and the new rectangle. The
    // window's map is marked stale because it was made for the old size.
    Invalidate();
    // Both heights lead EditBoxFont to slot 5: 8 cells with a caption above, 6 without one or with
    // it at the side.
    height = caption[0] != '\0' && side_width == 0 ? 8 : 6;
    UpdatePixelRect();
    if (window != nullptr) window->map_valid = false;
    Invalidate();
}

void Edit::SetSideText(int value_width) {
    if (value_width == side_width) return;
    Invalidate();
    side_width = value_width;
    // Sets the normal height again, so a new side width undoes an earlier SetBig; call SetBig
    // afterwards.
    height = side_width != 0 ? 4 : (caption[0] != '\0' ? 6 : 4);
    UpdatePixelRect();
    if (window != nullptr) window->map_valid = false;
    Invalidate();
}

void Edit::SetBackColor(int colour) {
    if (colour == back_colour) return;
    back_colour = colour;
    Repaint();
}

void Edit::SetTextColor(int colour) {
    if (colour == text_colour) return;
    text_colour = colour;
    Repaint();
}

String Edit::DisplayedText() const {
    if (!password) return String(text);
    // One asterisk for each byte keeps the cursor index valid in the shown text, where Draw uses
    // it to measure.
    return String(std::string(text.size(), '*'));
}

int Edit::BoxFont() const { return EditBoxFont(height, caption[0] != '\0', side_width); }

// Runs one key through the calculator on the present number and writes both value and text
// directly, since SetDouble refuses while editing. Money is calculated in the base currency and
// converted back. Other types read their number from text, so the next key starts from the number
// as rounded here to the precision.
void Edit::NumberKey(unsigned char character) {
    double v = GetDouble();
    bool money = type == int(EditType::Money);
    if (money) v = ToBaseCurrency(v, false);
    v = calculator.Key(v, character, {precision, max_chars});
    if (money) v = ToBaseCurrency(v, true);
    value = v;
    text = std::string(FormatFixed(v, precision).View());
}

int Edit::Press(int x, int, int) {
    if (window == nullptr) return kNoCode;
    // Tested before editable, so a read-only money field still opens the dialog, but a changed
    // amount is stored only in an editable one. link_end comes from the last Draw and is 0 until
    // then.
    if (type == int(EditType::Money) && face_value_link && x < link_end) {
        double amount = value;
        FaceValueDialog(amount, editable, caption);
        if (editable) SetDouble(amount);
        return code;
    }
    if (!editable) return kNoCode;
    if (type == int(EditType::Date)) return DateDialog(*this);
    if (type == int(EditType::Time)) return TimeDialog(*this);
    // Escape is reported as kNoCode, so the caller sees the field's code only after Enter.
    return EditLoop() ? kNoCode : code;
}

// Modal: returns only after Enter or Escape. It first keeps a copy of text and value, then changes
// the members in place, so that Draw shows each step, and finally keeps or restores them.
bool Edit::EditLoop() {
    bool number = IsNumberType(type);
    bool money = type == int(EditType::Money);
    EditKeyboardWindow keyboard(number                               ? kPanelNumbers
                                : type == int(EditType::WholeNumber) ? kPanelWholeNumbers
                                                                     : kPanelFull);
    if (keyboard.IsOpen()) {
        const KeyboardPanelSize& size = keyboard.Size();
        // Prefers the place below the field. With window top 10 and field top 5, field_row is 18
        // and a caption above the box gives row 24. If a keyboard 20 rows high then fails the
        // test, as 24 + 20 + 4 = 48 exceeds ScreenRows - 3, it goes above at 18 - 20 - 5 = -7,
        // which is raised to 0.
        int field_row = window->top + 3 + top;
        int row = field_row + 4 + (caption[0] != '\0' && side_width == 0 ? 2 : 0);
        if (row + size.height + 4 > ScreenRows - 3) row = field_row - size.height - 5;
        keyboard.Place(KeyboardWindowColumn((x1 + x2 + side_width * CellWidth) / 2, size.width),
                       std::max(row, 0));
    }

    const std::string saved_text = text;
    const double saved_value = value;
    if (money) text = std::string(String::Format("%.2f", value).View());
    // From here until the cursor returns to -1 the field counts as being edited, even when its
    // text is empty and the cursor is 0.
    cursor = static_cast<int>(text.size());
    scroll = 0;
    calculator.Start();
    // Number fields work without a selection; the others start with the whole text selected and
    // the cursor at its end.
    if (number) {
        selection_start = -1;
        selection_length = 0;
    } else {
        selection_start = 0;
        selection_length = cursor;
    }
    if (password) PasswordEditing = true;

    TextKeyRules rules;
    rules.max_length = max_chars;
    rules.password = password;
    // A field 119 pixels high gives 119 / 15 - 4 = 3, and a low one such as 30 pixels gives -2,
    // raised to 2.
    rules.page_lines = std::max(2, (y2 - y1) / 15 - 4);
    rules.accepts = [this](unsigned char c) { return AcceptsChar(c); };

    int last = 0;
    for (;;) {
        Repaint();
        bool forced = false;
        if (keyboard.IsOpen()) {
            // Only an Escape command that appears during this wait ends the editing; one that was
            // already pending is not taken for a new one.
            bool escape_before = PendingToolbarCommand == kToolbarEscape;
            keyboard.WaitForKey();
            forced = !escape_before && PendingToolbarCommand == kToolbarEscape;
            // The keyboard's Escape ends this field's editing and no more: the dialog around it
            // stays, as with Escape typed on a keyboard. An idle logout goes on to leave it.
            if (forced && !IdleLogoutTimer().fired) PendingToolbarCommand = kToolbarNone;
        } else {
            WaitUserEvent(kWaitKey);
        }
        KeyEvent key;
        if (KeyAvailable()) key = GetKey();
        int character = forced ? kEscape : static_cast<unsigned char>(key.character);
        // A wait may end without a usable key, and then the loop waits again. Escape is exempt
        // because a forced one need not come with a key event.
        if (key.code < 0 && character != kEscape) continue;
        if (number) {
            // Enter is passed on too, so the calculator handles it before the loop ends; Escape is
            // not, as its result would be thrown away.
            if (character != kEscape) NumberKey(static_cast<unsigned char>(character));
        } else if (character != kEscape && character != kEnter) {
            TextEditState state{text, cursor, selection_start, selection_length};
            EditTextKey(state, character, key.code, rules);
            text = std::move(state.text);
            cursor = state.cursor;
            selection_start = state.selection_start;
            selection_length = state.selection_length;
        }
        if (character == kEscape || character == kEnter) {
            last = character;
            break;
        }
    }

    if (password) PasswordEditing = false;
    selection_start = -1;
    selection_length = 0;
    // Ends the editing state, after which the setters work again and Draw goes back to the resting
    // look.
    cursor = -1;
    ClearPointerQueue();
    bool escaped = last == kEscape;
    if (escaped) {
        // Restoring the text is enough for the other types, because they are read and drawn from
        // it; money is read from value and needs both.
        text = saved_text;
        if (money) value = saved_value;
    } else if (money) {
        char* end = nullptr;
        // The amount kept is the one in the text, with the decimals NumberKey left there: at
        // precision 2 a result of 3.3333 is stored as 3.33. The text then changes from the plain
        // number to the money format.
        value = std::strtod(text.c_str(), &end);
        text = end != nullptr && *end != '\0' ? saved_text : std::string(FormatMoney(value).View());
    }
    Repaint();
    return escaped;
}

void Edit::DrawSecondCurrency() {
    Bitmap& screen = ScreenBitmap;
    int caption_width = TextWidth(1, caption);
    // The box starts 10 pixels after the caption but stays at least five cells wide. With x1 = 0,
    // x2 = 200 and 8-pixel cells, a 60-pixel caption gives 70, while one of 170 pixels gives 160
    // and is partly covered.
    int e = x1 + caption_width + 9 < x2 - 5 * CellWidth ? x1 + caption_width + 10 : x2 - 5 * CellWidth;
    screen.Bevel(e, y1 + 4, x2 - 4, y1 - 1 + 2 * CellHeight, kBevelSunken, 1, true, 0, 0);
    screen.FillRect(e + 1, y1 + 5, x2 - 5, y1 - 2 + 2 * CellHeight, kSecondCurrencyBoxColour);
    ClipScope clip(screen, e + 1, y1 + 5, x2 - 5, y1 - 2 + 2 * CellHeight);
    int other = CurrentMoneySettings().current_currency == 0 ? 1 : 0;
    bool small_screen =
        DisplayModeIndex == 0 || (DisplayModeIndex < 0 && ScreenWidth <= 640 && ScreenHeight <= 480);
    DrawText(screen, x2 - 7, y1 + 4 + (small_screen ? 0 : 1), 0, kAlignRight, 0,
             FormatMoneyIn(other, value, 0).CStr());
}

// Paints in layers, each over the one before: caption, second currency, frames and fill, then the
// content clipped to the box. It also updates scroll and link_end, which later calls rely on.
void Edit::Draw() {
    if (window == nullptr) return;
    Bitmap& screen = ScreenBitmap;
    const DisplayMode& mode = CurrentDisplayMode;
    const int S = mode.small_margin_x, B = mode.small_margin_y, h = mode.large_margin_x,
              v = mode.large_margin_y;
    const bool tiny = InTinyMode();
    const bool editing = IsBeingEdited();
    const int b = y2 - CellHeight / 2;
    // s and t are the left and top of the box. A side width of 10 with 8-pixel cells moves s 80
    // pixels to the right, and a caption above moves t down by two cells.
    const int s = x1 + side_width * CellWidth;
    const int font = BoxFont();
    int t = y1;
    {
        ClipScope outer(screen, x1, y1, x2, b);
        if (caption[0] != '\0') {
            if (side_width == 0) {
                t += 2 * CellHeight;
                DrawHotkey(x2 - 3, t);
            }
            int cy = y1 + 4 + (side_width != 0 ? (ScreenHeight > 500 ? 5 : 2) : 0);
            if (tiny)
                DrawShadowText(screen, x1 + 1, y1, 1, kAlignLeftTop, SkinLabelColor(), caption);
            else
                DrawShadowText(screen, x1 + 4, cy, 1, kAlignLeftTop, SkinLabelColor(), caption);
        }
        // Needs the two rows above the box, which a 4-cell field does not have.
        if (!tiny && CurrentParameters().euro_flag != 0 && type == int(EditType::Money) && height > 4)
            DrawSecondCurrency();

        screen.Bevel(x1, y1, x2, b, kBevelRaised, 1, true, 0, 0);
        screen.Bevel(s + S, t + B, x2 - S, b - B, kBevelSunken, 2, true, 0, 0);
        screen.FillRect(s + h, t + v, x2 - h, b - v,
                        editing && !OnScreenKeyboard ? kEditingBoxColour : back_colour);
        if (IsFocused()) screen.FocusRect(s + h, t + v, x2 - h, b - v);

        ClipScope box(screen, s + h, t + v, x2 - h, b - v);
        const int dx = tiny ? 1 : 3, dy = tiny ? 0 : 3;
        const String shown = DisplayedText();
        if (editing) {
            int w = TextWidth(font, shown.Mid(0, cursor).CStr());
            // Keeps the caret in view with the least movement. If 100 pixels are visible and the
            // text before the cursor measures 130, scroll becomes 30; when the cursor then moves
            // back to 20, scroll drops to 20.
            scroll = std::min(scroll, w);
            if (w > scroll + (x2 - s - 13)) scroll = w - (x2 - s - 13);
        } else {
            scroll = 0;
        }
        // A value wider than its box is drawn in a smaller font, and one that no font fits is
        // shown as a row of '#' marks: a field never shows a number with digits cut off.
        const int room = x2 - S - dx - (s + h) - 1;
        auto draw_whole = [&](int x, int align, const char* value_text) {
            int fitting = EditFontForWidth(font, value_text, room);
            if (fitting < 0) {
                // A room of 50 pixels and a mark 8 wide give 6 marks. The inner max prevents a
                // division by zero, and the outer one leaves at least one mark in a very narrow
                // box.
                int marks = std::max(1, room / std::max(1, TextWidth(0, "#")));
                DrawText(screen, x, t + B + dy, 0, align, text_colour, std::string(marks, '#').c_str());
                return;
            }
            // Moves a smaller font down to the middle of the line: with heights of 20 and 12 it is
            // drawn 4 pixels lower.
            int lower = (TextHeight(font, "Hg") - TextHeight(fitting, "Hg")) / 2;
            DrawText(screen, x, t + B + dy + std::max(0, lower), fitting, align, text_colour, value_text);
        };
        if (type == int(EditType::Money)) {
            // Drawn from value even during typing, which works because NumberKey updates value
            // with each key.
            String amount = FormatMoneyIn(CurrentMoneySettings().current_currency, value, precision);
            if (editing)
                DrawText(screen, x2 - S - dx, t + B + dy, font, kAlignRight, text_colour, amount.CStr());
            else
                draw_whole(x2 - S - dx, kAlignRight, amount.CStr());
            if (face_value_link) {
                int lx = s + S + dx;
                DrawText(screen, lx, t + B + dy, font, kAlignLeftTop, text_colour, "...");
                // Remembered for Press; the trailing spaces widen the area that reacts beyond the
                // dots.
                link_end = lx + TextWidth(font, tiny ? "... " : "...  ");
            }
        } else {
            // Number types move from the right edge to the left while being edited, since scroll
            // and caret are counted from the left. Left-aligned text is not shrunk, and the clip
            // cuts off what is too long.
            bool left_aligned = type == int(EditType::Text) || editing;
            int x = left_aligned ? s + S + dx - scroll : x2 - S - dx;
            int y = t + B + dy;
            // The length is negative when the selection extends backwards: start 5 with length -3
            // covers 3 characters from index 2.
            int begin = std::min(selection_start, selection_start + selection_length);
            int count = std::abs(selection_length);
            if (!left_aligned) {
                draw_whole(x, kAlignRight, shown.CStr());
            } else if (selection_start >= 0 && count > 0 && !password && !tiny) {
                // Three pieces are drawn side by side, each placed by the measured width of those
                // before it, so the middle one can have its own background and colour.
                String before = shown.Mid(0, begin), part = shown.Mid(begin, count),
                       after = shown.Mid(begin + count, shown.Length());
                DrawText(screen, x, y, font, kAlignLeftTop, text_colour, before.CStr());
                x += TextWidth(font, before.CStr());
                int pw = TextWidth(font, part.CStr());
                screen.FillRect(x, y, x + pw - 1, y + TextHeight(font, "Hg") - 1, kSelectionColour);
                DrawText(screen, x, y, font, kAlignLeftTop, kSelectedTextColour, part.CStr());
                DrawText(screen, x + pw, y, font, kAlignLeftTop, text_colour, after.CStr());
            } else {
                DrawText(screen, x, y, font, kAlignLeftTop, text_colour, shown.CStr());
            }
            if (editing && type != int(EditType::Calculator)) {
                // Measures the same prefix in the same font as the scroll calculation above, so
                // the caret stays within the part that was scrolled into view.
                int cx = s + S + dx - scroll + TextWidth(font, shown.Mid(0, cursor).CStr());
                if (tiny) {
                    screen.LineV(cx, t + v, b - h, kCaretColour);
                } else {
                    screen.LineV(cx, t + v + 1, b - h - 1, kCaretColour);
                    screen.LineV(cx + 1, t + v + 1, b - h - 1, kCaretColour);
                }
            }
        }
    }
    // Stands outside the block, where the clips no longer apply, and comes last so that it goes
    // over the finished field.
    if (!IsEnabled()) DrawDisabled();
}
