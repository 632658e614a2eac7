// Cutting a line into pieces, and taking a list of lines out of another by best matches.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "sales/lines/line_articles.h"
#include "sales/lines/order_line_list.h"
#include "sales/menus/menu_model.h"

namespace {

constexpr int kAddOn = 1;

// Quantities of a line's components by article.
std::map<int, double> ComponentQuantities(const OrderLine& line) {
    // An article that occurs in several components is summed: quantities 1 and 2 give one entry of
    // 3.
    std::map<int, double> quantities;
    for (const LineItem& component : line.components) quantities[component.product_code] += component.qnt;
    return quantities;
}

// Repeated articles stay in the list, so comparing two such lists checks how often each occurs,
// but not the quantities.
std::vector<int> SortedComponentArticles(const OrderLine& line) {
    std::vector<int> articles;
    for (const LineItem& component : line.components) articles.push_back(component.product_code);
    std::sort(articles.begin(), articles.end());
    return articles;
}

// How well r can be taken from l, 0 to 50.
int HalfScore(const OrderLine& l, const OrderLine& r, int options) {
    // Zero bars the pair in this direction. Otherwise the deductions total at most 17, so the
    // result stays at 33 or more and cannot be mistaken for a refusal.
    if (l.main.product_code != r.main.product_code) return 0;
    // Nonzero options demand the same component articles on both lines; with 0 differing
    // components only affect the score.
    if (options != 0 && SortedComponentArticles(l) != SortedComponentArticles(r)) return 0;
    bool wants_more = r.main.qnt - 1e-6 > l.main.qnt;
    bool employees_differ = l.main.employee_code != r.main.employee_code;
    for (const LineItem& component : r.components)
        if (component.employee_code != l.main.employee_code) employees_differ = true;
    const std::map<int, double> mine = ComponentQuantities(l);
    const std::map<int, double> theirs = ComponentQuantities(r);
    bool has_more_parts = false;
    for (const auto& [article, quantity] : mine) {
        const auto other = theirs.find(article);
        if (quantity - (other == theirs.end() ? 0 : other->second) > 1e-6) has_more_parts = true;
    }
    for (const auto& [article, quantity] : theirs) {
        const auto other = mine.find(article);
        if (quantity - (other == mine.end() ? 0 : other->second) > 1e-6) {
            // r needs more of a component than l holds although l has the larger main quantity, so
            // l cannot supply it in this direction.
            if (l.main.qnt - 1e-6 > r.main.qnt) return 0;
            wants_more = true;
        }
    }
    bool prices_differ = std::fabs(l.main.base_price - r.main.base_price) > 1e-6;
    for (const LineItem& part : l.components)
        for (const LineItem& other : r.components)
            if (part.product_code == other.product_code &&
                std::fabs(part.base_price - other.base_price) > 1e-6)
                prices_differ = true;
    int score = 50;
    if (wants_more) score -= 1;
    if (employees_differ) score -= 2;
    // Surplus components count against l only when its main quantity is no larger than that of r.
    // A line of 3 with 3 of a component naturally has more than a wanted line of 1 with 1.
    if (has_more_parts && l.main.qnt < r.main.qnt + 1e-6) score -= 4;
    if (l.main.promotion != 0 || r.main.promotion != 0) score -= 9;
    if (prices_differ) score -= 1;
    return score;
}

// How well a component c can be taken as the whole line l, 0 to 50.
int ComponentScore(const OrderLine& l, const LineItem& c) {
    // Only a different article gives 0; the deductions total at most 13, so a match scores 37 or
    // more.
    if (l.main.product_code != c.product_code) return 0;
    int score = 50;
    if (c.qnt - 1e-6 > l.main.qnt) score -= 1;
    if (l.main.employee_code != c.employee_code) score -= 2;
    if (l.main.promotion != 0 || c.promotion != 0) score -= 9;
    if (std::fabs(l.main.base_price - c.base_price) > 1e-6) score -= 1;
    return score;
}

}  // namespace

