#include "api/requests/request_editing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "api/requests/line_coding.h"
#include "foundation/trees/xml_node.h"
#include "sales/menus/menu_model.h"
#include "sales/ordering/order_limits.h"
#include "sales/pricing/recalculation.h"
#include "sales/tables/mesa.h"
#include "ui/components/list_box.h"

namespace {

constexpr double kEpsilon = 1e-6;
// Item codes of the row model: line index x 4096 + position x 16.
constexpr int kLineCodeStep = 4096;
constexpr int kPositionCodeStep = 16;

// The "data" of an "array" value; null when either is missing.
const XmlNode* ArrayData(const XmlNode& value) {
    const XmlNode* array = value.Find("array");
    return array ? array->Find("data") : nullptr;
}

// Calls read(struct) for every "value" of data; a value without a struct is a malformed request.
template <class Function>
RequestFault ForEachStruct(const XmlNode& data, Function&& read) {
    for (const auto& child : data.Children()) {
        if (!child->IsElement() || !child->Name().EqualsNoCase(ValueName())) continue;
        const XmlNode* structure = child->Find("struct");
        if (!structure) return RequestFault::NotProcessed;
        if (const RequestFault fault = read(*structure); fault != RequestFault::Ok) return fault;
    }
    return RequestFault::Ok;
}

bool HoldsLine(const OrderLineList& lines, const OrderLine* line) {
    for (int i = 0; i < lines.Count(); ++i)
        if (&lines.At(i) == line) return true;
    return false;
}

void ShowAndSelect(OrderLineList& lines, ListBox& rows, const OrderLine& line, int position) {
    lines.Show(rows, false, false);
    lines.SelectLine(rows, line, position);
}

// A quantity that the client asks for an article: above 1e-6 and at most the article's limit.
RequestFault CheckQuantity(const ProductRecord& article, double quantity, const QuantityLimits& limits) {
    if (!(quantity > kEpsilon)) return RequestFault::QuantityNotPositive;
    if (quantity > limits.For(article) + kEpsilon) return RequestFault::QuantityOverLimit;
    return RequestFault::Ok;
}

// The article whose price is typed at the sale (an information article's text is typed instead).
bool PriceTypedAtSale(const ProductRecord& article) {
    return article.change_sale_price && article.product_type != kProductInformation;
}
bool TextTypedAtSale(const ProductRecord& article) {
    return article.change_sale_price && article.product_type == kProductInformation;
}

bool TakesNoComponents(const ProductRecord& article) {
    return article.product_type == kProductConsumption || article.product_type == kProductServiceTax;
}

// The price an item of an ordered line is booked at: the table's, or for an article whose price is
// typed at the sale the client's, which may not be negative.
std::optional<double> OrderedPrice(const LineItem& sent, const ProductRecord& article, const Mesa& table,
                                   int employee) {
    if (!PriceTypedAtSale(article)) return table.ArticlePrice(employee, article.code);
    if (sent.base_price < -kEpsilon) return std::nullopt;
    return sent.base_price;
}

// An item's quantity raised by change may not pass its article's limit.
RequestFault CheckRaisedQuantity(const LineItem& item, double change) {
    if (change <= kEpsilon) return RequestFault::Ok;
    const std::optional<ProductRecord> article = ArticleRecord(item.product_code);
    if (!article) return RequestFault::InvalidProduct;
    return CheckQuantity(*article, item.qnt + change, QuantityLimits::Read());
}

// The pops the chain on every way out of a composition.
class ChainEntry {
  public:
    ChainEntry(std::vector<int>& chain, int menu) : chain_(chain) { chain_.push_back(menu); }
    ~ChainEntry() { chain_.pop_back(); }
    ChainEntry(const ChainEntry&) = delete;
    ChainEntry& operator=(const ChainEntry&) = delete;

  private:
    std::vector<int>& chain_;
};

}  // namespace

