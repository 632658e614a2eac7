/*
 * Holds a list's items, selection and scroll position, and turns presses and keys into moves of
 * the selection. The fields selected and top_item are indexes into items_, and ScrollIntoView
 * brings them back into range after a move or a removal. Changes here only ask for cells to be
 * repainted, through Repaint and RepaintRow; Draw does the painting, with the same row positions
 * as RowY. In a check list the mark goes from item to button through SetButton and back through
 * ButtonPressed. Init resets the settings, so style, type, tabs and colours must be set after it.
 */
#include "ui/components/list_box.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/codepage/code_pages.h"
#include "foundation/format/money.h"
#include "foundation/format/text_routines.h"
#include "foundation/time/clocks.h"
#include "foundation/time/delay.h"
#include "ui/components/button.h"
#include "ui/components/component_skin.h"
#include "ui/components/component_text.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/glyphs.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/window.h"

namespace {

constexpr char kTab = '\t';
int DefaultItemHeight() { return 2 * CellHeight - 1 + (InTinyMode() ? 3 : 0); }

int Collate(const char* a, const char* b) { return CollateCompare(a, b); }

}  // namespace

// The bound on kTextSize keeps the scan inside the array even when the text is nothing but tabs.
int ListBoxItem::Depth() const {
    int depth = 0;
    while (depth < kTextSize && text[depth] == kTab) ++depth;
    return depth;
}

ListBox::ListBox() {
    kind = ComponentKind::ListBox;
    item_height = 15;
}

ListBox::ListBox(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells,
                 const char* text, int list_code) {
    Init(owner, left_cell, top_cell, width_cells, height_cells, text, list_code);
}

// Leaves items_, selected and top_item as they are, so items added to a detached list remain. The
// window is given the component last, when its fields are filled in.
void ListBox::Init(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells,
                   const char* text, int list_code) {
    flags = 0;
    layer = 0;
    background = -1;
    space_target = nullptr;
    kind = ComponentKind::ListBox;
    window = owner;
    left = left_cell;
    top = top_cell;
    width = width_cells;
    height = height_cells;
    code = list_code;
    hotkey = 0;
    flags = kFocusable | kEnabled | kVisible;
    font = 2;
    item_height = DefaultItemHeight();
    CopyBounded(caption, text != nullptr ? text : "", sizeof caption);
    // Both tests split at the same height: 6 cells give a selector without a selection bar, 7 give
    // a scrolling list with one.
    one_line = height_cells < 7;
    show_selection = height_cells > 6 ? 1 : 0;
    type = 0;
    back_colour = 215;
    tab_count = 0;
    code_on_no_change = 0;
    UpdatePixelRect();
    if (owner != nullptr) owner->AddComponent(this);
}

int ListBox::CaptionHeight() const { return caption[0] != '\0' ? 2 * CellHeight : 0; }

int ListBox::VisibleRows() const {
    // A selector's frame ends half a cell above y2, as in Draw, so that strip holds no rows.
    const int bottom = one_line ? y2 - CellHeight / 2 : y2;
    const int rows = (bottom - CaptionHeight() - y1 - 2 * CurrentDisplayMode.large_margin_y) / item_height;
    // With y1 100, y2 219, no caption, a margin of 2 and 15-pixel rows, 115 / 15 gives 7 rows. At
    // least 1 is reported even when none fits, so that ScrollIntoView cannot put top_item past the
    // selection.
    return std::max(rows, 1);
}

// Must agree with the starting y in Draw, or RepaintRow would refresh the wrong cells. With y1
// 100, no caption, a margin of 2, top_item 3 and 15-pixel rows, item 5 is at 100 + 2 + 30 + 1 =
// 133.
int ListBox::RowY(int index) const {
    return y1 + CaptionHeight() + CurrentDisplayMode.large_margin_y + (index - top_item) * item_height -
           scroll_offset + 1;
}

void ListBox::Repaint() {
    const int caption_rows = caption[0] != '\0' ? 2 : 0;
    InvalidateCells(0, caption_rows, width, height - caption_rows);
}

