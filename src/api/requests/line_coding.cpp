#include "api/requests/line_coding.h"

#include <cmath>
#include <cstring>

#include "foundation/codepage/code_pages.h"
#include "foundation/format/money.h"
#include "net/http/xml_rpc_server.h"
#include "sales/lines/line_articles.h"
#include "sales/menus/menu_model.h"
#include "sales/pricing/recalculation.h"

namespace {

constexpr size_t kDescriptionLength = 13;
constexpr size_t kTimeLength = 5;
constexpr size_t kExtraValueLength = 64;

// The type numbers hand-helds know for article product types 0 to 4.
int ClientProductType(int product) {
    static constexpr int kTypes[] = {1, 3, 4, 7, 8};
    const std::optional<ProductRecord> article = LineArticle(product);
    if (!article || article->product_type < 0 || article->product_type > 4) return 0;
    return kTypes[article->product_type];
}

bool IsAddonArticle(int product) {
    const std::optional<ProductRecord> article = LineArticle(product);
    return article && article->product_type == kProductAddOn;
}

std::string_view FieldText(const char* field, size_t size, size_t limit) {
    return std::string_view(field, strnlen(field, std::min(size, limit)));
}

// Copies text into a NUL-terminated field, cut to limit characters.
template <size_t N>
void PutField(char (&field)[N], const String& text, size_t limit) {
    const size_t length = std::min({static_cast<size_t>(text.Length()), limit, N - 1});
    std::memset(field, 0, N);
    std::memcpy(field, text.CStr(), length);
}

const String& NameName() {
    static const String name("name");
    return name;
}

void AddDoubleMember(std::string_view name, double x, XmlNode& structure) {
    static const String kDouble("double");
    AddMember(name, structure).AddDouble(kDouble, x);
}

// The members of a struct, each checked for a name and a value.
template <class Function>
bool ForEachMember(const XmlNode& structure, Function&& read) {
    for (const auto& child : structure.Children()) {
        if (!child->IsElement() || !child->Name().EqualsNoCase(MemberName())) return false;
        const XmlNode* name = child->Find("name");
        const XmlNode* value = child->Find("value");
        if (!name || !value) return false;
        const String key = name->Text("");
        if (key.Length() == 0) return false;
        if (!read(key.View(), *value)) return false;
    }
    return true;
}

bool ReadInt(const XmlNode& value, int32_t& out) {
    const std::optional<int> n = XmlRpcGetInt(&value);
    if (!n) return false;
    out = *n;
    return true;
}

bool ReadDouble(const XmlNode& value, double& out) {
    const std::optional<double> x = XmlRpcGetDouble(&value);
    if (!x || !std::isfinite(*x)) return false;
    out = *x;
    return true;
}

template <size_t N>
bool ReadText(const XmlNode& value, char (&field)[N], size_t limit) {
    const std::optional<String> text = XmlRpcGetString(&value, true);
    if (!text) return false;
    PutField(field, *text, limit);
    return true;
}

// The "value" children of an array value's "data"; null when the array or its data is missing.
const XmlNode* ArrayData(const XmlNode& value) {
    const XmlNode* array = value.Find("array");
    return array ? array->Find("data") : nullptr;
}

// Calls read(struct) for every "value" of data; false when one holds no struct or read refuses.
template <class Function>
bool ForEachStruct(const XmlNode& data, Function&& read) {
    for (const auto& child : data.Children()) {
        if (!child->Name().EqualsNoCase(ValueName())) continue;
        const XmlNode* structure = child->Find("struct");
        if (!structure || !read(*structure)) return false;
    }
    return true;
}

}  // namespace

const String& MemberName() {
    static const String name("member");
    return name;
}

const String& ValueName() {
    static const String name("value");
    return name;
}

XmlNode& AddMember(std::string_view name, XmlNode& structure) {
    XmlNode* member = structure.AddElement(MemberName());
    member->AddText(NameName(), String(name).CStr());
    return *member->AddElement(ValueName());
}

void AddInt(XmlNode& value, int n) {
    static const String kI4("i4");
    value.AddInt(kI4, n);
}