RequestFault InsertMenu(int menu, int employee, const Mesa& table, double quantity, std::vector<int>& chain,
                        const XmlNode* addons, std::unique_ptr<OrderLine>& line, bool with_fixed_parts) {
    MenuModel model;
    if (!model.Load(menu, true)) return RequestFault::ExecutionFailed;
    const std::optional<ProductRecord> article = ArticleRecord(menu);
    if (!article) return RequestFault::InvalidProduct;
    if (chain.empty() && article->product_type != kProductNormal && article->product_type != kProductSerial)
        return RequestFault::AddonWithoutParent;
    // The item's promotion keeps the menu level: a deeper composition cannot be stored.
    if (static_cast<int>(chain.size()) >= kMaxMenuLevel) return RequestFault::NotProcessed;
    const int depth = static_cast<int>(chain.size());
    // The menu counts as open while its parts are read: a menu listed at one of its own positions
    // is then a plain article.
    const ChainEntry entry(chain, menu);

    std::vector<std::unique_ptr<OrderLine>> choices(static_cast<size_t>(model.choice_group_count));
    std::vector<bool> fixed_given(static_cast<size_t>(model.group_count), false);
    const int most_parts = with_fixed_parts ? model.group_count : model.choice_group_count;
    if (addons && addons->Find("array")) {
        const XmlNode* data = ArrayData(*addons);
        if (!data) return RequestFault::NotProcessed;
        int parts = 0;
        const RequestFault read = ForEachStruct(*data, [&](const XmlNode& structure) {
            if (++parts > most_parts || parts > kMaxRequestMenuParts) return RequestFault::TooManyMenuParts;
            const std::optional<LineRequest> request = DecodeLine(structure);
            if (!request) return RequestFault::NotProcessed;
            const int code = request->item.product_code;
            if (!ArticleRecord(code)) return RequestFault::InvalidProduct;
            if (with_fixed_parts) {
                bool offered = false;
                for (int group = 0; group < model.choice_group_count && !offered; ++group)
                    offered = !choices[static_cast<size_t>(group)] && model.FindInGroup(group, code) >= 0;
                // A part of a fixed position, which the composition gives again with its own parts.
                for (int group = model.choice_group_count; group < model.group_count && !offered; ++group) {
                    if (fixed_given[static_cast<size_t>(group)] || model.ArticleAt(group, 0) != code)
                        continue;
                    fixed_given[static_cast<size_t>(group)] = true;
                    return RequestFault::Ok;
                }
            }
            std::unique_ptr<OrderLine> part;
            const bool nested =
                IsChoiceMenu(code) && std::find(chain.begin(), chain.end(), code) == chain.end();
            if (nested) {
                const RequestFault fault = InsertMenu(code, employee, table, quantity, chain, request->addons,
                                                      part, with_fixed_parts);
                if (fault != RequestFault::Ok) return fault;
            } else {
                part = std::make_unique<OrderLine>();
                const double price = table.ArticlePrice(employee, code);
                part->Init(code, quantity, price, employee, price, 0);
                part->main.promotion = depth + (IsChoiceMenu(code) ? 2 : 1);
            }
            if (request->extras && !DecodeExtras(*request->extras, part->extras))
                return RequestFault::NotProcessed;
            // The part takes the first position still free that offers its article.
            for (int group = 0; group < model.choice_group_count; ++group) {
                if (choices[static_cast<size_t>(group)] || model.FindInGroup(group, code) < 0) continue;
                choices[static_cast<size_t>(group)] = std::move(part);
                return RequestFault::Ok;
            }
            return RequestFault::ExecutionFailed;
        });
        if (read != RequestFault::Ok) return read;
    }
    const std::optional<LocalRecord> local = table.Local();
    const MenuComposition composition{table,
                                      employee,
                                      menu,
                                      depth + 1,
                                      0,
                                      model,
                                      MenuPriceFactor(local ? &*local : nullptr, table, menu),
                                      quantity,
                                      false,
                                      choices,
                                      chain};
    line = ComposeMenuAtTablePrice(composition);
    return line ? RequestFault::Ok : RequestFault::ExecutionFailed;
}