void ListBox::RepaintRow(int index) {
    if (one_line) {
        Repaint();
        return;
    }
    if (window == nullptr || !IsVisible() || !window->shown || index < top_item || index >= Count()) return;
    // The range is wider than the row because the selection bar starts 2 pixels above it and the
    // fill reaches y + item_height. A narrower range would leave traces of the old bar.
    const int y = RowY(index);
    const int row1 = PixelRow(std::max(y - 2, 0));
    const int row2 = PixelRow(std::min(y + item_height + 1, ScreenHeight - 1));
    const int origin = top + window->top + 3;
    InvalidateCells(0, row1 - origin, width, row2 - row1 + 1);
}

void ListBox::ScrollIntoView() {
    const int rows = VisibleRows();
    const int old_top = top_item;
    // The lower bound is applied last, so an empty list gives 0 and not -1.
    selected = std::max(std::min(selected, Count() - 1), 0);
    if (selected < top_item) top_item = selected;
    // Puts the selection on the last visible row: with 4 rows and item 9 selected, top_item
    // becomes 6.
    if (selected >= top_item + rows) top_item = selected + 1 - rows;
    // Limits the blank space after the last item to one row. If 5 items remain, 4 rows fit and
    // top_item is 4, it goes back to 2.
    if (top_item > Count() + 1 - rows) top_item = std::max(0, Count() + 1 - rows);
    if (top_item != old_top) Repaint();
}

void ListBox::AfterInsert(int index) {
    Repaint();
    // The new item now lies under the selection, as the first item of an empty list does, so the
    // bound button must take over its mark.
    if (index == selected) SetButton();
}

void ListBox::Add(const char* text, double price, int item_code, int item_flags) {
    ListBoxItem item;
    CopyBounded(item.text, text != nullptr ? text : "", sizeof item.text);
    item.code = item_code;
    item.flags = item_flags;
    item.price = price;
    items_.push_back(item);
    AfterInsert(Count() - 1);
}

// The depth is stored as leading tabs in the text itself: depth 2 with "Oak" becomes two tabs and
// "Oak". The tabs therefore use up part of the kTextSize bytes.
void ListBox::AddTreeItem(int depth, const char* text, int item_code, int item_flags) {
    depth = std::clamp(depth, 0, ListBoxItem::kTextSize - 1);
    String full = String::Repeat("\t", depth);
    full.Append(text != nullptr ? text : "");
    Add(full.Data(), 0, item_code, item_flags);
}

// The binary search relies on the items already being in Collate order, as Order leaves them. An
// item equal to existing ones goes in front of them.
void ListBox::AddInOrder(const char* text, int item_code, int item_flags) {
    ListBoxItem item;
    CopyBounded(item.text, text != nullptr ? text : "", sizeof item.text);
    item.code = item_code;
    item.flags = item_flags;
    auto at = std::lower_bound(
        items_.begin(), items_.end(), item,
        [](const ListBoxItem& a, const ListBoxItem& b) { return Collate(a.text, b.text) < 0; });
    const int index = static_cast<int>(at - items_.begin());
    items_.insert(at, item);
    AfterInsert(index);
}

void ListBox::AddFrom(ListBox& other) {
    // Inserting a vector's own range into itself is not allowed, and the Clear below would then
    // empty the list.
    if (&other == this) return;
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    other.Clear();
    Repaint();
}

void ListBox::RemoveIndex(int index) {
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
    // Removal can leave selected or top_item past the end. The Repaint after it is still needed,
    // because rows below the gap move up even when top_item stays the same.
    ScrollIntoView();
    Repaint();
}

// Removes the first item with the code; an unknown code gives index -1, which RemoveIndex ignores.
void ListBox::Remove(int item_code) { RemoveIndex(IndexFromCode(item_code)); }

// Items move but selected and top_item do not, so another item may end up selected. SavePosition
// before and RestorePosition after keep the selection on the same code.
void ListBox::Order() {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const ListBoxItem& a, const ListBoxItem& b) { return Collate(a.text, b.text) < 0; });
    Repaint();
}

// The comparison must be a strict ordering, false for equal items, as std::stable_sort requires.
void ListBox::SortBy(Compare compare) {
    std::stable_sort(items_.begin(), items_.end(), compare);
    Repaint();
}

