#include "api/requests/request_editing.h"

#include <algorithm>
#include <cmath>

#include "api/requests/line_coding.h"
#include "foundation/trees/xml_node.h"
#include "sales/menus/menu_model.h"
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
        if (!child->IsElement() || !child->Name().EqualsNoCase("value")) continue;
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
                        const XmlNode* addons, std::unique_ptr<OrderLine>& line) {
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
    if (addons && addons->Find("array")) {
        const XmlNode* data = ArrayData(*addons);
        if (!data) return RequestFault::NotProcessed;
        int parts = 0;
        const RequestFault read = ForEachStruct(*data, [&](const XmlNode& structure) {
            if (++parts > model.choice_group_count || parts > kMaxRequestMenuParts)
                return RequestFault::TooManyMenuParts;
            const std::optional<LineRequest> request = DecodeLine(structure);
            if (!request) return RequestFault::NotProcessed;
            const int code = request->item.product_code;
            if (!ArticleRecord(code)) return RequestFault::InvalidProduct;
            std::unique_ptr<OrderLine> part;
            const bool nested =
                IsChoiceMenu(code) && std::find(chain.begin(), chain.end(), code) == chain.end();
            if (nested) {
                const RequestFault fault =
                    InsertMenu(code, employee, table, quantity, chain, request->addons, part);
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
    if (quantity < kEpsilon) return RequestFault::QuantityNotPositive;

    if (IsChoiceMenu(article)) {
        std::vector<int> chain;
        std::unique_ptr<OrderLine> menu;
        const RequestFault fault = InsertMenu(article, employee, table, quantity, chain, addons, menu);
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
    if (record->product_type == kProductAddOn || !addons) return RequestFault::Ok;

    const XmlNode* data = ArrayData(*addons);
    if (!data) return RequestFault::NotProcessed;
    const RequestFault read = ForEachStruct(*data, [&](const XmlNode& structure) {
        const std::optional<LineRequest> request = DecodeLine(structure);
        if (!request) return RequestFault::NotProcessed;
        if (request->addons) return RequestFault::AddonWithAddons;
        const int code = request->item.product_code;
        const std::optional<ProductRecord> addon = ArticleRecord(code);
        if (!addon) return RequestFault::InvalidProduct;
        if (request->item.qnt < kEpsilon) return RequestFault::QuantityNotPositive;
        if (addon->product_type != kProductAddOn) return RequestFault::AddonsMustBeAddons;
        OrderLine* receiving = lines.AddArticle(code, request->item.qnt, table.ArticlePrice(employee, code),
                                                employee, &rows, true);
        if (!receiving) return RequestFault::ExecutionFailed;
        if (request->extras && !DecodeExtras(*request->extras, receiving->extras))
            return RequestFault::ExecutionFailed;
        return RequestFault::Ok;
    });
    if (read != RequestFault::Ok) return read;
    if (HoldsLine(lines, line)) ShowAndSelect(lines, rows, *line, 0);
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
        component->qnt += change;
        lines.Recalculate();
        ShowAndSelect(lines, rows, *line, position);
        return RequestFault::Ok;
    }
    if (change > kEpsilon) {
        line->main.qnt += change;
        lines.Recalculate();
        ShowAndSelect(lines, rows, *line, 0);
        return RequestFault::Ok;
    }
    (void)lines.RemoveSelectedQuantity(rows, -change, false);
    return RequestFault::Ok;
}