void AddIntMember(std::string_view name, int n, XmlNode& structure) { AddInt(AddMember(name, structure), n); }

void AddUtf8String(std::string_view text, XmlNode& value) {
    static const String kString("string");
    value.AddText(kString, ConvertCodePage(text, kProgramCodePage, kUtf8CodePage).CStr());
}

void EncodeLine(XmlNode& structure, const LineItem& item, std::span<const LineItem> components,
                std::span<const DocDetailExtraRecord> extras) {
    AddIntMember("product_code", item.product_code, structure);
    AddDoubleMember("qnt", item.qnt, structure);
    AddDoubleMember("total_price", item.NetValue(), structure);
    AddUtf8String(FieldText(item.description, sizeof item.description, kDescriptionLength),
                  AddMember("description", structure));
    AddDoubleMember("pre_campaign_price", item.pre_campaign_price, structure);
    AddIntMember("product_type", ClientProductType(item.product_code), structure);
    if (!components.empty()) EncodeAddons(AddMember("addons", structure), components, item.promotion, 0);
    if (!extras.empty()) {
        XmlNode* data = AddMember("extras", structure).AddElement("array")->AddElement("data");
        for (const DocDetailExtraRecord& extra : extras) {
            XmlNode& entry = *data->AddElement(ValueName())->AddElement("struct");
            AddIntMember("docdetailextra_code", extra.docdetailextra_code, entry);
            AddIntMember("index", extra.index, entry);
            AddUtf8String(FieldText(extra.value, sizeof extra.value, kExtraValueLength),
                          AddMember("value", entry));
            AddIntMember("print", extra.print, entry);
        }
    }
}

size_t EncodeAddons(XmlNode& addons, std::span<const LineItem> components, int level, size_t first) {
    XmlNode* array = addons.AddElement("array");
    XmlNode* data = array->AddElement("data");
    size_t i = first;
    while (i < components.size()) {
        const LineItem& component = components[i];
        if (component.promotion < level && !IsAddonArticle(component.product_code)) break;
        XmlNode& structure = *data->AddElement(ValueName())->AddElement("struct");
        EncodeLine(structure, component);
        ++i;
        // A part deeper than this level is a menu of its own: the parts that follow it at its
        // level are its parts.
        if (component.promotion > level && i < components.size()) {
            XmlNode& nested = AddMember("addons", structure);
            i = EncodeAddons(nested, components, component.promotion, i);
            if (nested.ChildCount() == 0) structure.RemoveChildAt(structure.ChildCount() - 1);
        }
    }
    if (data->ChildCount() == 0) (void)addons.RemoveChild(array);
    return i;
}

void EncodeLines(XmlNode& value, const OrderLineList& lines) {
    XmlNode* data = value.AddElement("array")->AddElement("data");
    lines.ForEachLine([&](const OrderLine& line) {
        EncodeLine(*data->AddElement(ValueName())->AddElement("struct"), line.main, line.components,
                   line.extras);
    });
}

std::optional<LineRequest> DecodeLine(const XmlNode& structure) {
    LineRequest request;
    LineItem& item = request.item;
    double total_price = 0;
    const bool read = ForEachMember(structure, [&](std::string_view name, const XmlNode& value) {
        if (name == "process") return ReadInt(value, item.process);
        if (name == "seq_number") return ReadInt(value, item.seq_number);
        if (name == "operation_type") return ReadInt(value, item.operation_type);
        if (name == "abs_number") return ReadInt(value, item.abs_number);
        if (name == "product_code") return ReadInt(value, item.product_code);
        if (name == "order_code") return ReadInt(value, item.request_code);
        if (name == "description") return ReadText(value, item.description, kDescriptionLength);
        if (name == "qnt") return ReadDouble(value, item.qnt);
        if (name == "total_price") return ReadDouble(value, total_price);
        if (name == "discount") return ReadDouble(value, item.discount);
        if (name == "offer") return ReadDouble(value, item.offer);
        if (name == "tax") return ReadDouble(value, item.tax);
        if (name == "operation_time") return ReadText(value, item.operation_time, kTimeLength);
        if (name == "employee_code") return ReadInt(value, item.employee_code);
        if (name == "relation_time") return ReadText(value, item.relation_time, kTimeLength);
        if (name == "relation_seq_number") return ReadInt(value, item.relation_seq_number);
        if (name == "source") return ReadInt(value, item.source);
        if (name == "promotion") return ReadInt(value, item.promotion);
        if (name == "warehouse_code") return ReadInt(value, item.warehouse_code);
        if (name == "pre_campaign_price") return ReadDouble(value, item.pre_campaign_price);
        if (name == "addons") request.addons = &value;
        if (name == "extras") request.extras = &value;
        return true;
    });
    if (!read) return std::nullopt;
    // The client sends the item's total; the line keeps the unit price.
    item.base_price = item.qnt > 1e-6 ? RoundMoney(total_price / item.qnt) : total_price;
    return request;
}

