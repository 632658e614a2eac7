#pragma once
// ListBox: a list of text items with one selected. It serves as the scrolling list, the price list,
// the check list bound to a toggle button, the indented tree, the table with tab-stop columns and,
// under 7 cells high, the one-line selector. Touch moves the selection: the upper (or, on a
// selector, the right) half up, the other down, repeating faster while held. The list owns its
// items; a bound button is not owned.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "ui/components/component.h"

class Button;

enum ListBoxType : int {
    kListPrices = 1,  // a price column
    kListChecks = 2,  // check marks
    kListTree = 4,    // tree lines and default tab stops
};

enum ListItemFlags : int {
    kItemColourMask = 0xFF,
    kItemMarked = 0x100,
    kItemNoPrice = 0x20000,
};

// Two-byte prefixes inside a column's text.
enum ListTextPrefix : uint8_t {
    kPrefixGlyph = 0x40,        // then a glyph set number: the glyph before the text
    kPrefixShadedGlyph = 0x1F,  // the same, darkened off the selected row
    kPrefixColour = 0xFE,       // then a colour index for the rest of the column
};

struct ListBoxItem {
    static constexpr int kTextSize = 96;
    char text[kTextSize] = {};
    int code = 0;
    int flags = 0;
    double price = 0;

    // Tab characters at the start: the depth in a tree.
    int Depth() const;
};

struct ListBoxPosition {
    int top = 0;
    int selected = 0;
    int selected_code = -1;
};

class ListBox : public Component {
  public:
    static constexpr int kMaxTabs = 16;
    using Compare = bool (*)(const ListBoxItem& a, const ListBoxItem& b);

    // A detached list for a later Init.
    ListBox();
    ListBox(Window* window, int left, int top, int width, int height, const char* caption, int code);
    void Init(Window* window, int left, int top, int width, int height, const char* caption, int code);

    int Press(int x, int y, int key) override;
    void Draw() override;
    bool OpaqueRect(CellRect& rect) const override;
    bool ScrollsByKeys() const override { return true; }
    // Page Up and Page Down move by 8 rows and report like a press; Space toggles the selected item
    // of a check list; other keys give -1.
    int FocusKey(int key, int character) override;

    void AddItem(const char* text, int item_code, int colour) { Add(text, 0, item_code, colour); }
    void Add(const char* text, double price, int item_code, int item_flags);
    void AddTreeItem(int depth, const char* text, int item_code, int item_flags);
    void AddInOrder(const char* text, int item_code, int item_flags);
    // Moves every item of the other list to the end of this one.
    void AddFrom(ListBox& other);
    void RemoveIndex(int index);
    void Remove(int item_code);
    // Stable sort by text in the program's collation.
    void Order();
    void SortBy(Compare compare);
    void AssignCodes(int mult, int base);
    void Clear();
    // Makes room for count items, so that filling a long list does not move them as it grows.
    void Reserve(int count) { items_.reserve(static_cast<size_t>(std::max(count, 0))); }

    int Count() const { return static_cast<int>(items_.size()); }
    // The items in display order, for iteration.
    const std::vector<ListBoxItem>& Items() const { return items_; }
    int SelectedIndex() const { return selected; }
    // -1 when the list is empty.
    int SelectedCode() const;
    int IndexFromCode(int item_code) const;
    const ListBoxItem* SelectedItem() const;
    ListBoxItem* SelectedItem();
    // Null when out of range.
    const ListBoxItem* ItemAt(int index) const;
    const char* GetTextFromIndex(int index) const;
    int CodeFromIndex(int index) const;
    const char* GetTextSelected() const;

    int GetScrPos() const { return top_item; }
    // Only a position inside the list is taken; nothing is repainted.
    void SetScrPos(int position);
    void MoveRel(int step);
    void ScrollIntoView();
    // 0 when done or already selected, -1 when no item has the code.
    int SetSelected(int item_code);
    void SetSelectedIndex(int index);
    void SelectFirst() { SetSelectedIndex(0); }
    void SelectLast() { SetSelectedIndex(Count() - 1); }
    void SetSelectedName(const char* name);
    void SetTextSelected(const char* text);
    void SetSelectedData(const char* text, int item_code, int colour);

    // Check lists.
    void SetAllMarks(bool state);
    void SetMark(int index, bool state);
    bool GetMark(int index) const;
    void SetMarkByCode(int item_code, bool state) { SetMark(IndexFromCode(item_code), state); }
    bool GetMarkByCode(int item_code) const { return GetMark(IndexFromCode(item_code)); }
    int CountMarks() const;
    void SetButton();
    void ButtonPressed();
    // The item's code, or -1 without a bound button or a selected item.
    int ToggleCheck();
    void MakeCheckList(Button* button);
    void MakeTableList() { SetType(kListPrices); }
    void MakeTreeList() { SetType(kListTree); }

    int GetType() const { return type; }
    void SetType(int value);
    // Font slot 0..7 (others keep the font); space -1 fits the font, -2 keeps the height, otherwise
    // the row height in pixels (at least 1).
    void SetStyle(int font_slot, int space);
    void SetBackColor(int colour);
    int GetBackColor() const { return back_colour; }
    void SetShowSelection(int value);
    void SetCodeOnNoChange(int value) { code_on_no_change = value; }
    // Count clamped to 0..16.
    void SetTabs(int count, const int* stops);
    int TabCount() const { return tab_count; }
    int Tab(int index) const { return tabs[index]; }
    int ItemHeight() const { return item_height; }
    bool IsOneLine() const { return one_line; }

    ListBoxPosition SavePosition() const;
    void RestorePosition(const ListBoxPosition& position);

    // Rows that fit below the caption.
    int VisibleRows() const;
    // Screen y of an item's row.
    int RowY(int index) const;
    // Repaints one row (a selector repaints its whole area).
    void RepaintRow(int index);
    // Repaints everything below the caption.
    void Repaint();

    int top_item = 0;
    int selected = 0;
    bool one_line = true;
    int item_height = 15;
    int font = 2;
    int type = 0;
    int scroll_offset = 0;
    Button* bound_button = nullptr;
    int show_selection = 0;
    int code_on_no_change = 0;
    int back_colour = 215;
    std::array<int, kMaxTabs> tabs{};
    int tab_count = 0;

  private:
    int CaptionHeight() const;
    void AfterInsert(int index);
    void SetItemMark(ListBoxItem& item, bool state);
    void DrawHeader();
    void DrawArrows(int band_top, int band_bottom, int t, int u, int r);
    void DrawRow(int y, const ListBoxItem& item, bool selected_row, int colour, int r);
    void UpdateTreeState(int index);
    void DrawTreeLines(int y, int index);
    int MoveSelection(int step);

    std::vector<ListBoxItem> items_;
};
