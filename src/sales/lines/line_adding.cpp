// Turning entered articles into lines and components, and taking quantities off the selected item.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/catalogue/product_records.h"
#include "data/site/products.h"
#include "data/tables/table.h"
#include "foundation/translation/translate.h"
#include "sales/lines/line_articles.h"
#include "sales/lines/line_codes.h"
#include "sales/lines/merge_options.h"
#include "sales/lines/order_line_list.h"
#include "ui/components/list_box.h"

namespace {

constexpr int kAddOn = 1;
constexpr int kConsumptionProduct = 3;
constexpr int kServiceTax = 4;
// Substitutions are stored under the article code plus this offset: article 25 is looked up as
// 1025.
constexpr int kSubstitutionOffset = 1000;
constexpr size_t kDescriptionLength = 13;

void SetDescription(LineItem& item, std::string_view text) {
    // The whole field is zeroed first, so a shorter text leaves nothing of the old one behind and
    // text of up to 13 characters ends in a NUL.
    std::memset(item.description, 0, sizeof item.description);
    std::memcpy(item.description, text.data(), std::min(text.size(), kDescriptionLength));
}

// Takes the text up to the NUL, or the full field when it has none.
std::string_view FieldText(const char* field, size_t size) { return {field, strnlen(field, size)}; }

bool IsSpecialForComponents(const ProductRecord& article) {
    return article.product_type == kConsumptionProduct || article.product_type == kServiceTax;
}

// The article a component really is, with its quantity and price, or nullopt when it is refused.
struct ComponentArticle {
    ProductRecord article;
    double quantity;
    double price;
};
// A direct component is taken as entered. Otherwise the line's article must be known, neither
// article may be a consumption or service tax product, and a substitution record may replace the
// article, scale its quantity and set its price.
std::optional<ComponentArticle> ResolveComponent(int line_article, int article, double quantity, double price,
                                                 bool direct) {
    auto found = LineArticle(article);
    if (!found) return std::nullopt;
    if (direct) return ComponentArticle{*found, quantity, price};
    const auto main = LineArticle(line_article);
    if (!main || IsSpecialForComponents(*main) || IsSpecialForComponents(*found)) return std::nullopt;
    const Table* automatic = Table::Lookup(AutoProductRecord::kTableName);
    if (!automatic) return ComponentArticle{*found, quantity, price};
    const auto substitution = automatic->GetWhere<AutoProductRecord>(
        {{"code", FieldValue(article + kSubstitutionOffset)}, {"table_id", FieldValue(0)}});
    if (!substitution) return ComponentArticle{*found, quantity, price};
    found = LineArticle(substitution->product_code);
    if (!found) return std::nullopt;
    // The record's quantity is a factor: 2 entered with a factor of 0.5 gives 1.
    quantity *= substitution->qnt;
    // Price levels in the record count from 1, and 0 keeps the price passed in. A stored 3 asks
    // for level 2 of the article that replaces the entered one.
    if (substitution->price != 0) price = ArticlePriceAtLevel(*found, substitution->price - 1);
    return ComponentArticle{*found, quantity, price};
}

LineItem MakeComponent(const ComponentArticle& resolved, int employee) {
    LineItem item;
    item.qnt = resolved.quantity;
    // Code, order code and name come from the resolved article, so a substituted component shows
    // as what it became.
    item.product_code = resolved.article.code;
    item.employee_code = employee;
    item.base_price = resolved.price;
    item.pre_campaign_price = resolved.price;
    item.request_code = resolved.article.order_code;
    SetDescription(item, FieldText(resolved.article.short_name, sizeof resolved.article.short_name));
    item.info_version = 1;
    return item;
}

int ProductSize(int article) {
    const auto found = LineArticle(article);
    // Unknown articles share the size -1 and so form a size group of their own when components are
    // merged.
    return found ? found->product_size : -1;
}

}  // namespace

void OrderLine::Init(int article, double quantity, double price, int employee, double pre_campaign_price,
                     double campaign_extra) {
    *this = OrderLine();
    main.product_code = article;
    main.qnt = quantity;
    main.base_price = price;
    main.employee_code = employee;
    main.info_version = 1;
    main.pre_campaign_price = pre_campaign_price;
    main.campaign_price_extra = campaign_extra;
    // Article 0 makes a line with no order code or description and no lookup.
    if (article == 0) return;
    if (const auto found = LineArticle(article)) {
        main.request_code = found->order_code;
        SetDescription(main, FieldText(found->short_name, sizeof found->short_name));
    } else {
        // An unknown code still gives a line, recognisable by this text; callers that want it
        // refused must check first, as AddArticle does.
        SetDescription(main, Translate("Invalid"));
    }
}

