#include "sales/printing/radio_table_state.h"

#include <cmath>
#include <map>

#include "data/catalogue/product_records.h"
#include "data/tables/table.h"
#include "sales/tables/mesa.h"

namespace {

constexpr double kNoConversion = 1e-6;

struct CodeSum {
    double quantity = 0;
    double divisor = 1;  // the radio conversion of the first item seen with the code
};

XmlNode* AddMember(XmlNode& structure, const char* name) {
    XmlNode* member = structure.AddElement("member");
    (void)member->AddText("name", name);
    return member->AddElement("value");
}

}  // namespace

void RadioTableStateResponse(const Mesa& table, XmlNode& response) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    std::map<int, CodeSum> codes;
    table.lines.ForEachItem([&](const LineItem& item) {
        const std::optional<ProductRecord> article =
            products ? products->GetByCode<ProductRecord>(item.product_code) : std::nullopt;
        if (!article || article->order_code <= 0) return;
        const auto [entry, first] = codes.try_emplace(article->order_code);
        if (first && std::fabs(article->radio_conversion) > kNoConversion)
            entry->second.divisor = article->radio_conversion;
        entry->second.quantity += item.qnt;
    });

    XmlNode* state =
        response.AddElement("params")->AddElement("param")->AddElement("value")->AddElement("struct");
    (void)AddMember(*state, "code")->AddInt("int", table.state.table_number);
    (void)AddMember(*state, "people_count")->AddInt("int", table.header.persons);
    XmlNode* map = AddMember(*state, "map")->AddElement("array")->AddElement("data");
    for (const auto& [code, sum] : codes) {
        XmlNode* pair = map->AddElement("value")->AddElement("struct");
        (void)AddMember(*pair, "code")->AddDouble("int", code);
        (void)AddMember(*pair, "quantity")->AddDouble("double", sum.quantity / sum.divisor);
    }
}
