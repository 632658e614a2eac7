#include "devices/displays/display_list.h"

namespace {

std::vector<DisplayListItem>& Items() {
    static std::vector<DisplayListItem> items;
    return items;
}

}  // namespace

void AddCustomerScreenLine(const DisplayListItem& main, double line_value,
                           std::span<const DisplayListItem> components) {
    std::vector<DisplayListItem>& items = Items();
    items.push_back(main);
    items.back().price = line_value;
    for (const DisplayListItem& component : components) {
        items.push_back(component);
        items.back().price = DisplayListItem::kNoPrice;
    }
}

std::span<const DisplayListItem> DisplayListItems() { return Items(); }

void ClearDisplayList() { Items().clear(); }
