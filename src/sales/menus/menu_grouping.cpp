#include "sales/menus/menu_grouping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "data/site/site_lookups.h"
#include "sales/lines/merge_options.h"
#include "sales/lines/order_line_list.h"
#include "sales/menus/menu_model.h"
#include "sales/tables/mesa.h"

namespace {

constexpr double kEpsilon = 1e-6;
constexpr int kMarkedComplete = 255;
constexpr int kFreeGroupingOption = 41;
constexpr int kListPriceOption = 49;
constexpr double kNoArrangement = 1e9;
constexpr int kLinesPerStep = 16;

// One candidate article line of the search: a part taken out of a menu, or a loose line. The
// quantities of its line and of its add-ons that the menus have taken so far are counted beside it.
struct Slot {
    double used = 0;
    int owner = -1;       // the menu line it must stay in (outside free mode), or -1 for any menu
    int fixed_group = 0;  // 0 any group of the owner, else the only group that takes it + 1
    OrderLine line;
    std::vector<double> addon_used;  // per component of line

    double Quantity() const { return line.main.qnt; }
    double Unused() const { return line.main.qnt - used; }
    bool HasQuantity() const { return Unused() > kEpsilon; }
    bool FullyUsed() const { return used >= line.main.qnt - kEpsilon; }
    int Article() const { return line.main.product_code; }
};

// The lines being filled and the slots they are filled from. next_group[i] is the first group that
// menu line i still has to fill, or -1 for a line the search leaves as it is.
struct Arrangement {
    OrderLineList lines;
    std::vector<int> next_group;
    std::vector<Slot> slots;
};

// Menus that count as the same menu when their add-ons are put back: same article, employee and
// time, and prices less than one unit apart.
bool SameMenu(const LineItem& a, const LineItem& b) {
    return a.product_code == b.product_code && a.employee_code == b.employee_code &&
           std::trunc(a.base_price - b.base_price) == 0 &&
           std::memcmp(a.operation_time, b.operation_time, sizeof a.operation_time) == 0;
}

bool SameMenuAtAnyPrice(const LineItem& a, const LineItem& b) {
    return a.product_code == b.product_code && a.employee_code == b.employee_code &&
           std::memcmp(a.operation_time, b.operation_time, sizeof a.operation_time) == 0;
}

// The add-ons taken off the menus of one identity, one entry per menu line they hung on.
struct FiledAddOns {
    LineItem menu;
    std::vector<std::vector<LineItem>> sets;
};

// Quantity per article over every item of the lines.
std::map<int, double> Quantities(const OrderLineList& lines) {
    std::map<int, double> quantities;
    lines.ForEachItem([&](const LineItem& item) { quantities[item.product_code] += item.qnt; });
    return quantities;
}

bool SameQuantities(const std::map<int, double>& a, const std::map<int, double>& b) {
    auto covered = [](const std::map<int, double>& from, const std::map<int, double>& in) {
        for (const auto& [article, quantity] : from) {
            const auto found = in.find(article);
            const double other = found == in.end() ? 0 : found->second;
            if (std::fabs(quantity - other) > kEpsilon) return false;
        }
        return true;
    };
    return covered(a, b) && covered(b, a);
}

// Adds quantity of the add-on to the line: into an equal add-on when there is one, else as a new
// component. False when the line cannot take another component.
bool PutAddOn(OrderLine& line, const LineItem& addon, double quantity) {
    for (LineItem& component : line.components) {
        if (component.promotion == 0 && component.product_code == addon.product_code &&
            component.employee_code == addon.employee_code &&
            std::fabs(component.base_price - addon.base_price) <= kEpsilon &&
            component.discount + component.offer < kEpsilon && addon.discount + addon.offer < kEpsilon) {
            component.qnt += quantity;
            return true;
        }
    }
    LineItem item = addon;
    item.qnt = quantity;
    return line.AddComponent(item);
}

class MenuGroupingSearch {
  public:
    MenuGroupingSearch(const Mesa* table, bool free_mode) : table_(table), free_mode_(free_mode) {}

    // The model of a menu article (every position a group); null when it has none.
    const MenuModel* Model(int menu) {
        auto found = models_.find(menu);
        if (found == models_.end()) {
            MenuModel model;
            const bool loaded = model.Load(menu, false);
            found = models_.emplace(menu, loaded ? std::optional<MenuModel>(std::move(model)) : std::nullopt)
                        .first;
        }
        return found->second ? &*found->second : nullptr;
    }

