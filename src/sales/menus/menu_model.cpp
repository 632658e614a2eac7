/*
 * Builds the in-memory form of menus from the promotion and article records and answers lookups on
 * it. Load and IsChoiceMenu go through one cache shared by the whole program, which first compares
 * the table versions, drops everything after a change, rescans the promotions and then builds
 * single models on demand. Load copies the cached model into the caller's object, so a later table
 * change does not alter a model already in use. The lookups take logical group numbers, which
 * GroupIndex turns into stored ones before the flat code and cost arrays are read.
 */
#include "sales/menus/menu_model.h"

#include <algorithm>
#include <map>
#include <utility>

#include "data/catalogue/local_options.h"
#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "sales/tables/mesa.h"

namespace {

struct Entry {
    int position;
    int article;
    double cost;
};

// The models loaded so far, by (menu, choice only). They are dropped as soon as the promotions or
// the articles table is replaced or changed, so a model never outlives the configuration it was
// read from.
class MenuModelCache {
  public:
    // The reference holds only until a later call finds changed tables and clears the models, so
    // callers copy it or read it at once. A menu that yields no groups is kept as an empty model
    // and is not built again before the next change.
    const MenuModel& Get(int menu, bool choice_only) {
        Refresh();
        const auto key = std::make_pair(menu, choice_only);
        auto found = models_.find(key);
        if (found == models_.end()) found = models_.emplace(key, Build(menu, choice_only)).first;
        return found->second;
    }
    bool HasRecords(int menu) {
        Refresh();
        return std::binary_search(menus_.begin(), menus_.end(), menu);
    }

  private:
    void Refresh() {
        const Table* promotions = Table::Lookup(PromotionRecord::kTableName);
        const Table* articles = Table::Lookup(ProductRecord::kTableName);
        // Versions, not addresses: a table received whole may take the place of the old one.
        const uint64_t promotions_version = promotions ? promotions->Version() : 0;
        const uint64_t articles_version = articles ? articles->Version() : 0;
        // A missing table counts as version 0. Without loaded_, a first call with both tables
        // missing would look like an unchanged state.
        if (loaded_ && promotions_version == promotions_version_ && articles_version == articles_version_)
            return;
        articles_ = articles;
        promotions_version_ = promotions_version;
        articles_version_ = articles_version;
        loaded_ = true;
        models_.clear();
        entries_.clear();
        menus_.clear();
        if (!promotions) return;
        for (const RecordRef& ref : promotions->Records()) {
            const auto record = Table::CopyAs<PromotionRecord>(ref.Bytes());
            if (!record) continue;
            // Listed before the entry is checked, so HasRecords also answers true for a menu whose
            // records are all skipped below.
            menus_.push_back(record->menu_code);
            if (record->product_pos < 1 || record->product_pos > MenuModel::kMaxGroups) continue;
            const auto article =
                articles ? articles->GetByCode<ProductRecord>(record->product_code) : std::nullopt;
            if (!article || article->deleted) continue;
            entries_[record->menu_code].push_back({record->product_pos, record->product_code, record->cost});
        }
        std::sort(menus_.begin(), menus_.end());
        for (auto& [menu, entries] : entries_)
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                // Build starts a new group whenever the position changes, so entries of one
                // position must be adjacent.
                return a.position != b.position ? a.position < b.position : a.article < b.article;
            });
    }

    // Flattens the sorted entries into parallel arrays. Position 1 with articles 10 and 11 and
    // position 3 with article 20 give codes 10, 11, 20 and group_starts 0, 2, 3: two groups, since
    // the unused position 2 leaves no gap. Both are choice groups, or only the first with
    // choice_only.
    MenuModel Build(int menu, bool choice_only) const {
        MenuModel model;
        model.menu_code = menu;
        if (!articles_ || !articles_->GetByCode<ProductRecord>(menu)) return MenuModel();
        const auto found = entries_.find(menu);
        if (found == entries_.end()) return MenuModel();
        int position = 0;
        for (const Entry& entry : found->second) {
            if (entry.position != position) {
                model.group_starts.push_back(static_cast<int>(model.codes.size()));
                position = entry.position;
            }
            model.codes.push_back(entry.article);
            model.costs.push_back(entry.cost);
        }
        model.group_count = static_cast<int>(model.group_starts.size());
        // The extra end mark lets the last group's size be taken as group_starts[g + 1] -
        // group_starts[g] like the others.
        model.group_starts.push_back(static_cast<int>(model.codes.size()));
        for (int g = 0; g < model.group_count; ++g) {
            const int size = model.group_starts[g + 1] - model.group_starts[g];
            if (size >= 2 || (size == 1 && !choice_only)) ++model.choice_group_count;
        }
        return model;
    }

    // The articles table as of the last Refresh, which every use follows.
    const Table* articles_ = nullptr;
    uint64_t promotions_version_ = 0;
    uint64_t articles_version_ = 0;
    bool loaded_ = false;
    std::map<int, std::vector<Entry>> entries_;  // valid entries of each menu, in key order
    std::vector<int> menus_;                     // every menu_code with a record, sorted
    std::map<std::pair<int, bool>, MenuModel> models_;
};

