// Building a table's lines from the entries of a radio terminal, composing choice menus from the
// articles keyed after them.
#include <cmath>
#include <vector>

#include "data/catalogue/local_options.h"
#include "sales/lines/line_articles.h"
#include "sales/lines/order_line_list.h"
#include "sales/menus/menu_model.h"
#include "sales/tables/mesa.h"

namespace {

constexpr int kAddOn = 1;

// The cheapest way to give each chosen article a choice group, every group taking per_group of them.
class MenuAssignment {
  public:
    MenuAssignment(const MenuModel& model, int groups, int per_group, const std::vector<int>& articles)
        : model_(model),
          groups_(groups),
          per_group_(per_group),
          articles_(articles),
          group_of_(articles.size(), -1),
          room_(static_cast<size_t>(groups), per_group) {}

    // False when an article fits no group with room, or no complete assignment was found.
    bool Solve() {
        if (!GiveForcedArticles()) return false;
        for (size_t i = 0; i < articles_.size(); ++i)
            if (group_of_[i] < 0) open_.push_back(static_cast<int>(i));
        if (open_.empty()) return true;
        best_cost_ = 1e10;
        Search(0, 0);
        if (best_.empty()) return false;
        for (size_t i = 0; i < open_.size(); ++i) group_of_[open_[i]] = best_[i];
        return true;
    }
    // The articles of group in the order they were keyed.
    std::vector<int> ArticlesOf(int group) const {
        std::vector<int> result;
        for (size_t i = 0; i < articles_.size(); ++i)
            if (group_of_[i] == group) result.push_back(articles_[i]);
        return result;
    }

  private:
    bool Fits(int article, int group) const { return model_.FindInGroup(group, article) >= 0; }

    // Repeatedly gives every article that fits exactly one group with room to that group.
    bool GiveForcedArticles() {
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t i = 0; i < articles_.size(); ++i) {
                if (group_of_[i] >= 0) continue;
                int fitting = 0, only = -1;
                for (int group = 0; group < groups_; ++group)
                    if (room_[group] > 0 && Fits(articles_[i], group)) ++fitting, only = group;
                if (fitting == 0) return false;
                if (fitting == 1) {
                    group_of_[i] = only;
                    --room_[only];
                    changed = true;
                }
            }
        }
        return true;
    }

    // Depth-first over the open articles, in order, each trying its groups in order; the first
    // assignment of the lowest cost wins. Bounded by kMaxMenuSearchSteps visits.
    void Search(size_t at, double cost) {
        if (++steps_ > OrderLineList::kMaxMenuSearchSteps) return;
        if (at == open_.size()) {
            if (cost < best_cost_) best_cost_ = cost, best_ = current_;
            return;
        }
        const int article = articles_[open_[at]];
        for (int group = 0; group < groups_; ++group) {
            if (room_[group] == 0 || !Fits(article, group)) continue;
            const double next = cost + model_.ArticlePrice(group, article);
            if (next >= best_cost_) continue;
            --room_[group];
            current_.push_back(group);
            Search(at + 1, next);
            current_.pop_back();
            ++room_[group];
        }
    }

    const MenuModel& model_;
    int groups_;
    int per_group_;
    const std::vector<int>& articles_;
    std::vector<int> group_of_;
    std::vector<int> room_;
    std::vector<int> open_;
    std::vector<int> current_;
    std::vector<int> best_;
    double best_cost_ = 1e10;
    int steps_ = 0;
};