    double Factor(int menu) {
        if (!table_) return 1;
        auto found = factors_.find(menu);
        if (found == factors_.end()) {
            const auto local = table_->Local();
            found = factors_.emplace(menu, MenuPriceFactor(local ? &*local : nullptr, *table_, menu)).first;
        }
        return found->second;
    }

    // The cheapest complete arrangement reachable from start, or null.
    std::optional<OrderLineList> Run(Arrangement start) {
        state_ = std::move(start);
        best_total_ = kNoArrangement;
        EvaluateArrangement(0);
        if (best_total_ >= 9e8) return std::nullopt;
        return std::move(best_);
    }

    int Steps() const { return steps_; }

  private:
    bool Exhausted() const { return steps_ >= kMaxMenuGroupingSteps; }

    // From line from on, the first menu that still has groups to fill is searched; when none has,
    // the arrangement is priced and kept if it is the cheapest so far.
    void EvaluateArrangement(int from) {
        if (Exhausted()) return;
        for (int i = from; i < state_.lines.Count(); ++i) {
            const int group = state_.next_group[static_cast<size_t>(i)];
            if (group < 0) continue;
            const MenuModel* model = Model(state_.lines.At(i).main.product_code);
            if (model && group < model->group_count) {
                SearchGroups(i, group);
                return;
            }
        }
        // Pricing an arrangement copies every line, so a large one counts for more.
        steps_ += 1 + (state_.lines.Count() + static_cast<int>(state_.slots.size())) / kLinesPerStep;
        for (const Slot& slot : state_.slots)
            if (slot.owner >= 0 && !slot.FullyUsed()) return;
        OrderLineList arrangement = state_.lines;
        for (const Slot& slot : state_.slots) {
            if (!slot.HasQuantity()) continue;
            if (!arrangement.Append(Rest(slot))) return;
        }
        arrangement.Recalculate();
        const double total = arrangement.NetTotal();
        if (total < best_total_ - kEpsilon) {
            best_total_ = total;
            best_ = std::move(arrangement);
        }
    }

    // What the menus left of a slot's line.
    static std::unique_ptr<OrderLine> Rest(const Slot& slot) {
        auto rest = std::make_unique<OrderLine>(slot.line);
        rest->main.qnt = slot.Unused();
        rest->components.clear();
        for (size_t k = 0; k < slot.line.components.size(); ++k) {
            LineItem addon = slot.line.components[k];
            addon.qnt -= slot.addon_used[k];
            if (addon.qnt > kEpsilon) (void)rest->AddComponent(addon);
        }
        return rest;
    }

    // Fills group g of menu line i and the groups after it.
    void SearchGroups(int i, int g) {
        if (Exhausted()) return;
        const MenuModel& model = *Model(state_.lines.At(i).main.product_code);
        if (g >= model.group_count) {
            for (const Slot& slot : state_.slots)
                if (slot.owner == i && !slot.FullyUsed()) return;
            EvaluateArrangement(i + 1);
            return;
        }
        for (size_t s = 0; s < state_.slots.size(); ++s) {
            const Slot& slot = state_.slots[s];
            if (slot.owner != i || slot.fixed_group != g + 1) continue;
            if (slot.FullyUsed()) {
                SearchGroups(i, g + 1);
            } else if (const int choice = model.FindInGroup(g, slot.Article()); choice >= 0) {
                (void)AssignSlot(i, g, static_cast<int>(s), choice);
            }
            return;
        }
        bool stopped = false;
        std::vector<size_t> tried;
        for (size_t s = 0; s < state_.slots.size() && !Exhausted(); ++s) {
            const Slot& slot = state_.slots[s];
            const bool eligible =
                slot.owner < 0 || (slot.owner == i && (slot.fixed_group == 0 || slot.fixed_group == g + 1));
            if (!eligible || !slot.HasQuantity()) continue;
            const int choice = model.FindInGroup(g, slot.Article());
            if (choice < 0) continue;
            // A loose slot just like one tried already leads to the same arrangements and totals.
            if (std::any_of(tried.begin(), tried.end(),
                            [&](size_t t) { return Interchangeable(state_.slots[t], slot); }))
                continue;
            tried.push_back(s);
            if (AssignSlot(i, g, static_cast<int>(s), choice) && !free_mode_) {
                stopped = true;
                break;
            }
        }
        if (!stopped && !Exhausted()) SearchGroups(i, g + 1);
    }

