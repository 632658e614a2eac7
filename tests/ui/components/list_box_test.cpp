// ListBox: selection by presses, scrolling, marks, types and what its rows draw.
#include "ui/components/list_box.h"

#include "foundation/format/money.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "ui/components/button.h"
#include "ui/input/key_ring.h"

#include "component_fixture.h"

namespace {

class ListBoxTest : public ComponentFixture {
  protected:
    void Fill(ListBox& list, int count) {
        for (int i = 0; i < count; ++i) list.AddItem(String::Format("item %d", i).Data(), 100 + i, 0);
    }
    // A point in the lower and in the upper half of a list.
    static int Lower(const ListBox& list) { return list.y2 - 2; }
    static int Upper(const ListBox& list) { return list.y1 + 2; }
};

TEST_F(ListBoxTest, PressesMoveTheSelectionByHalves) {
    Window window(5, 5, 40, 40, "presses");
    window.show(false);
    ListBox list(&window, 0, 0, 20, 20, "", -1);
    Fill(list, 10);
    EXPECT_EQ(list.Press(list.x1 + 5, Lower(list), 0), 100 + 1);  // the item's code: the list's is -1
    EXPECT_EQ(list.SelectedIndex(), 1);
    list.code = 7;
    EXPECT_EQ(list.Press(list.x1 + 5, Upper(list), 0), 7);
    EXPECT_EQ(list.SelectedIndex(), 0);
    // Nothing changes at the first item.
    EXPECT_EQ(list.Press(list.x1 + 5, Upper(list), 0), -1);
    list.SetCodeOnNoChange(1);
    EXPECT_EQ(list.Press(list.x1 + 5, Upper(list), 0), 7);

    ListBox empty(&window, 20, 0, 15, 20, "", 3);
    EXPECT_EQ(empty.Press(empty.x1 + 5, Lower(empty), 0), -1);
    empty.SetSelectedIndex(4);
    EXPECT_EQ(empty.SelectedIndex(), 0);
}

// Watches a held key press: records each move of the selection with its tick, and lets the key go
// after a while.
struct HoldWatch {
    ListBox* list = nullptr;
    int64_t release_at = 0;
    int last = 0;
    std::vector<std::pair<int64_t, int>> moves;  // tick, new index
};

bool WatchHold(void* context) {
    auto* watch = static_cast<HoldWatch*>(context);
    if (watch->list->SelectedIndex() != watch->last) {
        watch->last = watch->list->SelectedIndex();
        watch->moves.push_back({GetTicks(), watch->last});
    }
    if (GetTicks() >= watch->release_at) KeyState[80] = 0;
    return false;
}

TEST_F(ListBoxTest, HoldingRepeatsFasterWithAGrowingStep) {
    FakeClock clock;
    Window window(5, 5, 40, 40, "hold");
    window.show(false);
    ListBox list(&window, 0, 0, 20, 20, "", 4);
    Fill(list, 400);
    HoldWatch watch{&list, GetTicks() + 250, 0, {}};
    RegisterProcess("watch hold", WatchHold, &watch, kIdleProcess | kRunsWhenRestricted);
    PushKey(80, 0);
    ASSERT_EQ(WaitUserEvent(kWaitKey).type, UserEventType::Key);
    KeyState[80] = 1;
    const int64_t start = GetTicks();
    EXPECT_EQ(list.Press(list.x1, list.y2, 1), 4);
    UnregisterProcess(WatchHold, &watch);

    ASSERT_GE(watch.moves.size(), 9u);
    // The first move happens at once, then after more than 45, 22, 12, 7, 4 and 3 ticks, then more
    // than 1; the step grows once the delay is down to 1.
    std::vector<int64_t> gaps;
    int64_t previous = start;
    for (const auto& move : watch.moves) {
        gaps.push_back(move.first - previous);
        previous = move.first;
    }
    const int64_t minimum[] = {0, 46, 23, 13, 8, 5, 4, 2, 2};
    for (int i = 1; i < 9; ++i) {
        EXPECT_GE(gaps[i], minimum[i]) << i;
        EXPECT_LE(gaps[i], minimum[i] + 5) << i;  // the wait checks every 25 ms
    }
    EXPECT_EQ(watch.moves[0].second, 1);
    const int step_late = watch.moves[8].second - watch.moves[7].second;
    const int step_later = watch.moves[9 < watch.moves.size() ? 9 : 8].second - watch.moves[8].second;
    EXPECT_GT(step_late, 1);
    EXPECT_GE(step_later, step_late);
}

TEST_F(ListBoxTest, PageKeysAndSpaceActOnTheFocusedList) {
    Window window(5, 5, 40, 40, "keys");
    window.show(false);
    ListBox list(&window, 0, 0, 20, 20, "", -1);
    Button toggle(&window, 22, 0, 10, 6, "On", 2, 255, 0);
    Fill(list, 20);
    EXPECT_EQ(list.FocusKey(kKeyPageDown, 0), 108);
    EXPECT_EQ(list.FocusKey(kKeyPageDown, 0), 116);
    EXPECT_EQ(list.FocusKey(kKeyPageUp, 0), 108);
    EXPECT_EQ(list.FocusKey(kKeySpace, ' '), -1);  // not a check list
    list.MakeCheckList(&toggle);
    EXPECT_EQ(list.FocusKey(kKeySpace, ' '), 108);
    EXPECT_TRUE(list.GetMark(8));
    EXPECT_EQ(list.FocusKey(kKeyEnter, 13), -1);
}

TEST_F(ListBoxTest, OneLineSelectorsMoveByTheirLeftAndRightHalves) {
    Window window(5, 5, 40, 40, "selector");
    window.show(false);
    ListBox selector(&window, 0, 0, 20, 6, "", 9);
    ListBox list(&window, 0, 10, 20, 7, "", 9);
    EXPECT_TRUE(selector.IsOneLine());
    EXPECT_EQ(selector.show_selection, 0);
    EXPECT_FALSE(list.IsOneLine());
    EXPECT_EQ(list.show_selection, 1);
    Fill(selector, 3);
    EXPECT_EQ(selector.Press(selector.x1 + 2, selector.y1 + 5, 0), 9);  // left half: next item
    EXPECT_EQ(selector.SelectedIndex(), 1);
    EXPECT_EQ(selector.Press(selector.x2 - 2, selector.y1 + 5, 0), 9);
    EXPECT_EQ(selector.SelectedIndex(), 0);
    EXPECT_EQ(selector.scroll_offset, 0);
    EXPECT_EQ(selector.GetScrPos(), 0);
    CellRect rect;
    EXPECT_FALSE(selector.OpaqueRect(rect));
    ASSERT_TRUE(list.OpaqueRect(rect));
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 13);
    EXPECT_EQ(rect.width, 17);
    EXPECT_EQ(rect.height, 3);
}