// Numbers the items in their present order: mult 10 and base 5 give 5, 15, 25. Codes are not
// drawn, so nothing is repainted.
void ListBox::AssignCodes(int mult, int base) {
    for (int i = 0; i < Count(); ++i) items_[i].code = base + i * mult;
}

void ListBox::Clear() {
    items_.clear();
    top_item = 0;
    selected = 0;
    Repaint();
}

int ListBox::SelectedCode() const {
    const ListBoxItem* item = SelectedItem();
    return item != nullptr ? item->code : -1;
}

// With duplicate codes the first item in display order wins.
int ListBox::IndexFromCode(int item_code) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[i].code == item_code) return i;
    return -1;
}

// The pointer leads into items_, so adding, removing or sorting items can make it dangle or refer
// to another item.
const ListBoxItem* ListBox::ItemAt(int index) const {
    return index >= 0 && index < Count() ? &items_[index] : nullptr;
}

const ListBoxItem* ListBox::SelectedItem() const { return ItemAt(selected); }

ListBoxItem* ListBox::SelectedItem() {
    return selected >= 0 && selected < Count() ? &items_[selected] : nullptr;
}

const char* ListBox::GetTextFromIndex(int index) const {
    const ListBoxItem* item = ItemAt(index);
    return item != nullptr ? item->text : "";
}

int ListBox::CodeFromIndex(int index) const {
    const ListBoxItem* item = ItemAt(index);
    return item != nullptr ? item->code : -1;
}

const char* ListBox::GetTextSelected() const { return GetTextFromIndex(selected); }

void ListBox::SetScrPos(int position) {
    if (position >= 0 && position < Count()) top_item = position;
}

void ListBox::MoveRel(int step) {
    const int old = selected;
    selected += step;
    // Clamps the new selection before it is compared: from item 7 of 10, a step of 8 ends on 9,
    // and a step past an end already reached repaints no row.
    ScrollIntoView();
    if (selected != old) {
        RepaintRow(old);
        RepaintRow(selected);
    }
}

void ListBox::SetSelectedIndex(int index) {
    // An empty list would give std::clamp an upper bound of -1 below its lower bound of 0, which
    // is undefined. SelectLast relies on this check too.
    if (items_.empty()) return;
    index = std::clamp(index, 0, Count() - 1);
    if (index == selected) return;
    RepaintRow(selected);
    selected = index;
    RepaintRow(selected);
    ScrollIntoView();
    SetButton();
}

int ListBox::SetSelected(int item_code) {
    // SelectedCode is -1 on an empty list, so the second test keeps a request for code -1 from
    // passing as already selected.
    if (SelectedCode() == item_code && SelectedItem() != nullptr) return 0;
    const int index = IndexFromCode(item_code);
    if (index < 0) return -1;
    SetSelectedIndex(index);
    return 0;
}

// Selects the first item that collates at or after the name, which is meaningful on a sorted list.
// With Ash, Elm and Oak, "Fir" selects Oak, and "Pine" falls through to the last item, again Oak.
void ListBox::SetSelectedName(const char* name) {
    for (int i = 0; i < Count(); ++i) {
        if (Collate(items_[i].text, name) >= 0) {
            SetSelectedIndex(i);
            return;
        }
    }
    SelectLast();
}

void ListBox::SetTextSelected(const char* text) {
    ListBoxItem* item = SelectedItem();
    if (item == nullptr) return;
    CopyBounded(item->text, text, sizeof item->text);
    RepaintRow(selected);
}

void ListBox::SetSelectedData(const char* text, int item_code, int colour) {
    ListBoxItem* item = SelectedItem();
    if (item == nullptr) return;
    CopyBounded(item->text, text, sizeof item->text);
    item->code = item_code;
    // Replaces the whole flags word, so a mark stays only if the caller passes kItemMarked along
    // with the colour.
    item->flags = colour;
    RepaintRow(selected);
}

void ListBox::SetItemMark(ListBoxItem& item, bool state) {
    // Rebuilds the flags from the colour byte and the new state: colour 5 becomes 0x105 when
    // marked and 0x05 when cleared.
    item.flags = (item.flags & kItemColourMask) | (state ? kItemMarked : 0);
}