    static bool Interchangeable(const Slot& a, const Slot& b) {
        const LineItem& x = a.line.main;
        const LineItem& y = b.line.main;
        return a.owner < 0 && b.owner < 0 && a.line.components.empty() && b.line.components.empty() &&
               x.product_code == y.product_code && x.promotion == y.promotion &&
               std::fabs(x.base_price - y.base_price) <= kEpsilon &&
               std::fabs(x.discount - y.discount) <= kEpsilon && std::fabs(x.offer - y.offer) <= kEpsilon &&
               std::fabs(a.Unused() - b.Unused()) <= kEpsilon;
    }

    // Keeps ratio of every item of kept and leaves the rest to rest (a copy of it): whole units stay
    // whole, the kept share rounded.
    static void ScaleLine(OrderLine& kept, OrderLine& rest, double ratio) {
        const auto scale = [ratio](LineItem& keep, LineItem& left) {
            const double whole = keep.qnt;
            const bool units = std::fabs(whole - std::round(whole)) <= kEpsilon;
            keep.qnt = units ? std::min(whole, std::round(whole * ratio)) : whole * ratio;
            left.qnt = whole - keep.qnt;
        };
        scale(kept.main, rest.main);
        for (size_t k = 0; k < kept.components.size(); ++k) scale(kept.components[k], rest.components[k]);
    }

    // Cuts menu line i down to u menus; a copy holding the rest, which resumes at group g, is
    // appended, and the slots the menu owns follow it in the same proportion.
    void SplitMenu(int i, double u, int g) {
        OrderLine& menu = state_.lines.At(i);
        auto copy = std::make_unique<OrderLine>(menu);
        ScaleLine(menu, *copy, u / menu.main.qnt);
        // An item the split left wholly on one side is dropped from the other.
        std::erase_if(menu.components, [](const LineItem& item) { return item.qnt <= kEpsilon; });
        std::erase_if(copy->components, [](const LineItem& item) { return item.qnt <= kEpsilon; });
        if (!state_.lines.Append(std::move(copy))) return;
        const int copy_index = state_.lines.Count() - 1;
        state_.next_group.push_back(g);
        const size_t slot_count = state_.slots.size();
        for (size_t s = 0; s < slot_count; ++s) {
            if (state_.slots[s].owner != i || state_.slots[s].Quantity() <= u + kEpsilon) continue;
            Slot duplicate = state_.slots[s];
            Slot& original = state_.slots[s];
            ScaleLine(original.line, duplicate.line, u / original.Quantity());
            const double used = original.used;
            original.used = std::min(used, original.Quantity());
            duplicate.used = used - original.used;
            for (size_t k = 0; k < original.addon_used.size(); ++k) {
                const double addon_used = original.addon_used[k];
                original.addon_used[k] = std::min(addon_used, original.line.components[k].qnt);
                duplicate.addon_used[k] = addon_used - original.addon_used[k];
            }
            duplicate.owner = copy_index;
            state_.slots.push_back(std::move(duplicate));
        }
    }

    // Puts (part of) slot s into group g of menu line i as its choice, searches on, and undoes it all.
    // 0 when the choice has a supplement and another group takes the article for less, so that the
    // other trials are still worth making; else 1.
    int AssignSlot(int i, int g, int s, int choice) {
        ++steps_;
        const MenuModel& model = *Model(state_.lines.At(i).main.product_code);
        const int article = state_.slots[static_cast<size_t>(s)].Article();
        const double choice_price = model.CostAt(g, choice);
        int result = 1;
        if (std::fabs(choice_price) > kEpsilon)
            for (int other = 0; other < model.group_count; ++other)
                if (other != g && model.FindInGroup(other, article) >= 0 &&
                    model.ArticlePrice(other, article) < choice_price - kEpsilon)
                    result = 0;

        // What this step changes, to be put back afterwards.
        const OrderLine menu_before = state_.lines.At(i);
        const int line_count = state_.lines.Count();
        const size_t slot_count = state_.slots.size();
        std::vector<std::pair<size_t, Slot>> slots_before;
        for (size_t k = 0; k < slot_count; ++k)
            if (static_cast<int>(k) == s || state_.slots[k].owner == i)
                slots_before.emplace_back(k, state_.slots[k]);

        const double quantity = state_.lines.At(i).main.qnt;
        double take = std::min(quantity, state_.slots[static_cast<size_t>(s)].Unused());
        const double units = std::max(1.0, std::round(take + 0.4999999));
        if (quantity > units + kEpsilon) {
            SplitMenu(i, units, g);
            take = std::min(take, state_.slots[static_cast<size_t>(s)].Unused());
        }
        if (Fill(i, s, choice_price, take)) SearchGroups(i, g + 1);

        state_.lines.At(i) = menu_before;
        while (state_.lines.Count() > line_count) state_.lines.RemoveAt(state_.lines.Count() - 1);
        state_.next_group.resize(static_cast<size_t>(line_count));
        state_.slots.resize(slot_count);
        for (auto& [k, slot] : slots_before) state_.slots[k] = std::move(slot);
        return result;
    }