TEST_F(ListBoxTest, TheSelectionIsScrolledIntoView) {
    Window window(5, 5, 40, 40, "scroll");
    window.show(false);
    ListBox list(&window, 0, 0, 20, 10, "", 1);
    // Five rows: (y2 - y1 - 2 lv) / item height.
    list.SetStyle(2, (list.y2 - list.y1 - 2 * CurrentDisplayMode.large_margin_y) / 5);
    ASSERT_EQ(list.VisibleRows(), 5);
    Fill(list, 10);
    list.SelectLast();
    EXPECT_EQ(list.GetScrPos(), 5);
    list.SelectFirst();
    EXPECT_EQ(list.GetScrPos(), 0);
    list.SetScrPos(10);
    list.SetScrPos(-1);
    EXPECT_EQ(list.GetScrPos(), 0);
    list.SetScrPos(3);
    EXPECT_EQ(list.GetScrPos(), 3);
    list.MoveRel(100);
    EXPECT_EQ(list.SelectedIndex(), 9);
    list.RemoveIndex(9);
    EXPECT_EQ(list.SelectedIndex(), 8);
    list.RemoveIndex(42);
    EXPECT_EQ(list.Count(), 9);
}

TEST_F(ListBoxTest, ItemsAreFoundSortedAndRemovedByCode) {
    Window window(5, 5, 40, 40, "items");
    ListBox list(&window, 0, 0, 20, 20, "", 1);
    list.AddInOrder("pear", 3, 0);
    list.AddInOrder("apple", 1, 0);
    list.AddInOrder("fig", 2, 0);
    EXPECT_STREQ(list.GetTextFromIndex(0), "apple");
    EXPECT_STREQ(list.GetTextFromIndex(2), "pear");
    EXPECT_STREQ(list.GetTextFromIndex(5), "");
    EXPECT_EQ(list.SetSelected(3), 0);
    EXPECT_EQ(list.SelectedIndex(), 2);
    EXPECT_EQ(list.SetSelected(99), -1);
    list.SetSelectedName("b");
    EXPECT_STREQ(list.GetTextSelected(), "fig");
    list.SetSelectedName("zz");
    EXPECT_STREQ(list.GetTextSelected(), "pear");
    list.AssignCodes(10, 5);
    EXPECT_EQ(list.CodeFromIndex(2), 25);
    list.Remove(15);
    EXPECT_EQ(list.Count(), 2);

    ListBox other(&window, 20, 0, 15, 20, "", 1);
    other.AddItem("kiwi", 7, 0);
    list.AddFrom(other);
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(list.IndexFromCode(7), 2);
    list.Order();
    EXPECT_STREQ(list.GetTextFromIndex(1), "kiwi");

    list.SetSelectedIndex(2);
    const ListBoxPosition saved = list.SavePosition();
    list.Clear();
    list.AddItem("x", 25, 0);
    list.AddItem("pear", 99, 0);
    list.RestorePosition(saved);  // by code first
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_EQ(list.SelectedCode(), 25);
}