bool DecodeExtras(const XmlNode& value, std::vector<DocDetailExtraRecord>& extras) {
    const XmlNode* data = ArrayData(value);
    if (!data) return false;
    return ForEachStruct(*data, [&](const XmlNode& structure) {
        DocDetailExtraRecord extra{};
        const bool read = ForEachMember(structure, [&](std::string_view name, const XmlNode& member) {
            if (name == "docdetailextra_code") return ReadInt(member, extra.docdetailextra_code);
            if (name == "index") return ReadInt(member, extra.index);
            if (name == "print") return ReadInt(member, extra.print);
            if (name == "value") return ReadText(member, extra.value, kExtraValueLength);
            return true;
        });
        if (!read || extras.size() >= static_cast<size_t>(OrderLine::kMaxExtras)) return false;
        extras.push_back(extra);
        return true;
    });
}

bool DecodeLineTree(const XmlNode& structure, LineItem& item, std::vector<LineItem>& components,
                    std::vector<DocDetailExtraRecord>& extras, int level) {
    std::optional<LineRequest> request = DecodeLine(structure);
    if (!request) return false;
    item = request->item;
    if (IsChoiceMenu(item.product_code)) {
        if (++level > kMaxMenuLevel) return false;
    } else if (request->addons && IsAddonArticle(item.product_code)) {
        return false;
    }
    item.promotion = level;
    // An add-ons value left without an array carries none.
    if (request->addons && request->addons->Find("array")) {
        const XmlNode* data = ArrayData(*request->addons);
        if (!data) return false;
        const bool read = ForEachStruct(*data, [&](const XmlNode& part) {
            if (components.size() >= static_cast<size_t>(OrderLine::kMaxComponents)) return false;
            const size_t at = components.size();
            components.emplace_back();
            LineItem component;
            if (!DecodeLineTree(part, component, components, extras, level)) return false;
            components[at] = component;
            return components.size() <= static_cast<size_t>(OrderLine::kMaxComponents);
        });
        if (!read) return false;
    }
    return !request->extras || DecodeExtras(*request->extras, extras);
}

std::optional<OrderLineList> DecodeLines(const XmlNode* value) {
    OrderLineList lines;
    if (!value) return lines;
    const XmlNode* data = ArrayData(*value);
    if (!data) return std::nullopt;
    const bool read = ForEachStruct(*data, [&](const XmlNode& structure) {
        auto line = std::make_unique<OrderLine>();
        if (!DecodeLineTree(structure, line->main, line->components, line->extras, 0)) return false;
        return lines.Append(std::move(line)) != nullptr;
    });
    if (!read) return std::nullopt;
    return lines;
}

std::optional<std::vector<LineRequest>> DecodeProducts(const XmlNode* value) {
    std::vector<LineRequest> requests;
    if (!value) return requests;
    const XmlNode* data = ArrayData(*value);
    if (!data) return std::nullopt;
    const bool read = ForEachStruct(*data, [&](const XmlNode& structure) {
        std::optional<LineRequest> request = DecodeLine(structure);
        if (!request) return false;
        requests.push_back(*request);
        return true;
    });
    if (!read) return std::nullopt;
    return requests;
}