std::unique_ptr<OrderLine> OrderLine::CloneWithoutComponents() const {
    auto clone = std::make_unique<OrderLine>();
    // The members are copied one by one to leave the components out, so a new member of OrderLine
    // that a clone needs must be added here.
    clone->main = main;
    clone->state = state;
    clone->subtotal_mark = subtotal_mark;
    clone->is_component = is_component;
    clone->expanded = expanded;
    clone->subnumbers = subnumbers;
    clone->extras = extras;
    return clone;
}

LineItem* OrderLine::AddComponent(int article, double quantity, double price, int employee, bool direct) {
    const auto resolved = ResolveComponent(main.product_code, article, quantity, price, direct);
    // This form goes through the overload for a finished item and neither merges nor takes a
    // position. The returned pointer refers into components, so use it before they change again.
    if (!resolved || !AddComponent(MakeComponent(*resolved, employee))) return nullptr;
    return &components.back();
}

LineItem* OrderLine::AddComponent(int article, double quantity, double price, int employee, bool direct,
                                  int& position, bool merge) {
    // Position goes in as the selected place, counted from 1 with 0 for the line itself, and comes
    // back as the place of the component that took the quantity or was inserted.
    const auto resolved = ResolveComponent(main.product_code, article, quantity, price, direct);
    if (!resolved) return nullptr;
    const int count = static_cast<int>(components.size());
    if (merge) {
        // Look for an equal component nearest the position, first backwards, then forwards, without
        // crossing into the components of another size.
        const int size = resolved->article.product_size;
        // Index of the selected component. With the line itself selected it is -1, so the backward
        // search is skipped and the forward one starts at 0.
        const int k = position - 1;
        // Equal means the same article, employee and price, and no discount or offer on the
        // existing component. On a match the quantity is added there and position moves to it.
        auto takes = [&](int index) {
            LineItem& candidate = components[index];
            if (candidate.product_code != resolved->article.code || candidate.employee_code != employee ||
                std::fabs(candidate.base_price - resolved->price) > 1e-6 ||
                candidate.discount + candidate.offer >= 1e-6)
                return false;
            candidate.qnt += resolved->quantity;
            position = index + 1;
            return true;
        };
        bool forwards = true;
        for (int index = std::min(k, count - 1); index >= 0; --index) {
            if (ProductSize(components[index].product_code) != size) {
                forwards = index < k;  // below the position: go on after it; at it: stop
                break;
            }
            if (takes(index)) return &components[index];
        }
        // The selected component was already tried by the backward search, so this starts one
        // after it.
        for (int index = std::max(k + 1, 0); forwards && index < count; ++index) {
            if (ProductSize(components[index].product_code) != size) break;
            if (takes(index)) return &components[index];
        }
    }
    // Checked only after the merge attempt, so a full line can still take more of a component it
    // already has.
    if (count >= kMaxComponents) return nullptr;
    // The new component goes right after the selected one: position 0 becomes 1, position 2
    // becomes 3.
    position = std::max(position, 0) + 1;
    int number = 1;
    for (LineItem& component : components) {
        // Leaves the new component's number free: with three components and position 2 the old
        // ones become 1, 3 and 4.
        if (number == position) ++number;
        component.seq_number = number++;
    }
    LineItem added = MakeComponent(*resolved, employee);
    added.seq_number = position;
    // A position beyond the end inserts at the end.
    const int at = std::min(position - 1, count);
    return &*components.insert(components.begin() + at, added);
}