void ListBox::SetAllMarks(bool state) {
    if ((type & kListChecks) == 0) return;
    for (ListBoxItem& item : items_) SetItemMark(item, state);
    SetButton();
    Repaint();
}

void ListBox::SetMark(int index, bool state) {
    // The index test also covers SetMarkByCode with an unknown code, which arrives here as -1.
    if ((type & kListChecks) == 0 || index < 0 || index >= Count()) return;
    SetItemMark(items_[index], state);
    if (index == selected) SetButton();
    RepaintRow(index);
}

bool ListBox::GetMark(int index) const {
    if ((type & kListChecks) == 0) return false;
    const ListBoxItem* item = ItemAt(index);
    return item != nullptr && (item->flags & kItemMarked) != 0;
}

int ListBox::CountMarks() const {
    if ((type & kListChecks) == 0) return 0;
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const ListBoxItem& item) {
        return (item.flags & kItemMarked) != 0;
    }));
}

// Copies the selected item's mark to the button; without a selected item GetMark is false and the
// button goes to 0.
void ListBox::SetButton() {
    if ((type & kListChecks) == 0 || bound_button == nullptr || window == nullptr) return;
    bound_button->SetState(GetMark(selected) ? 1 : 0);
}

// The opposite direction of SetButton: the button has already changed, and its state is stored in
// the selected item. With no item to take it, the button is set back.
void ListBox::ButtonPressed() {
    if ((type & kListChecks) == 0 || bound_button == nullptr) return;
    ListBoxItem* item = SelectedItem();
    if (item == nullptr) {
        SetButton();
        return;
    }
    SetItemMark(*item, bound_button->GetState() != 0);
    RepaintRow(selected);
}

int ListBox::ToggleCheck() {
    ListBoxItem* item = SelectedItem();
    if ((type & kListChecks) == 0 || bound_button == nullptr || item == nullptr) return -1;
    SetItemMark(*item, (item->flags & kItemMarked) == 0);
    SetButton();
    RepaintRow(selected);
    return item->code;
}

void ListBox::MakeCheckList(Button* button) {
    // Replaces the type as a whole, so a tree or price list loses those bits. The button is not
    // owned and must stay alive while it is bound.
    SetType(kListChecks);
    bound_button = button;
    if (button != nullptr) button->SetType(kButtonToggle);
}

void ListBox::SetType(int value) {
    if (value == type) return;
    // Stops set earlier are kept. Otherwise a tree gets 0, 15, 30 and so on, or 10, 25, 40 with
    // checks, which leaves room for the mark.
    if ((value & kListTree) != 0 && tab_count == 0) {
        const int first = (value & kListChecks) != 0 ? 10 : 0;
        for (int i = 0; i < kMaxTabs; ++i) tabs[i] = first + 15 * i;
        tab_count = kMaxTabs;
    }
    type = value;
    Repaint();
}

void ListBox::SetStyle(int font_slot, int space) {
    // The font is taken first because a space of -1 measures it.
    if (font_slot >= 0 && font_slot <= 7) font = font_slot;
    if (space == -1)
        item_height = TextHeight(font, "Tg") + 2;
    else if (space != -2)
        item_height = space;
    // The row height divides every scroll computation.
    item_height = std::max(item_height, 1);
    Repaint();
}

void ListBox::SetBackColor(int colour) {
    back_colour = colour;
    Repaint();
}

void ListBox::SetShowSelection(int value) {
    if (value == show_selection) return;
    show_selection = value;
    Repaint();
}

// Each stop holds a position in its low 16 bits and an alignment in the next 8: 0 left, 1 centred,
// 2 right. The array must hold at least the clamped count of stops.
void ListBox::SetTabs(int count, const int* stops) {
    tab_count = std::clamp(count, 0, kMaxTabs);
    for (int i = 0; i < tab_count; ++i) tabs[i] = stops[i];
    Repaint();
}

ListBoxPosition ListBox::SavePosition() const { return {top_item, selected, SelectedCode()}; }

