#pragma once
// Regrouping a table's articles into its menus: the articles are spread between the menu lines
// (lines whose main item has a nonzero promotion) and the loose lines so that every menu is
// completed from what the table already has, and the arrangement with the lowest table total is
// kept. Add-ons that hung on menus go back on the resulting menu lines, and equal lines are merged.
//
// Outside free mode a menu keeps its own parts and only takes missing ones from loose lines; in
// free mode (option 41 of the table's local) every part of every menu may go to any menu. Option 49
// prices a regrouped menu at the menu article's price at the table instead of what it was sold at.
#include <cstdint>

class Mesa;
class OrderLine;
class OrderLineList;

// True when the menu line is marked complete (promotion 255), or has a part of at least its own
// quantity for every group of its menu; a part is a component with promotion 1, or 2 when the
// component is itself a choice menu.
bool IsMenuComplete(const OrderLine& menu);

enum class MenuGrouping {
    Unchanged,  // no menu, no complete arrangement, or nothing could be regrouped soundly
    Regrouped,  // the lines were replaced by the cheapest complete arrangement found
};
struct MenuGroupingRun {
    MenuGrouping outcome = MenuGrouping::Unchanged;
    int steps = 0;  // assignments and arrangements the search visited
};

// The search visits at most this many assignments and arrangements (pricing an arrangement counts
// one more for every 16 lines it holds); past it the cheapest complete arrangement found so far is
// taken, and with none found the lines stay as they were.
inline constexpr int kMaxMenuGroupingSteps = 20000;

// Rearranges lines in place at table's prices and options (no table: outside free mode, prices as
// sold). Every ordered quantity stays on the lines: when the result would not hold exactly the
// quantities of each article that the lines held before, they are left as they were.
MenuGroupingRun OptimiseMenuGrouping(OrderLineList& lines, const Mesa* table);