    // Adds take of slot s's line to menu line i at the choice's supplement: the main item as a part,
    // and its add-ons as far as they are unused. False when nothing could be added.
    bool Fill(int i, int s, double choice_price, double take) {
        if (take <= kEpsilon) return false;
        OrderLine& menu = state_.lines.At(i);
        Slot& slot = state_.slots[static_cast<size_t>(s)];
        LineItem part = slot.line.main;
        part.qnt = take;
        part.promotion = (part.promotion == kMarkedComplete ? 1 : part.promotion) + 1;
        if (!menu.AddComponent(part)) return false;
        // The part joins at its own price and the menu's own item gives back the difference to
        // the supplement; an add-on keeps its own price inside the menu as it had outside.
        const double factor = Factor(menu.main.product_code);
        menu.main.base_price -= take * (slot.line.main.base_price - factor * choice_price) / menu.main.qnt;
        slot.used += take;
        for (size_t k = 0; k < slot.line.components.size(); ++k) {
            const LineItem& addon = slot.line.components[k];
            const double quantity = std::min(take, addon.qnt - slot.addon_used[k]);
            if (quantity <= kEpsilon) continue;
            LineItem item = addon;
            item.qnt = quantity;
            if (item.promotion > 0) ++item.promotion;
            if (!menu.AddComponent(item)) return false;
            slot.addon_used[k] += quantity;
        }
        return true;
    }

