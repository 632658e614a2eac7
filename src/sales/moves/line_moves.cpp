/*
 * Moves order lines between two copies of a table, whole or in part. MoveTableLines chooses the
 * route: a whole side goes through MergeAllLines, while chosen lines and one-by-one moves go
 * through MoveLineQuantity. That function hands over the entire line when the quantity covers it,
 * and otherwise has SplitOff divide the line and its components. Totals and lists on both sides
 * are refreshed at the end, since a move changes both.
 */
#include "sales/moves/line_moves.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/settings/program_settings.h"
#include "sales/lines/line_articles.h"
#include "sales/lines/merge_options.h"
#include "sales/menus/menu_model.h"
#include "sales/tables/merge_all_lines.h"
#include "sales/tables/mesa.h"
#include "ui/components/list_box.h"
#include "ui/input/speaker.h"

namespace {

constexpr double kZero = 1e-6;
constexpr int kAddOnType = 1;
constexpr int kDefaultMoveMerge = kMergeByWeight | kMergeChangeablePrice | kMergeWithComponents;  // 112

// Splits quantity off line: the piece gets its share of the components, the line keeps the rest.
std::unique_ptr<OrderLine> SplitOff(OrderLine& line, double quantity, bool ignore_sizes) {
    // The part of the line that leaves, worked out before its quantity is reduced: 2 out of 5
    // gives 0.4. A line with no quantity counts as 1, which avoids dividing by zero.
    const double ratio = std::fabs(line.main.qnt) <= kZero ? 1 : quantity / line.main.qnt;
    const bool choice_menu = IsChoiceMenu(line.main.product_code);
    auto piece = line.CloneWithoutComponents();
    piece->main.qnt = quantity;
    line.main.qnt -= quantity;
    const bool keep_sizes = ignore_sizes || ProgramSettings.GetInt("TransferIgnoreSizes") != 0;
    const bool line_left = line.main.qnt > kZero;

    std::vector<int> sizes_carried;
    for (LineItem& part : line.components) {
        bool carry;
        if (const auto article = LineArticle(part.product_code)) {
            const bool size_carried = std::find(sizes_carried.begin(), sizes_carried.end(),
                                                article->product_size) != sizes_carried.end();
            // Of several add-ons with the same product_size, only the first goes with the piece;
            // the others stay on the line. This does not apply when sizes are ignored or when
            // nothing of the line is left to hold them.
            carry = !(article->product_type == kAddOnType && size_carried && !keep_sizes && line_left);
            if (carry && article->product_type == kAddOnType) sizes_carried.push_back(article->product_size);
        } else {
            // A component whose article cannot be found stays with the line as long as some of the
            // line remains.
            carry = !line_left;
        }
        if (!carry) continue;
        LineItem copy = part;
        double share = quantity;
        // Normally a component gives up as many units as the line does. In a choice menu it may
        // have fewer than that: moving 2 of 4 menus with a component of 1 gives a share of 0.5,
        // not the whole component.
        if (choice_menu && part.qnt < quantity - kZero) share = part.qnt * ratio;
        // A share that reaches the component's quantity takes all of it, so the rest cannot go
        // below zero: moving 2 units with a component of 1 outside a choice menu moves that 1.
        if (share + kZero > part.qnt || !line_left) {
            copy.qnt = part.qnt;
            part.qnt = 0;
        } else {
            copy.qnt = share;
            part.qnt -= share;
        }
        (void)piece->AddComponent(copy);
    }
    // Drops the components that moved entirely. This waits until the loop is over, because erasing
    // inside it would invalidate the iteration.
    std::erase_if(line.components, [](const LineItem& part) { return part.qnt < kZero; });
    return piece;
}

void Refill(Mesa& table, ListBox& list) { table.ShowLines(list, table.lines.shown_without_subtotalled); }

// The index of the line chosen in list, or -1.
int ChosenIndex(Mesa& table, const ListBox& list) {
    const OrderLine* line = table.lines.SelectedLine(list);
    return line ? table.lines.IndexOf(*line) : -1;
}

// Moves the chosen line of from_list by the quantity; beeps when less moved.
void MoveChosen(Mesa& from, ListBox& from_list, Mesa& to, const LineMoveOptions& options) {
    const int index = ChosenIndex(from, from_list);
    if (index < 0) return;
    const double moved = MoveLineQuantity(to.lines, from.lines, index, options.quantity, options.ignore_sizes,
                                          options.no_merge);
    // Asking for 3 of a line of 2 moves 2 and beeps.
    if (options.quantity - moved > kZero) Beep();
}

// Moves the chosen left line by the quantity, again and again, until the left list shows none.
void MoveOneByOne(Mesa& left, ListBox& left_list, Mesa& right, const LineMoveOptions& options) {
    // Tests the list and not the lines, because Refill can leave subtotalled lines out of the list
    // while they remain on the left. A refill may also lose the selection, hence the new one in
    // each round. Stopping when nothing moved keeps the loop from running forever.
    while (left_list.Count() > 0) {
        if (!left.lines.SelectedLine(left_list)) left_list.SelectFirst();
        const int index = ChosenIndex(left, left_list);
        if (index < 0) break;
        if (MoveLineQuantity(right.lines, left.lines, index, options.quantity, options.ignore_sizes,
                             options.no_merge) <= kZero)
            break;
        Refill(left, left_list);
    }
}

}  // namespace

