// A table's lines as the customer screen lists them.
#include <cstring>
#include <vector>

#include "devices/displays/display_list.h"
#include "sales/lines/order_line.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/mesa.h"

namespace {

DisplayListItem DisplayItem(const LineItem& item) {
    DisplayListItem shown;
    shown.product_code = item.product_code;
    shown.quantity = item.qnt;
    shown.description =
        String(std::string_view(item.description, strnlen(item.description, sizeof item.description)));
    shown.price = item.base_price;
    return shown;
}

}  // namespace

void OrderLine::AddToDisplayList() const {
    std::vector<DisplayListItem> parts;
    parts.reserve(components.size());
    for (const LineItem& component : components) parts.push_back(DisplayItem(component));
    AddCustomerScreenLine(DisplayItem(main), NetValue(), parts);
}

void Mesa::CopyLinesToDisplay() const {
    for (int i = 0; i < lines.Count(); ++i) lines.At(i).AddToDisplayList();
}