void ListBox::RestorePosition(const ListBoxPosition& position) {
    const int old_top = top_item;
    const int old_selected = selected;
    // The code is tried before the index, so the selection follows its item when the list was
    // refilled or sorted; the saved index serves when the code is gone.
    const int by_code = IndexFromCode(position.selected_code);
    selected = by_code >= 0 ? by_code : position.selected;
    top_item = position.top;
    ScrollIntoView();
    // ScrollIntoView compares only with the restored top, so a change from the top before this
    // call has to be repainted here.
    if (top_item != old_top) {
        Repaint();
    } else if (selected != old_selected) {
        RepaintRow(old_selected);
        RepaintRow(selected);
    }
}

bool ListBox::OpaqueRect(CellRect& rect) const {
    if (one_line) return false;
    // Stays inside the frame: left 10, top 5, width 30 and height 12 give 11, 8, 27 and 8.
    rect = {left + 1, top + 3, width - 3, height - 4};
    return true;
}

// Needs at least one item, which Press checks. The result is 1 when an end cut the step short,
// even if the selection did not move.
int ListBox::MoveSelection(int step) {
    const int old = selected;
    int next = selected + step;
    const bool clamped = next < 0 || next > Count() - 1;
    next = std::clamp(next, 0, Count() - 1);
    selected = next;
    RepaintRow(old);
    RepaintRow(selected);
    ScrollIntoView();
    if (one_line && selected != old) {
        // Slides the selector from the old item to the new one: with 15-pixel rows and a step of
        // 1, the offset runs from 0 to 14. The resting position is not repainted here; Press does
        // that when it ends.
        top_item = old;
        for (int i = 0; i < item_height; ++i) {
            scroll_offset = (selected - old) * i;
            Repaint();
            SmallDelay(100 / item_height);
        }
        scroll_offset = 0;
        top_item = selected;
    }
    return clamped ? 1 : 0;
}

int ListBox::FocusKey(int key, int) {
    constexpr int kPageRows = 8;
    if (key == kKeyPageUp || key == kKeyPageDown) {
        MoveRel(key == kKeyPageUp ? -kPageRows : kPageRows);
        return code != -1 ? code : SelectedCode();
    }
    if (key == kKeySpace && (type & kListChecks) != 0) return ToggleCheck();
    return kNoCode;
}

int ListBox::Press(int x, int y, int key) {
    if (window == nullptr || items_.empty()) return kNoCode;
    const int start = selected;
    const int list_top = y1 + CaptionHeight();
    // Gives -1 towards the first item and 1 towards the last, split at the middle of the area.
    auto direction_at = [&](int px, int py) {
        if (one_line) return px >= (x1 + x2) / 2 ? -1 : 1;
        return py <= (list_top + y2) / 2 ? -1 : 1;
    };
    int direction = direction_at(x, y);
    int step = direction;
    int64_t delay = 0;
    int moves = 0;
    int64_t last_move = GetTicks();
    bool first_pass = true;
    for (;;) {
        // Only a press with key 0 follows the pointer; any other key keeps the direction it began
        // with. Crossing the middle restarts the acceleration.
        if (key == 0 && !first_pass) {
            const PointerSample pointer = GetPointerState();
            const int now_direction = direction_at(pointer.x, pointer.y);
            if (now_direction != direction) {
                direction = now_direction;
                step = direction;
                delay = 0;
                moves = 0;
            }
        }
        const int64_t now = GetTicks();
        if (first_pass || now - last_move > delay) {
            first_pass = false;
            last_move = now;
            const bool clamped = MoveSelection(step) != 0;
            ++moves;
            // The wait in ticks shrinks with each move: 45, 22, 12, 7, 4, 3. From the seventh move
            // it is 1, and the step grows by one item each time.
            if (moves == 1)
                delay = 45;
            else if (moves == 2)
                delay = 22;
            else if (delay >= 3)
                delay = delay / 2 + 1;
            if (delay < 3 && moves > 2) {
                delay = 1;
                step += direction;
            }
            if (clamped) {
                // At either end the loop waits for the release, so that holding on does not start
                // another press.
                WaitInputRelease();
                break;
            }
        }
        if (InputReleased()) break;
    }
    if (one_line) Repaint();
    // Compares indexes, so moving away and back within one press counts as no change unless
    // code_on_no_change is 1.
    if (code_on_no_change == 1 || selected != start) {
        SetButton();
        return code != -1 ? code : SelectedCode();
    }
    return kNoCode;
}
