// Merging equal items and lines, and the list operations that append, move and merge lines.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/format/money.h"
#include "sales/lines/line_articles.h"
#include "sales/lines/merge_options.h"
#include "sales/lines/order_line_list.h"

namespace {

bool HasReduction(const LineItem& item) {
    return std::fabs(item.discount) > 1e-6 || std::fabs(item.offer) > 1e-6;
}

// The mean of two values weighted by w; equal values stay exactly as they are, so that merging two
// lines of one price never rounds that price.
double Mix(double w, double mine, double theirs) {
    if (std::fabs(mine - theirs) <= 1e-6) return mine;
    return RoundMoney(w * mine + (1 - w) * theirs);
}

// The distinct sizes of a line's component articles in order of first appearance; nullopt when a
// component's article is unknown.
std::optional<std::vector<int>> ComponentSizes(const OrderLine& line, std::vector<int>& item_sizes) {
    std::vector<int> sizes;
    for (const LineItem& component : line.components) {
        const auto article = LineArticle(component.product_code);
        if (!article) return std::nullopt;
        item_sizes.push_back(article->product_size);
        if (std::find(sizes.begin(), sizes.end(), article->product_size) == sizes.end())
            sizes.push_back(article->product_size);
    }
    return sizes;
}

// One item of the component tree, with its children in order.
struct TreeNode {
    LineItem item;
    int level = -1;             // the main item is -1
    std::vector<int> children;  // indexes into the node pool
};

}  // namespace

bool LineItem::Mergeable(const LineItem& a, const LineItem& b, int options, bool strict) {
    if (a.product_code != b.product_code || a.request_code != b.request_code) return false;
    if (!(options & kMergeEmployeesDiffer) && a.employee_code != b.employee_code) return false;
    if (strict) {
        if (!(options & kMergeNumbersDiffer) && a.abs_number != b.abs_number) return false;
        if (!(options & kMergeSourcesDiffer) && a.source != b.source) return false;
        if (!(options & kMergeTimesDiffer) && std::strncmp(a.operation_time, b.operation_time, 5) != 0)
            return false;
        // Cancellation entries stand for themselves.
        if (a.operation_type != b.operation_type || a.operation_type == 2 || a.operation_type == 3)
            return false;
    }
    if (!(options & kMergePricesDiffer) && std::fabs(a.base_price - b.base_price) > 1e-6) return false;
    if (!(options & kMergeDiscounted) && (HasReduction(a) || HasReduction(b))) return false;
    if ((options & kMergeByWeight) && (options & kMergeChangeablePrice)) return true;
    const auto article = LineArticle(a.product_code);
    if (!article) return false;
    if (!(options & kMergeByWeight) && article->accounting_type != 0) return false;
    if (!(options & kMergeChangeablePrice) && article->change_sale_price) return false;
    return true;
}

void LineItem::Absorb(const LineItem& b) {
    const double sum = qnt + b.qnt;
    const double w = std::fabs(sum) < 1e-6 ? 1 : qnt / sum;
    base_price = Mix(w, base_price, b.base_price);
    discount = Mix(w, discount, b.discount);
    offer = Mix(w, offer, b.offer);
    pre_campaign_price = Mix(w, pre_campaign_price, b.pre_campaign_price);
    campaign_price_extra = Mix(w, campaign_price_extra, b.campaign_price_extra);
    qnt += b.qnt;
}