TEST_F(ListBoxTest, CheckListsFollowTheirButton) {
    Window window(5, 5, 40, 40, "checks");
    window.show(false);
    ListBox list(&window, 0, 0, 20, 20, "", 1);
    Button toggle(&window, 22, 0, 10, 6, "On", 2, 255, 0);
    Fill(list, 3);
    EXPECT_EQ(list.ToggleCheck(), -1);  // not a check list yet
    list.MakeCheckList(&toggle);
    EXPECT_EQ(toggle.type, kButtonToggle);
    EXPECT_EQ(list.ToggleCheck(), 100);
    EXPECT_TRUE(list.GetMark(0));
    EXPECT_EQ(toggle.state, 1);
    list.SetSelectedIndex(1);
    EXPECT_EQ(toggle.state, 0);
    toggle.SetState(1);
    list.ButtonPressed();
    EXPECT_TRUE(list.GetMarkByCode(101));
    EXPECT_EQ(list.CountMarks(), 2);
    list.SetAllMarks(false);
    EXPECT_EQ(list.CountMarks(), 0);
    EXPECT_EQ(toggle.state, 0);
    // A mark rewrites the flags as colour and mark alone.
    list.Add("priced", 1.5, 9, 0x20000 | 0x2A);
    list.SetMarkByCode(9, true);
    EXPECT_EQ(list.ItemAt(3)->flags, 0x2A | kItemMarked);
}

TEST_F(ListBoxTest, TypesAndStylesAreKeptInBounds) {
    Window window(5, 5, 40, 40, "types");
    ListBox tree(&window, 0, 0, 20, 20, "", 1);
    tree.SetType(kListTree);
    ASSERT_EQ(tree.TabCount(), 16);
    EXPECT_EQ(tree.Tab(0), 0);
    EXPECT_EQ(tree.Tab(15), 225);
    ListBox checked(&window, 0, 0, 20, 20, "", 1);
    checked.SetType(kListTree | kListChecks);
    EXPECT_EQ(checked.Tab(0), 10);
    EXPECT_EQ(checked.Tab(15), 235);

    int stops[20];
    for (int i = 0; i < 20; ++i) stops[i] = i * 10;
    checked.SetTabs(20, stops);
    EXPECT_EQ(checked.TabCount(), 16);
    checked.SetTabs(-3, stops);
    EXPECT_EQ(checked.TabCount(), 0);

    const int font_before = tree.font;
    tree.SetStyle(9, -2);
    EXPECT_EQ(tree.font, font_before);
    tree.SetStyle(3, 0);  // the row height divides: never below 1
    EXPECT_EQ(tree.font, 3);
    EXPECT_EQ(tree.ItemHeight(), 1);
    tree.SetStyle(3, -5);
    EXPECT_EQ(tree.ItemHeight(), 1);
    tree.SetStyle(3, -1);
    EXPECT_EQ(tree.ItemHeight(), 14);
    Fill(tree, 3);
    tree.SelectLast();  // no division by zero anywhere
    EXPECT_EQ(tree.SelectedIndex(), 2);
}