int OrderLine::MatchScore(const OrderLine& other, int options) const {
    // Adding both directions makes an exact match best: equal lines score 100, while 1 wanted from
    // an otherwise equal line of 3 gives 50 + 49 = 99. A pair barred in one direction can still
    // score through the other.
    return HalfScore(*this, other, options) + HalfScore(other, *this, options);
}

// Cuts the line into pieces appended to destination and drains it as it goes: quantity 5 with
// piece 2 gives 2, 2 and 1. Afterwards this line has quantity 0 and its components have gone to
// the pieces.
void OrderLine::Split(OrderLineList& destination, double piece, bool keep_addons) {
    const bool choice_menu = IsChoiceMenu(main.product_code);
    // A piece of nothing would never end the cutting: the whole line is then one piece.
    if (piece < 1e-6) piece = main.qnt;
    for (bool last = false; !last;) {
        std::unique_ptr<OrderLine> cut = CloneWithoutComponents();
        double ratio = 1;
        // The tolerance makes a remainder equal to piece the last one, so 4 cut by 2 ends after
        // two pieces without an empty third.
        last = main.qnt < piece + 1e-6;
        if (last) {
            cut->main.qnt = main.qnt;
            main.qnt = 0;
        } else {
            // Taken before the main quantity is reduced, so it is the share of what is still
            // uncut: 2 of 5 gives 0.4.
            if (std::fabs(main.qnt) > 1e-6) ratio = piece / main.qnt;
            cut->main.qnt = piece;
            main.qnt -= piece;
        }
        // Starts empty for each piece, so the limit on add-on sizes applies within one piece.
        std::vector<int> addon_sizes;
        for (size_t i = 0; i < components.size();) {
            LineItem& component = components[i];
            const auto article = LineArticle(component.product_code);
            bool given = true;
            if (!article) {
                // A component whose article is not found waits for the last piece, which takes
                // whatever remains.
                given = last;
            } else if (article->product_type == kAddOn) {
                const bool size_given = std::find(addon_sizes.begin(), addon_sizes.end(),
                                                  article->product_size) != addon_sizes.end();
                // Unless keep_addons is set, a second add-on of the same size is held back for a
                // later piece. With two such add-ons and two pieces, each piece gets one.
                if (size_given && !keep_addons) given = last;
                if (given) addon_sizes.push_back(article->product_size);
            }
            if (given) {
                // Copied before the component is reduced: when all of it goes, the copy keeps the
                // full quantity while the original drops to 0.
                LineItem copy = component;
                double share = 1;
                // Normally a piece takes one unit of a component. In a choice menu a fractional
                // component is divided in proportion instead: 0.5 at ratio 0.5 gives 0.25.
                if (choice_menu && component.qnt < 1 && std::fabs(component.qnt - 1) > 1e-6)
                    share = component.qnt * ratio;
                if (share + 1e-6 > component.qnt || last) {
                    component.qnt = 0;
                } else {
                    copy.qnt = share;
                    component.qnt -= share;
                }
                (void)cut->AddComponent(copy);
            }
            // After an erase the next component moves into place i, so the index advances only
            // when nothing was removed.
            if (component.qnt < 1e-6)
                components.erase(components.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        }
        destination.Append(std::move(cut));
    }
    destination.Recalculate();
}

// Takes the wanted lines out of this list by best match. On return take holds what was really
// taken, in place of what was asked for, and this list holds the rest. The result counts the
// wanted lines and components that were not fully met, not their missing units.
int OrderLineList::Subtract(OrderLineList& take, int options, bool with_components, bool keep_extras) {
    OrderLineList taken;
    int unsatisfied = 0;

    // Moves quantity of line picked (at index) into a new line of taken; returns that line.
    auto take_from = [&](int index, double quantity) -> OrderLine& {
        // The new line copies the picked line, not the wanted one, so price, employee and state
        // are those of the goods actually taken. Components are left for the caller to move.
        OrderLine& picked = At(index);
        auto line = std::make_unique<OrderLine>();
        line->main = picked.main;
        line->main.qnt = quantity;
        line->state = picked.state;
        line->subnumbers = picked.subnumbers;
        if (keep_extras) line->extras = picked.extras;
        picked.main.qnt -= quantity;
        return *taken.Append(std::move(line));
    };
    // Once the picked line is empty, its remaining components go with what was taken from it.
    auto finish_picked = [&](int index, OrderLine& line) {
        // May remove the picked line, so references to it and line indexes found earlier must not
        // be used after this call.
        OrderLine& picked = At(index);
        if (picked.main.qnt >= 1e-6) return;
        for (const LineItem& component : picked.components) (void)line.AddComponent(component);
        // Components arrive in two batches, first the matched and then the remaining ones; sorting
        // by sequence number restores their order.
        std::stable_sort(line.components.begin(), line.components.end(),
                         [](const LineItem& a, const LineItem& b) { return a.seq_number < b.seq_number; });
        RemoveAt(index);
    };
    auto best_line = [&](auto&& score) {
        int best = -1, best_score = 0;
        for (int i = 0; i < Count(); ++i) {
            // Taking from an empty line would move nothing and the loops below would never end.
            if (At(i).main.qnt <= 1e-6) continue;  // nothing to take from it
            const int value = score(At(i));
            // The strict comparison keeps the first of equally good lines, and leaves -1 when no
            // line scores above 0.
            if (value > best_score) best = i, best_score = value;
        }
        return best;
    };

    take.ForEachLine([&](OrderLine& wanted) {
        // Each round uses up either the wanted quantity or the picked line. Wanting 5 from equal
        // lines of 3 and 4 takes the whole 3, then 2 of the 4.
        while (wanted.main.qnt > 1e-6) {
            const int index =
                best_line([&](const OrderLine& line) { return line.MatchScore(wanted, options); });
            if (index < 0) break;
            OrderLine& picked = At(index);
            const double quantity = std::min(picked.main.qnt, wanted.main.qnt);
            OrderLine& line = take_from(index, quantity);
            wanted.main.qnt -= quantity;
            for (LineItem& part : wanted.components) {
                // One wanted component may be filled from several components of the picked line;
                // each copy keeps the data of its source.
                for (LineItem& source : picked.components) {
                    if (part.qnt <= 1e-6) break;
                    if (source.product_code != part.product_code || source.qnt <= 1e-6) continue;
                    const double amount = std::min(double{source.qnt}, double{part.qnt});
                    LineItem copy = source;
                    copy.qnt = amount;
                    (void)line.AddComponent(copy);
                    source.qnt -= amount;
                    part.qnt -= amount;
                }
            }
            // Used-up components are dropped so that the next round scores only what is still
            // open.
            std::erase_if(picked.components, [](const LineItem& item) { return item.qnt < 1e-6; });
            std::erase_if(wanted.components, [](const LineItem& item) { return item.qnt < 1e-6; });
            finish_picked(index, line);
        }
        if (wanted.main.qnt > 1e-6) ++unsatisfied;
        if (!with_components) return;
        // What is left of the wanted components is looked for among the main articles of whole
        // lines, so a component can be met by a line sold on its own.
        for (LineItem& part : wanted.components) {
            while (part.qnt > 1e-6) {
                const int index =
                    best_line([&](const OrderLine& line) { return ComponentScore(line, part); });
                if (index < 0) break;
                const double quantity = std::min(At(index).main.qnt, part.qnt);
                OrderLine& line = take_from(index, quantity);
                part.qnt -= quantity;
                finish_picked(index, line);
            }
            if (part.qnt > 1e-6) ++unsatisfied;
        }
    });

    // A wanted line served from several picked lines produced several pieces; equal ones are
    // joined before they replace the content of take.
    taken.MergeEqualLines(0);
    take.lines_ = std::move(taken.lines_);
    take.Recalculate();
    Recalculate();
    return unsatisfied;
}