// The component-tree merge: both lines' components become one tree whose levels are the sizes of
// their articles, equal articles under one parent absorbed into one item. Refused (nothing changed)
// when the sizes of the two lines disagree, the main article has the size of the first level, an
// article is unknown, or the tree would hold more components than a line may.
static bool MergeComponentTree(OrderLine& kept, OrderLine& other) {
    std::vector<int> item_sizes;
    const auto kept_sizes = ComponentSizes(kept, item_sizes);
    if (!kept_sizes) return false;
    const auto other_sizes = ComponentSizes(other, item_sizes);
    if (!other_sizes) return false;
    const size_t common = std::min(kept_sizes->size(), other_sizes->size());
    if (!std::equal(kept_sizes->begin(), kept_sizes->begin() + static_cast<std::ptrdiff_t>(common),
                    other_sizes->begin()))
        return false;
    std::vector<int> levels = *kept_sizes;
    levels.insert(levels.end(), other_sizes->begin() + static_cast<std::ptrdiff_t>(common),
                  other_sizes->end());
    if (!levels.empty()) {
        const auto main_article = LineArticle(kept.main.product_code);
        if (main_article && main_article->product_size == levels.front()) return false;
    }

    std::vector<TreeNode> nodes(1);  // node 0 is the main item
    std::vector<int> path;           // the open nodes, root first
    auto place = [&](const LineItem& item, int size) {
        const int level = static_cast<int>(std::find(levels.begin(), levels.end(), size) - levels.begin());
        while (path.size() > 1 && nodes[path.back()].level >= level) path.pop_back();
        const int parent = path.back();
        for (int child : nodes[parent].children)
            if (nodes[child].item.product_code == item.product_code) {
                nodes[child].item.Absorb(item);
                path.push_back(child);
                return;
            }
        nodes.push_back({item, level, {}});
        const int added = static_cast<int>(nodes.size()) - 1;
        nodes[parent].children.push_back(added);
        path.push_back(added);
    };
    size_t at = 0;
    for (const OrderLine* line : {&kept, &other}) {
        path.assign(1, 0);
        for (const LineItem& component : line->components) place(component, item_sizes[at++]);
    }
    if (nodes.size() - 1 > static_cast<size_t>(OrderLine::kMaxComponents)) return false;

    std::vector<LineItem> tree;
    tree.reserve(nodes.size() - 1);
    auto emit = [&](auto& self, int node) -> void {
        for (int child : nodes[node].children) {
            tree.push_back(nodes[child].item);
            self(self, child);
        }
    };
    emit(emit, 0);
    kept.components = std::move(tree);
    other.components.clear();
    for (uint32_t number : other.subnumbers)
        if (std::find(kept.subnumbers.begin(), kept.subnumbers.end(), number) == kept.subnumbers.end())
            kept.AddSubnumber(number);
    return true;
}

bool OrderLine::MergeInto(OrderLine& other, int options) {
    if (!(options & kMergePromotionsDiffer) && main.promotion != other.main.promotion) return false;
    if (main.operation_type != other.main.operation_type) return false;
    const bool strict = state != LineState::New || other.state != LineState::New;
    if (!LineItem::Mergeable(main, other.main, options, strict)) return false;
    if (subtotal_mark != other.subtotal_mark) return false;
    // A line already expanded would hide the expansion still owed to the other.
    if (expanded != other.expanded) return false;
    if (!extras.empty() || !other.extras.empty()) return false;
    if ((options & kMergeComponentTree) && MergeComponentTree(*this, other)) {
        main.Absorb(other.main);
        return true;
    }
    if (components.size() != other.components.size()) return false;
    if (!components.empty()) {
        if (!(options & kMergeWithComponents)) return false;
        for (size_t i = 0; i < components.size(); ++i)
            if (!LineItem::Mergeable(components[i], other.components[i], options, strict)) return false;
    }
    main.Absorb(other.main);
    for (size_t i = 0; i < components.size(); ++i) components[i].Absorb(other.components[i]);
    return true;
}

OrderLine* OrderLineList::AppendMerging(std::unique_ptr<OrderLine> line, int options) {
    for (auto& existing : lines_)
        if (existing->MergeInto(*line, options)) {
            Recalculate();
            return existing.get();
        }
    OrderLine* added = Append(std::move(line));
    Recalculate();
    return added;
}

void OrderLineList::AppendAllMerging(OrderLineList& other, int options) {
    std::vector<std::unique_ptr<OrderLine>> moving = std::move(other.lines_);
    other.lines_.clear();
    for (auto& line : moving) {
        if (Count() >= kMaxLines) {
            other.lines_.push_back(std::move(line));  // kept where it was rather than lost
            continue;
        }
        AppendMerging(std::move(line), options);
    }
}

void OrderLineList::MergeEqualLines(int options) {
    if (options == kNoMerge) return;
    for (size_t i = 0; i < lines_.size(); ++i) {
        for (size_t j = i + 1; j < lines_.size();) {
            if (lines_[i]->MergeInto(*lines_[j], options))
                lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(j));
            else
                ++j;
        }
    }
    Recalculate();
}

int OrderLineList::IndexOf(const OrderLine& line) const {
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].get() == &line) return static_cast<int>(i);
    return -1;
}

std::unique_ptr<OrderLine> OrderLineList::Remove(const OrderLine& line) {
    const int index = IndexOf(line);
    if (index < 0) return nullptr;
    std::unique_ptr<OrderLine> taken = std::move(lines_[index]);
    lines_.erase(lines_.begin() + index);
    Recalculate();
    return taken;
}

void OrderLineList::TakeAll(OrderLineList& other) {
    if (&other == this) return;
    size_t moved = 0;
    for (; moved < other.lines_.size() && Count() < kMaxLines; ++moved)
        lines_.push_back(std::move(other.lines_[moved]));
    other.lines_.erase(other.lines_.begin(), other.lines_.begin() + static_cast<std::ptrdiff_t>(moved));
    Recalculate();
}