MenuModelCache& Cache() {
    static MenuModelCache cache;
    return cache;
}

}  // namespace

bool MenuModel::Load(int menu, bool choice_only) {
    *this = Cache().Get(menu, choice_only);
    if (group_count == 0) {
        Clear();
        return false;
    }
    return true;
}

void MenuModel::Clear() { *this = MenuModel(); }

// With stored group sizes 1, 3, 1 and choice_only, logical 0 is stored group 1, logical 1 is group
// 0 and logical 2 is group 2. The count in seen runs on from the first loop into the second, so
// the single-entry groups are numbered after the larger ones.
int MenuModel::GroupIndex(int n) const {
    if (n < 0 || n >= group_count) return group_count;
    if (choice_group_count == group_count) return n;
    const auto size = [this](int g) { return group_starts[g + 1] - group_starts[g]; };
    int seen = 0;
    for (int g = 0; g < group_count; ++g)
        if (size(g) > 1 && seen++ == n) return g;
    for (int g = 0; g < group_count; ++g)
        if (size(g) < 2 && seen++ == n) return g;
    return group_count;
}

int MenuModel::FindInGroup(int group, int article) const {
    const int g = GroupIndex(group);
    if (g >= group_count) return -1;
    for (int i = group_starts[g]; i < group_starts[g + 1]; ++i)
        if (codes[i] == article) return i - group_starts[g];
    return -1;
}

double MenuModel::CostAt(int group, int index) const {
    const int g = GroupIndex(group);
    if (g >= group_count || index < 0 || index >= group_starts[g + 1] - group_starts[g]) return 0;
    return costs[group_starts[g] + index];
}

double MenuModel::ArticlePrice(int group, int article) const {
    return CostAt(group, FindInGroup(group, article));
}

int MenuModel::ArticleAt(int group, int index) const {
    const int g = GroupIndex(group);
    if (g >= group_count || index < 0 || index >= group_starts[g + 1] - group_starts[g]) return 0;
    return codes[group_starts[g] + index];
}

int MenuModel::GroupSize(int group) const {
    const int g = GroupIndex(group);
    return g >= group_count ? 0 : group_starts[g + 1] - group_starts[g];
}

// HasRecords is asked first so that ordinary articles do not each leave an empty model in the
// cache. All stored groups count here, including those with a single article.
bool IsChoiceMenu(int article) {
    return Cache().HasRecords(article) && Cache().Get(article, true).group_count > 0;
}

double MenuPriceFactor(const LocalRecord* local, const Mesa& table, int article) {
    if (local && HasLocalOption(*local, kLocalPricesWithoutTax))
        return 1 + table.ArticleTaxRate(article) * 0.01;
    return 1;
}
