/*
 * Builds one order line for a menu: the menu's own item followed by its parts as components.
 * Pricing comes first, comparing what the menu charges with what its parts cost on their own, and
 * the menu item carries the difference. The parts are then added at their own prices, recursing
 * into fixed parts that are choice menus themselves.
 */
#include <algorithm>
#include <cmath>

#include "sales/menus/menu_model.h"
#include "sales/tables/mesa.h"

namespace {

// Adds the menu's parts to line at level: the single article of each fixed group (a choice menu
// there is composed into the same line one level deeper, unless it is already being composed
// around this one) and the chosen line of each choice group.
void AddMenuParts(const MenuComposition& c, OrderLine& line, std::vector<int>& nesting) {
    for (int group = 0; group < c.model.group_count; ++group) {
        if (group < c.model.choice_group_count) {
            if (group >= static_cast<int>(c.selections.size()) || !c.selections[group]) continue;
            // Moving out empties the caller's selection even though c is const, so the same
            // selections cannot be composed twice.
            std::unique_ptr<OrderLine> chosen = std::move(c.selections[group]);
            chosen->ForEachItem([&](const LineItem& item) { (void)line.AddComponent(item); });
            continue;
        }
        const int article = c.model.ArticleAt(group, 0);
        // Only menus on the current path count: if A holds B and B holds A, the inner A becomes a
        // plain part, which ends the recursion.
        const bool nested = IsChoiceMenu(article) && std::find(nesting.begin(), nesting.end(), article) == nesting.end();
        if (nested) {
            MenuModel model;
            if (model.Load(article, !c.all_groups)) {
                const auto local = c.table.Local();
                MenuComposition inner{c.table, c.employee, article, c.level + 1, c.table.ArticlePrice(c.employee, article),
                                      model, MenuPriceFactor(local ? &*local : nullptr, c.table, article),
                                      c.quantity, c.all_groups, {}, nesting};
                nesting.push_back(article);
                double cost = 0, regular = 0;
                // Starts past the choice groups because inner has no selections; AddMenuParts
                // skips those groups for the same reason.
                for (int g = inner.model.choice_group_count; g < inner.model.group_count; ++g) {
                    cost += inner.factor * inner.model.CostAt(g, 0);
                    regular += c.table.ArticlePrice(c.employee, inner.model.ArticleAt(g, 0));
                }
                if (LineItem* menu = line.AddComponent(article, c.quantity, inner.menu_price + cost - regular,
                                                       c.employee, true))
                    menu->promotion = inner.level;
                AddMenuParts(inner, line, nesting);
                // Lets a later sibling group expand the same menu again.
                nesting.pop_back();
                continue;
            }
        }
        if (LineItem* part = line.AddComponent(article, c.quantity, c.table.ArticlePrice(c.employee, article),
                                               c.employee, true))
            part->promotion = c.level;
    }
}

}  // namespace

std::unique_ptr<OrderLine> ComposeMenuLine(const MenuComposition& c) {
    // Negative quantities pass; a near-zero one must not, since the quantity is a divisor below.
    if (c.model.IsEmpty() || std::fabs(c.quantity) <= 1e-6) return nullptr;
    double cost = 0;
    double regular = 0;
    for (int group = 0; group < c.model.group_count; ++group) {
        if (group < c.model.choice_group_count) {
            if (group >= static_cast<int>(c.selections.size()) || !c.selections[group]) continue;
            const OrderLine& chosen = *c.selections[group];
            cost += c.factor * c.model.ArticlePrice(group, chosen.main.product_code);
            // NetValue covers the whole chosen line, so dividing gives its share per menu.
            regular += chosen.NetValue() / c.quantity;
        } else {
            cost += c.factor * c.model.CostAt(group, 0);
            regular += c.table.ArticlePrice(c.employee, c.model.ArticleAt(group, 0));
        }
    }
    auto line = std::make_unique<OrderLine>();
    // With menu price 10, supplement 2 and a part worth 5, the item gets 10 + 2 - 5 = 7, and item
    // plus part come to 12.
    line->Init(c.menu, c.quantity, c.menu_price + cost - regular, c.employee, c.menu_price + cost, cost);
    line->main.promotion = c.level;
    std::vector<int> nesting(c.nesting.begin(), c.nesting.end());
    nesting.push_back(c.menu);
    // Must follow the pricing loop, which still reads the selections that this call empties.
    AddMenuParts(c, *line, nesting);
    return line;
}

std::unique_ptr<OrderLine> ComposeMenuAtTablePrice(MenuComposition composition) {
    // Replaces any menu_price the caller had set.
    composition.menu_price = composition.table.ArticlePrice(composition.employee, composition.menu);
    return ComposeMenuLine(composition);
}