    const Mesa* table_;
    bool free_mode_;
    Arrangement state_;
    OrderLineList best_;
    double best_total_ = kNoArrangement;
    int steps_ = 0;
    std::map<int, std::optional<MenuModel>> models_;
    std::map<int, double> factors_;
};

Slot MakeSlot(OrderLine line, int owner, int fixed_group) {
    Slot slot;
    slot.owner = owner;
    slot.fixed_group = fixed_group;
    slot.addon_used.assign(line.components.size(), 0);
    slot.line = std::move(line);
    return slot;
}

// The supplements the menu's parts were sold with: each part is matched to a group of its own that
// takes it, the first such matching in group order, so that an article that two groups take at
// different supplements counts at the one it filled. Without a full matching each part counts at
// the first group that takes it.
double PartSupplements(const OrderLine& menu, const MenuModel& model) {
    std::vector<int> parts;
    for (const LineItem& component : menu.components) {
        const int level = IsChoiceMenu(component.product_code) ? 2 : 1;
        if (component.promotion == level) parts.push_back(component.product_code);
    }
    std::vector<bool> taken(static_cast<size_t>(model.group_count), false);
    std::vector<int> group_of(parts.size(), -1);
    const auto match = [&](auto& self, size_t at) -> bool {
        if (at == parts.size()) return true;
        bool fits_any = false;
        for (int g = 0; g < model.group_count; ++g) {
            if (model.FindInGroup(g, parts[at]) < 0) continue;
            fits_any = true;
            if (taken[g]) continue;
            taken[g] = true;
            group_of[at] = g;
            if (self(self, at + 1)) return true;
            taken[g] = false;
        }
        group_of[at] = -1;
        return !fits_any && self(self, at + 1);
    };
    const bool matched = parts.size() <= static_cast<size_t>(model.group_count) && match(match, 0);
    double supplements = 0;
    for (size_t at = 0; at < parts.size(); ++at) {
        int group = matched ? group_of[at] : -1;
        for (int g = 0; !matched && g < model.group_count && group < 0; ++g)
            if (model.FindInGroup(g, parts[at]) >= 0) group = g;
        if (group >= 0) supplements += model.ArticlePrice(group, parts[at]);
    }
    return supplements;
}

// Sets the menu's own item to the menu's price without its parts: the list price at the table with
// option 49, else what the menu was sold at per unit, before discounts, less the supplements of
// its parts. The discounts stay on the items they were given to.
void PriceBareMenu(OrderLine& menu, const MenuModel& model, double factor, const Mesa* table,
                   bool list_price) {
    const double quantity = menu.main.qnt;
    if (std::fabs(quantity) <= kEpsilon || menu.components.empty()) return;
    const double price =
        list_price && table
            ? table->ArticlePrice(menu.main.employee_code, menu.main.product_code)
            : (menu.NetValue() + menu.DiscountAmount()) / quantity - factor * PartSupplements(menu, model);
    menu.main.base_price = price;
    menu.main.discount = std::min(menu.main.discount, price);
    menu.main.offer = std::min(menu.main.offer, price - menu.main.discount);
}

// The menu's parts, each a line of its own with promotion one lower; the parts of a nested menu
// travel with it as its components.
std::vector<OrderLine> TakeParts(OrderLine& menu) {
    std::vector<OrderLine> parts;
    for (const LineItem& component : menu.components) {
        const bool follows =
            !parts.empty() && component.promotion >= 2 && !IsChoiceMenu(component.product_code);
        LineItem item = component;
        item.promotion -= 1;
        if (follows) {
            (void)parts.back().AddComponent(item);
        } else {
            parts.emplace_back(item);
        }
    }
    menu.components.clear();
    return parts;
}

// The only group that takes the article + 1; 0 when several or none do.
int FixedGroup(const MenuModel& model, int article) {
    int found = 0;
    for (int g = 0; g < model.group_count; ++g) {
        if (model.FindInGroup(g, article) < 0) continue;
        if (found) return 0;
        found = g + 1;
    }
    return found;
}

// Parts a menu owns that fall short of its quantity take it from loose lines of the same article.
void TopUp(std::vector<Slot>& slots, const OrderLineList& lines) {
    for (size_t f = 0; f < slots.size();) {
        Slot& loose = slots[f];
        if (loose.owner >= 0 || !loose.line.components.empty()) {
            ++f;
            continue;
        }
        for (Slot& owned : slots) {
            if (owned.owner < 0 || owned.Article() != loose.Article() || !owned.line.components.empty())
                continue;
            const double missing = lines.At(owned.owner).main.qnt - owned.Quantity();
            const double moved = std::min(missing, loose.Quantity());
            if (moved <= kEpsilon) continue;
            owned.line.main.qnt += moved;
            loose.line.main.qnt -= moved;
        }
        if (loose.Quantity() <= kEpsilon)
            slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(f));
        else
            ++f;
    }
}

// Gives the filed add-ons back to the menu lines of their identity: each line but the last takes
// whole units up to its own quantity from the first set still holding some, the last takes the rest.
// Add-ons whose identity no line has any more (a regrouped menu's price moved) go to the lines of the
// same menu, employee and time.
bool PutBackAddOns(OrderLineList& lines, std::vector<FiledAddOns>& filed) {
    for (FiledAddOns& entry : filed) {
        std::vector<OrderLine*> group;
        for (const auto& same : {&SameMenu, &SameMenuAtAnyPrice}) {
            lines.ForEachLine([&](OrderLine& line) {
                if (line.main.promotion != 0 && same(line.main, entry.menu)) group.push_back(&line);
            });
            if (!group.empty()) break;
        }
        if (group.empty()) return false;
        for (size_t n = 0; n + 1 < group.size(); ++n) {
            while (!entry.sets.empty() &&
                   std::none_of(entry.sets.front().begin(), entry.sets.front().end(),
                                [](const LineItem& addon) { return addon.qnt > kEpsilon; }))
                entry.sets.erase(entry.sets.begin());
            if (entry.sets.empty()) break;
            for (LineItem& addon : entry.sets.front()) {
                if (addon.qnt <= kEpsilon) continue;
                const double take = std::floor(std::min(addon.qnt, group[n]->main.qnt) + kEpsilon);
                if (take < 1) continue;
                if (!PutAddOn(*group[n], addon, take)) return false;
                addon.qnt -= take;
            }
        }
        for (auto& set : entry.sets)
            for (LineItem& addon : set) {
                if (addon.qnt <= kEpsilon) continue;
                if (!PutAddOn(*group.back(), addon, addon.qnt)) return false;
                addon.qnt = 0;
            }
    }
    return true;
}

}  // namespace