// Composes count menus of the menu article from the entries after first, which it consumes unit by
// unit. Returns the index of the first entry it did not use up; nullopt when the composition fails
// (the following entries are then all consumed).
std::optional<size_t> ComposeChoiceMenus(OrderLineList& lines, std::span<OrderLineList::Entry> entries,
                                         size_t first, int menu, int count, int employee, const Mesa& table) {
    MenuModel model;
    if (!model.Load(menu, true) || model.choice_group_count <= 0 || count <= 0) {
        for (size_t i = first; i < entries.size(); ++i) entries[i].quantity = 0;
        return std::nullopt;
    }
    const int groups = model.choice_group_count;
    const size_t needed = static_cast<size_t>(count) * static_cast<size_t>(groups);
    std::vector<int> chosen;
    size_t at = first;
    if (needed <= static_cast<size_t>(OrderLineList::kMaxMenuChoices)) {
        for (; at < entries.size() && chosen.size() < needed; ++at) {
            OrderLineList::Entry& entry = entries[at];
            while (entry.quantity > 1e-6 && chosen.size() < needed) {
                chosen.push_back(entry.article);
                entry.quantity = std::max(0.0, entry.quantity - 1);
            }
            if (entry.quantity > 1e-6) break;  // the rest of it stays for the next article
        }
    }
    MenuAssignment assignment(model, groups, count, chosen);
    if (chosen.size() < needed || !assignment.Solve()) {
        for (size_t i = first; i < entries.size(); ++i) entries[i].quantity = 0;
        return std::nullopt;
    }

    std::vector<std::vector<int>> by_group;
    for (int group = 0; group < groups; ++group) by_group.push_back(assignment.ArticlesOf(group));
    const double menu_price = table.ArticlePrice(employee, menu);
    for (int m = 0; m < count; ++m) {
        std::vector<std::pair<int, int>> parts;  // (logical group, article)
        for (int group = 0; group < model.group_count; ++group)
            parts.emplace_back(group, group < groups ? by_group[group][m] : model.ArticleAt(group, 0));
        double cost = 0, regular = 0;
        for (const auto& [group, article] : parts) {
            cost += model.ArticlePrice(group, article);
            regular += table.ArticlePrice(employee, article);
        }
        auto line = std::make_unique<OrderLine>();
        line->Init(menu, 1, cost + menu_price - regular, employee, cost + menu_price, cost);
        line->main.promotion = 1;
        OrderLine* added = lines.Append(std::move(line));
        if (!added) return std::nullopt;
        int position = 0;
        for (const auto& part : parts) {
            LineItem* component = added->AddComponent(
                part.second, 1, table.ArticlePrice(employee, part.second), employee, false, position, true);
            if (component) component->promotion = 1;
        }
    }
    return at;
}

}  // namespace

int OrderLineList::BuildFromEntries(std::span<Entry> entries, int employee, const Mesa& table) {
    Clear();
    const bool compose_menus = !(table.LocalAutoFlags() & kLocalHandheldNoMenuCompose);
    int bad = 0;
    OrderLine* last = nullptr;
    for (size_t i = 0; i < entries.size();) {
        Entry& entry = entries[i];
        if (std::fabs(entry.quantity) <= 1e-6) {
            ++i;
            continue;
        }
        const auto article = LineArticle(entry.article);
        if (!article) {
            ++bad;
            ++i;
            continue;
        }
        const double factor = std::fabs(article->radio_conversion) < 1e-6 ? 1 : article->radio_conversion;
        const double quantity = entry.quantity * factor;
        entry.quantity = 0;
        const double price = table.ArticlePrice(employee, entry.article);
        if (article->product_type == kAddOn) {
            if (!last || !last->AddComponent(entry.article, quantity, price, employee, false)) ++bad;
            ++i;
            continue;
        }
        const bool choice_menu = IsChoiceMenu(entry.article);
        if (choice_menu && compose_menus) {
            const auto next = ComposeChoiceMenus(*this, entries, i + 1, entry.article,
                                                 static_cast<int>(std::lround(quantity)), employee, table);
            if (!next) {
                ++bad;
                break;
            }
            i = *next;
            last = IsEmpty() ? nullptr : &At(Count() - 1);
            continue;
        }
        auto line = std::make_unique<OrderLine>();
        line->Init(entry.article, quantity, price, employee);
        if (choice_menu) line->main.promotion = 1;
        last = Append(std::move(line));
        if (!last) ++bad;
        ++i;
    }
    if (bad) Clear();
    Recalculate();
    return bad;
}