int TransferMergeOptions() {
    // Asks whether the setting exists before reading it, so a setting of 0 is respected and does
    // not fall back to the default.
    return ProgramSettings.Has("MERGE_TRANSFER") ? ProgramSettings.GetInt("MERGE_TRANSFER")
                                                 : kDefaultMoveMerge;
}

double MoveLineQuantity(OrderLineList& destination, OrderLineList& source, int index, double quantity,
                        bool ignore_sizes, bool no_merge) {
    // A quantity of nothing or less would split the line into a negative piece and a larger rest.
    if (index < 0 || index >= source.Count() || quantity <= kZero) return 0;
    OrderLine& line = source.At(index);
    std::unique_ptr<OrderLine> moved;
    double amount = quantity;
    // A line of 2 goes over whole for a quantity of 2 or 3, and 2 is returned. The tolerance keeps
    // a tiny remainder from staying behind as a line of its own.
    if (line.main.qnt - kZero <= quantity) {
        amount = line.main.qnt;
        moved = source.Remove(line);
    } else {
        moved = SplitOff(line, quantity, ignore_sizes);
    }
    source.Recalculate();
    if (no_merge) {
        (void)destination.Append(std::move(moved));
        destination.Recalculate();
    } else {
        (void)destination.AppendMerging(std::move(moved), TransferMergeOptions());
    }
    return amount;
}

void MoveTableLines(LineMove move, ListBox& left_list, ListBox& right_list, Mesa& left, Mesa& right,
                    const LineMoveOptions& options) {
    const bool from_left = move == LineMove::AllRight || move == LineMove::ChosenRight;
    if ((from_left ? left : right).lines.IsEmpty()) return;
    // Moving a whole side ignores the quantity, so a quantity of 0 stops the other moves with a
    // beep but not these.
    const bool by_quantity = move != LineMove::AllLeft && (move != LineMove::AllRight || options.one_by_one);
    if (by_quantity && options.quantity <= kZero) {
        Beep();
        return;
    }
    switch (move) {
        case LineMove::AllRight:
            if (options.one_by_one)
                MoveOneByOne(left, left_list, right, options);
            else
                MergeAllLines(right, left.lines);
            break;
        case LineMove::ChosenRight:
            MoveChosen(left, left_list, right, options);
            break;
        case LineMove::ChosenLeft:
            MoveChosen(right, right_list, left, options);
            break;
        case LineMove::AllLeft:
            MergeAllLines(left, right.lines);
            break;
    }
    left.RecalcTotal();
    right.RecalcTotal();
    Refill(left, left_list);
    Refill(right, right_list);
}
