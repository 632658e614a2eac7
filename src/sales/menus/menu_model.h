#pragma once
// Menus: an article sold as a set, one article per position, each chosen from those configured for
// the position in orvtprom with an extra cost. MenuModel is the in-memory form of one menu; the
// models are cached and reloaded when the promotions or the articles change.
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "data/catalogue/local_records.h"
#include "sales/lines/order_line.h"

class Mesa;

class MenuModel {
  public:
    static constexpr int kMaxGroups = 99;

    // Loads the menu's positions: each position with at least one existing, not deleted article is
    // a group. Groups of two or more entries are choice groups, and so are single-entry groups unless
    // choice_only. False (model empty) when the menu is unknown or has no group.
    [[nodiscard]] bool Load(int menu, bool choice_only);
    void Clear();
    bool IsEmpty() const { return group_count == 0; }

    // The stored group of logical group n: position order when every group is a choice group, else
    // the choice groups first; group_count when n is beyond the groups.
    int GroupIndex(int n) const;
    // Index of the article inside logical group, or -1.
    int FindInGroup(int group, int article) const;
    // Cost at the index of the logical group; 0 for a bad argument.
    double CostAt(int group, int index) const;
    // Cost of the article in the logical group; 0 when it is not there.
    double ArticlePrice(int group, int article) const;
    // Article at the index of the logical group; 0 for a bad argument.
    int ArticleAt(int group, int index) const;
    int GroupSize(int group) const;

    std::vector<int> codes;         // allowed articles, position after position
    std::vector<double> costs;      // the cost of each entry of codes
    std::vector<int> group_starts;  // first entry of each stored group, then the end
    int group_count = 0;
    int choice_group_count = 0;
    int menu_code = 0;
};

// True when the article has promotions records that make at least one choice group.
bool IsChoiceMenu(int article);
// 1 + the article's tax rate when the local keeps prices without tax (menu costs are then without
// tax too), else 1.
double MenuPriceFactor(const LocalRecord* local, const Mesa& table, int article);

// What a menu line is composed from. selections holds, per logical choice group, the line chosen
// for it (null for none); composing takes them over.
struct MenuComposition {
    const Mesa& table;
    int employee = 0;
    int menu = 0;
    int level = 1;          // the promotion given to the items made
    double menu_price = 0;  // the menu article's own price
    const MenuModel& model;
    double factor = 1;  // MenuPriceFactor
    double quantity = 1;
    bool all_groups = false;  // nested menus load every group as a choice group
    std::span<std::unique_ptr<OrderLine>> selections;
    // The menus being composed around this one: one of them at a fixed position is a plain article.
    std::span<const int> nesting;
};
// A menu line: the menu at its price plus the chosen articles' costs, the components at their own
// table prices and the main item at the difference. Null when the line cannot be made.
std::unique_ptr<OrderLine> ComposeMenuLine(const MenuComposition& composition);
// The same with the menu price at the table.
std::unique_ptr<OrderLine> ComposeMenuAtTablePrice(MenuComposition composition);