RequestFault InsertProduct(int article, Mesa& table, int employee, double quantity, OrderLineList& lines,
                           ListBox& rows, const XmlNode* addons, const XmlNode* extras) {
    const std::optional<ProductRecord> record = ArticleRecord(article);
    if (!record) return RequestFault::InvalidProduct;
    const QuantityLimits limits = QuantityLimits::Read();
    if (const RequestFault fault = CheckQuantity(*record, quantity, limits); fault != RequestFault::Ok)
        return fault;

    if (IsChoiceMenu(article)) {
        std::vector<int> chain;
        std::unique_ptr<OrderLine> menu;
        RequestFault fault = InsertMenu(article, employee, table, quantity, chain, addons, menu);
        if (fault == RequestFault::Ok) fault = CheckLineQuantities(*menu);
        if (fault != RequestFault::Ok) return fault;
        if (extras && !DecodeExtras(*extras, menu->extras)) return RequestFault::NotProcessed;
        OrderLine* added = lines.Append(std::move(menu));
        if (!added) return RequestFault::ExecutionFailed;
        lines.Recalculate();
        ShowAndSelect(lines, rows, *added, 0);
        return RequestFault::Ok;
    }

    OrderLine* line =
        lines.AddArticle(article, quantity, table.ArticlePrice(employee, article), employee, &rows, true);
    if (!line) return RequestFault::ExecutionFailed;
    if (extras && !DecodeExtras(*extras, line->extras)) return RequestFault::ExecutionFailed;
    // A line that took the quantity of an equal one may not pass the limit either.
    if (record->product_type == kProductAddOn || !addons) return CheckLineQuantities(*line);

    const XmlNode* data = ArrayData(*addons);
    if (!data) return RequestFault::NotProcessed;
    const RequestFault read = ForEachStruct(*data, [&](const XmlNode& structure) {
        const std::optional<LineRequest> request = DecodeLine(structure);
        if (!request) return RequestFault::NotProcessed;
        if (request->addons) return RequestFault::AddonWithAddons;
        const int code = request->item.product_code;
        const std::optional<ProductRecord> addon = ArticleRecord(code);
        if (!addon) return RequestFault::InvalidProduct;
        if (const RequestFault fault = CheckQuantity(*addon, request->item.qnt, limits);
            fault != RequestFault::Ok)
            return fault;
        if (addon->product_type != kProductAddOn) return RequestFault::AddonsMustBeAddons;
        OrderLine* receiving = lines.AddArticle(code, request->item.qnt, table.ArticlePrice(employee, code),
                                                employee, &rows, true);
        if (!receiving) return RequestFault::ExecutionFailed;
        if (request->extras && !DecodeExtras(*request->extras, receiving->extras))
            return RequestFault::ExecutionFailed;
        return RequestFault::Ok;
    });
    if (read != RequestFault::Ok) return read;
    if (HoldsLine(lines, line)) {
        if (const RequestFault fault = CheckLineQuantities(*line); fault != RequestFault::Ok) return fault;
        ShowAndSelect(lines, rows, *line, 0);
    }
    return RequestFault::Ok;
}

RequestFault ChangeSelectedQuantity(double change, OrderLineList& lines, ListBox& rows) {
    if (std::fabs(change) <= kEpsilon) return RequestFault::QuantityZero;
    OrderLine* line = lines.SelectedLine(rows);
    if (!line) return RequestFault::NoLineSelected;
    const bool menu = IsChoiceMenu(line->main.product_code);
    if (menu && change > kEpsilon) return RequestFault::MenuQuantityFixed;
    const int position = rows.SelectedCode() % kLineCodeStep / kPositionCodeStep;

    if (!menu && position > 0) {
        LineItem* component = lines.SelectedItem(rows);
        if (!component || component == &line->main) return RequestFault::NoLineSelected;
        if (component->qnt + change < kEpsilon) {
            // Taking the last unit off removes the component.
            component->qnt = 1;
            (void)lines.RemoveSelectedQuantity(rows, 1, true);
            return RequestFault::Ok;
        }
        if (const RequestFault fault = CheckRaisedQuantity(*component, change); fault != RequestFault::Ok)
            return fault;
        component->qnt += change;
        lines.Recalculate();
        ShowAndSelect(lines, rows, *line, position);
        return RequestFault::Ok;
    }
    if (change > kEpsilon) {
        if (const RequestFault fault = CheckRaisedQuantity(line->main, change); fault != RequestFault::Ok)
            return fault;
        line->main.qnt += change;
        lines.Recalculate();
        ShowAndSelect(lines, rows, *line, 0);
        return RequestFault::Ok;
    }
    (void)lines.RemoveSelectedQuantity(rows, -change, false);
    return RequestFault::Ok;
}