bool IsMenuComplete(const OrderLine& menu) {
    if (menu.main.promotion == kMarkedComplete) return true;
    MenuModel model;
    if (!model.Load(menu.main.product_code, false)) return true;
    int parts = 0;
    for (const LineItem& component : menu.components) {
        const int level = IsChoiceMenu(component.product_code) ? 2 : 1;
        if (component.promotion == level && component.qnt >= menu.main.qnt - kEpsilon) ++parts;
    }
    return parts >= model.group_count;
}

MenuGroupingRun OptimiseMenuGrouping(OrderLineList& lines, const Mesa* table) {
    if (!lines.HasPromotions()) return {};
    const OrderLineList kept = lines;
    const bool free_mode = table && GetAreaParam(table->state.local_code, kFreeGroupingOption, 0) != 0;
    const bool list_price = table && GetAreaParam(table->state.local_code, kListPriceOption, 0) != 0;
    MenuGroupingSearch search(table, free_mode);

    Arrangement start;
    // Special products are priced under the list's own flags in every arrangement.
    start.lines.flags = kept.flags;
    start.lines.flags_fixed = kept.flags_fixed;
    std::vector<OrderLine> loose;
    std::vector<FiledAddOns> filed;
    const auto stays = [&](const OrderLine& line) {
        (void)start.lines.Append(std::make_unique<OrderLine>(line));
        start.next_group.push_back(-1);
    };
    kept.ForEachLine([&](const OrderLine& original) {
        OrderLine line = original;
        // A cancelled menu (negative quantity), and one whose configuration is gone, stay as they are.
        const MenuModel* model =
            line.main.promotion != 0 && line.main.qnt >= 0 ? search.Model(line.main.product_code) : nullptr;
        if (line.main.promotion != 0 && model) {
            std::vector<LineItem> addons;
            std::erase_if(line.components, [&](const LineItem& component) {
                if (component.promotion != 0) return false;
                addons.push_back(component);
                return true;
            });
            if (!addons.empty()) {
                auto entry = std::find_if(filed.begin(), filed.end(),
                                          [&](const FiledAddOns& f) { return SameMenu(f.menu, line.main); });
                if (entry == filed.end()) entry = filed.insert(filed.end(), FiledAddOns{line.main, {}});
                entry->sets.push_back(std::move(addons));
            }
            if (free_mode || !IsMenuComplete(line)) {
                PriceBareMenu(line, *model, search.Factor(line.main.product_code), table, list_price);
                const int index = start.lines.Count();
                for (OrderLine& part : TakeParts(line)) {
                    const int fixed = free_mode ? 0 : FixedGroup(*model, part.main.product_code);
                    start.slots.push_back(MakeSlot(std::move(part), free_mode ? -1 : index, fixed));
                }
                if (!start.lines.Append(std::make_unique<OrderLine>(line))) return;
                start.next_group.push_back(0);
            } else {
                line.main.promotion = kMarkedComplete;
                loose.push_back(std::move(line));
            }
        } else if (line.main.qnt >= 0 && line.main.promotion == 0) {
            loose.push_back(std::move(line));
        } else {
            stays(line);
        }
    });
    for (OrderLine& line : loose) start.slots.push_back(MakeSlot(std::move(line), -1, 0));
    TopUp(start.slots, start.lines);

    std::optional<OrderLineList> best = search.Run(std::move(start));
    const MenuGroupingRun unchanged{MenuGrouping::Unchanged, search.Steps()};
    if (!best) return unchanged;
    best->ForEachItem([](LineItem& item) {
        if (item.promotion == kMarkedComplete) item.promotion = 1;
    });
    if (!PutBackAddOns(*best, filed)) return unchanged;
    best->MergeEqualLines(kMergeWithComponents | kMergeTimesDiffer);
    if (!SameQuantities(Quantities(kept), Quantities(*best))) return unchanged;
    best->flattened = kept.flattened;
    lines = std::move(*best);
    return {MenuGrouping::Regrouped, search.Steps()};
}
