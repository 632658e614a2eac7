/*
 * Turns each line's components into lines of their own placed right after it, and folds them back.
 * A line with two components becomes three entries; folding relies on that order, since a
 * component joins the nearest main line before it.
 */
#include <memory>
#include <utility>

#include "sales/lines/order_line_list.h"

void OrderLineList::Flatten() {
    std::vector<std::unique_ptr<OrderLine>> flat;
    flat.reserve(lines_.size());
    for (auto& line : lines_) {
        std::vector<LineItem> components = std::move(line->components);
        line->components.clear();
        // State and subnumbers are read before the line is moved into the new list, which leaves
        // this pointer null; each component line gets a copy of both.
        const LineState state = line->state;
        const std::vector<uint32_t> subnumbers = line->subnumbers;
        flat.push_back(std::move(line));
        for (const LineItem& component : components) {
            auto part = std::make_unique<OrderLine>(component);
            part->is_component = 1;
            part->state = state;
            part->subnumbers = subnumbers;
            flat.push_back(std::move(part));
        }
    }
    lines_ = std::move(flat);
    flattened = 1;
}

void OrderLineList::Unflatten() {
    std::vector<std::unique_ptr<OrderLine>> folded;
    folded.reserve(lines_.size());
    for (auto& line : lines_) {
        if (!line->is_component) {
            folded.push_back(std::move(line));
            continue;
        }
        // A component before any main line has no parent and is dropped; so is one past the
        // components a line can hold.
        if (!folded.empty()) (void)folded.back()->AddComponent(line->main);
    }
    lines_ = std::move(folded);
    flattened = 0;
}