RequestFault CheckLineQuantities(const OrderLine& line) {
    const QuantityLimits limits = QuantityLimits::Read();
    RequestFault fault = RequestFault::Ok;
    line.ForEachItem([&](const LineItem& item) {
        if (fault != RequestFault::Ok) return;
        const std::optional<ProductRecord> article = ArticleRecord(item.product_code);
        fault = article ? CheckQuantity(*article, item.qnt, limits) : RequestFault::InvalidProduct;
    });
    return fault;
}

namespace {

RequestFault RebuildOrderedLine(const LineRequest& request, const OrderLine& sent, const Mesa& table,
                                int employee, std::unique_ptr<OrderLine>& line) {
    const int code = sent.main.product_code;
    const std::optional<ProductRecord> article = ArticleRecord(code);
    if (!article) return RequestFault::InvalidProduct;
    if (const RequestFault fault = CheckQuantity(*article, sent.main.qnt, QuantityLimits::Read());
        fault != RequestFault::Ok)
        return fault;

    if (IsChoiceMenu(code)) {
        // The menu is composed again from the parts sent, as InsertRequest composed it; the parts of
        // its fixed positions come again from the composition.
        std::vector<int> chain;
        if (const RequestFault fault =
                InsertMenu(code, employee, table, sent.main.qnt, chain, request.addons, line, true);
            fault != RequestFault::Ok)
            return fault;
    } else {
        line = std::make_unique<OrderLine>();
        const std::optional<double> price = OrderedPrice(sent.main, *article, table, employee);
        if (!price) return RequestFault::NotProcessed;
        line->Init(code, sent.main.qnt, *price, employee);
        if (TextTypedAtSale(*article))
            std::memcpy(line->main.description, sent.main.description, sizeof line->main.description);
        for (const LineItem& component : sent.components) {
            const std::optional<ProductRecord> part = ArticleRecord(component.product_code);
            if (!part) return RequestFault::InvalidProduct;
            // As the editing methods refuse it: a minimum consumption or a service charge takes no
            // components and is none.
            if (TakesNoComponents(*article) || TakesNoComponents(*part)) return RequestFault::ExecutionFailed;
            const std::optional<double> part_price = OrderedPrice(component, *part, table, employee);
            if (!part_price) return RequestFault::NotProcessed;
            // Each component as the client has it: an automatic substitution was made when it was added.
            LineItem* added =
                line->AddComponent(component.product_code, component.qnt, *part_price, employee, true);
            if (!added) return RequestFault::ExecutionFailed;
            if (TextTypedAtSale(*part))
                std::memcpy(added->description, component.description, sizeof added->description);
        }
    }
    line->extras = sent.extras;
    return CheckLineQuantities(*line);
}

}  // namespace

RequestFault RebuildOrderedLines(const XmlNode* value, OrderLineList& lines, const Mesa& table,
                                 int employee) {
    const std::optional<std::vector<LineRequest>> requests = DecodeProducts(value);
    if (!requests || static_cast<int>(requests->size()) != lines.Count()) return RequestFault::NotProcessed;
    for (int i = 0; i < lines.Count(); ++i) {
        std::unique_ptr<OrderLine> line;
        const RequestFault fault =
            RebuildOrderedLine((*requests)[static_cast<size_t>(i)], lines.At(i), table, employee, line);
        if (fault != RequestFault::Ok) return fault;
        lines.At(i) = std::move(*line);
    }
    lines.Recalculate();
    return RequestFault::Ok;
}