OrderLine* OrderLineList::AddArticle(int article, double quantity, double price, int employee, ListBox* list,
                                     bool merge, const char* description) {
    const auto found = LineArticle(article);
    if (!found) return nullptr;
    // For accounting type 0, an entered quantity of zero stands for one piece.
    if (found->accounting_type == 0 && std::fabs(quantity) < 1e-6) quantity = 1;
    OrderLine* current = list && list->Count() > 0 ? SelectedLine(*list) : nullptr;

    if (found->product_type == kAddOn) {
        // An add-on can only hang on a selected line, so without a list or a selection it is
        // refused.
        if (!current) return nullptr;
        int position = list ? PositionOfCode(list->SelectedCode()) : 0;
        if (!current->AddComponent(article, quantity, price, employee, false, position, merge))
            return nullptr;
        Recalculate();
        // Recalculating can change the list, so the line is looked for again before it is shown or
        // returned.
        if (IndexOf(*current) < 0) return nullptr;
        if (list) {
            Show(*list, shown_with_colours, shown_without_subtotalled);
            SelectLine(*list, *current, position);
        }
        return current;
    }

    auto line = std::make_unique<OrderLine>();
    line->Init(article, quantity, price, employee);
    // Set after Init, which fills in the article's short name, and before merging, so that the
    // merge sees the final text.
    if (description) SetDescription(line->main, description);
    OrderLine* holder = nullptr;
    if (merge) {
        // The selected line is tried first, then the others in list order. The line that accepts
        // becomes the holder, and the new one is discarded on return.
        if (current && current->MergeInto(*line, 0)) {
            holder = current;
        } else {
            for (auto& existing : lines_)
                if (existing->MergeInto(*line, 0)) {
                    holder = existing.get();
                    break;
                }
        }
    }
    const bool kept_selection = holder != nullptr && holder == current;
    // Read before Show refills the list box. When the selected line took the article, this code is
    // selected again, so a selected component stays selected.
    const int selected_code = list && list->Count() > 0 ? list->SelectedCode() : -1;
    if (!holder) holder = Append(std::move(line));
    if (!holder) return nullptr;
    Recalculate();
    if (IndexOf(*holder) < 0) return nullptr;
    if (list) {
        Show(*list, shown_with_colours, shown_without_subtotalled);
        if (kept_selection)
            (void)list->SetSelected(selected_code);
        else
            SelectLine(*list, *holder, 0);
    }
    return holder;
}

OrderLine* OrderLineList::RemoveSelectedQuantity(ListBox& list, double quantity, bool inside_menus) {
    if (list.Count() == 0) return nullptr;
    const int code = list.SelectedCode();
    // Code 8240 is 2 * 4096 + 3 * 16: line index 2, position 3.
    const int index = LineIndexOfCode(code);
    const int position = PositionOfCode(code);
    if (index < 0 || index >= Count()) return nullptr;
    OrderLine& line = At(index);
    if (position > static_cast<int>(line.components.size())) return nullptr;

    bool line_gone = false;
    // A component is changed by itself unless it belongs to a menu line and inside_menus is off;
    // in that case the quantity comes off the whole menu line.
    if (position >= 1 && (line.main.promotion == 0 || inside_menus)) {
        LineItem& component = line.components[position - 1];
        if (component.promotion != 0) {
            // A menu part given back: the menu line keeps its value.
            line.main.base_price += component.base_price;
            component.qnt = 0;
        } else {
            component.qnt -= 1;
        }
        if (component.qnt < 1e-6) line.components.erase(line.components.begin() + (position - 1));
    } else {
        line.main.qnt -= quantity;
        if (line.main.qnt < 1e-6) {
            // The reference to the line must not be used after this, which is why line_gone
            // decides the result below.
            RemoveAt(index);
            line_gone = true;
        } else if (line.main.promotion != 0) {
            // Menu parts shrink with their menu: taking 1 from a menu of 3 leaves 2 of a part that
            // had 3 and removes a part that had 1.
            for (LineItem& component : line.components) component.qnt -= quantity;
            std::erase_if(line.components, [](const LineItem& component) { return component.qnt < 1e-6; });
        }
    }
    OrderLine* result = line_gone ? nullptr : &line;
    Recalculate();
    // The line may have left the list while recalculating; the caller then gets null.
    if (result && IndexOf(*result) < 0) result = nullptr;

    Show(list, shown_with_colours, shown_without_subtotalled);
    // The same item, else the nearest one before it: earlier positions of its line, then the line
    // before.
    int wanted = code;
    // From 8240 the search tries 8224, 8208 and 8192, then 4096 and 0, the lines themselves. A
    // negative code ends it with nothing selected here.
    while (wanted >= 0 && list.IndexFromCode(wanted) < 0)
        wanted -= PositionOfCode(wanted) > 0 ? kItemCodeStep : kLineCodeStep;
    if (wanted >= 0) (void)list.SetSelected(wanted);
    return result;
}