TEST_F(ListBoxTest, RowsDrawColumnsPricesAndTreeIndentation) {
    Window window(0, 0, 60, 50, "rows");
    window.show(false);
    ListBox prices(&window, 0, 0, 30, 20, "", 1);
    prices.MakeTableList();
    prices.Add("Cola", 2.5, 1, 0);
    prices.Add("Free", 9, 2, kItemNoPrice);
    ListBox tree(&window, 30, 0, 30, 40, "", 1);
    tree.MakeTreeList();
    tree.AddTreeItem(0, "root", 1, 0);
    tree.AddTreeItem(2, "deep", 2, 0);
    tree.AddTreeItem(1, "child", 3, 0);
    Paint();
    EXPECT_TRUE(WasDrawn("Cola"));
    EXPECT_TRUE(WasDrawn("Free"));
    const String price = FormatMoneyIn(CurrentMoneySettings().current_currency, 2.5, 0);
    const String missing = FormatMoneyIn(CurrentMoneySettings().current_currency, 9, 0);
    const DrawnText* shown = Find(price.Data());
    ASSERT_NE(shown, nullptr);
    // Right aligned at the price column's edge.
    EXPECT_EQ(shown->x + 6 * price.Length(), prices.x2 - 9 - 2 * CurrentDisplayMode.large_margin_x);
    EXPECT_FALSE(WasDrawn(missing.Data()));

    const DrawnText* deep = Find("deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->x, tree.x1 + CellWidth * (30 + 10) / 8);  // the third stop
}

TEST_F(ListBoxTest, TreeBranchesShowWhetherASiblingFollows) {
    Window window(0, 0, 60, 50, "tree");
    window.show(false);
    ListBox tree(&window, 0, 0, 40, 40, "", 1);
    tree.MakeTreeList();
    tree.AddTreeItem(0, "root", 1, 0);
    tree.AddTreeItem(1, "first", 2, 0);
    tree.AddTreeItem(2, "grandchild", 3, 0);
    tree.AddTreeItem(1, "last", 4, 0);
    Paint();
    const Rgb line = PaletteRgb(RgbToPaletteIndex(76, 76, 76));
    // Level 0 lies between the first two tab stops; a '+' branch has a square left of its line.
    const int x = tree.x1 + 10 * ScreenWidth / 640 - 1 + 15 * ScreenWidth / 1280;
    auto square_at = [&](int index) {
        const int middle = tree.RowY(index) + tree.ItemHeight() / 2;
        return ScreenBitmap.GetRGB(x - 1, middle) == line;
    };
    auto line_at = [&](int index) { return ScreenBitmap.GetRGB(x, tree.RowY(index) + 1) == line; };
    EXPECT_TRUE(square_at(1));   // "first": "last" follows at its depth
    EXPECT_TRUE(line_at(2));     // the line passes the grandchild's row
    EXPECT_FALSE(square_at(3));  // "last": an 'L'
    EXPECT_TRUE(line_at(3));
    EXPECT_FALSE(line_at(0));
}

TEST_F(ListBoxTest, DrawingVisitsOnlyTheVisibleRows) {
    Window window(0, 0, 40, 40, "long");
    window.show(false);
    ListBox list(&window, 0, 0, 30, 30, "", 1);
    Fill(list, 10000);
    list.SetSelectedIndex(5000);
    Paint();
    EXPECT_TRUE(WasDrawn("item 5000"));
    EXPECT_FALSE(WasDrawn("item 0"));
    EXPECT_LE(static_cast<int>(drawn.size()), list.VisibleRows() + 2);
}

}  // namespace
