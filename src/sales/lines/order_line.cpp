/*
 * Keeps what belongs to one order line besides its main item: components, subnumbers and extras,
 * each up to a fixed limit, and writes the last two to their tables. Extras are found by code and
 * index and hold their values as text, numbers included. The totals and setters go through
 * ForEachItem, so they share one notion of which items a line has. The line's sequence number must
 * be set before anything is written, as it becomes part of the stored records.
 */
#include "sales/lines/order_line.h"

#include <algorithm>
#include <cstdlib>

#include "data/tables/table.h"
#include "foundation/text/string.h"

bool OrderLine::AddComponent(const LineItem& item) {
    if (static_cast<int>(components.size()) >= kMaxComponents) return false;
    components.push_back(item);
    return true;
}

void OrderLine::AddSubnumber(uint32_t value) {
    // A number past the limit is dropped without notice. Duplicates are not checked here; the
    // caller has to look first.
    if (static_cast<int>(subnumbers.size()) >= kMaxSubnumbers) return;
    subnumbers.push_back(value);
}

// Does not replace an extra with the same code and index: a second one is added behind it, and
// FindExtra and RemoveExtra act on the first. To change a value, remove the old one before adding.
// Process and line number are filled in by WriteExtras.
bool OrderLine::AddExtra(int code, int index, std::string_view text, bool print) {
    if (static_cast<int>(extras.size()) >= kMaxExtras) return false;
    DocDetailExtraRecord record;
    record.docdetailextra_code = code;
    record.index = index;
    record.print = print ? 1 : 0;
    const size_t length = std::min(text.size(), sizeof record.value - 4);  // 64 characters
    std::memcpy(record.value, text.data(), length);
    extras.push_back(record);
    return true;
}

bool OrderLine::AddExtraNumber(int code, int index, double value, bool print) {
    // Four decimals are kept, so 1.23456 is stored as "1.2346" and reads back as 1.2346.
    return AddExtra(code, index, String::Format("%.4lf", value).View(), print);
}

bool OrderLine::AddExtraInt(int code, int index, int value, bool print) {
    return AddExtra(code, index, String::Format("%d", value).View(), print);
}

std::optional<DocDetailExtraRecord> OrderLine::FindExtra(int code, int index) const {
    for (const DocDetailExtraRecord& record : extras)
        if (record.docdetailextra_code == code && record.index == index) return record;
    return std::nullopt;
}

double OrderLine::ExtraNumber(int code, int index) const {
    const auto record = FindExtra(code, index);
    if (!record) return 0;
    // One byte longer than the field and zeroed, so atof finds an end even when the field is full.
    // A missing extra and a text that is no number both give 0; use FindExtra to tell them apart.
    char text[sizeof record->value + 1] = {};
    std::memcpy(text, record->value, sizeof record->value);
    return std::atof(text);
}

bool OrderLine::RemoveExtra(int code, int index) {
    const auto found = std::find_if(extras.begin(), extras.end(), [&](const DocDetailExtraRecord& record) {
        return record.docdetailextra_code == code && record.index == index;
    });
    if (found == extras.end()) return false;
    extras.erase(found);
    return true;
}

void OrderLine::WriteSubnumbers(int process) const {
    Table* table = Table::Lookup(SubDocDetailRecord::kTableName);
    if (!table) return;
    for (uint32_t subnumber : subnumbers) {
        SubDocDetailRecord record;
        record.process = process;
        record.line = main.seq_number;
        record.subnumber = static_cast<int32_t>(subnumber);
        (void)table->Put(&record, true);
    }
}

void OrderLine::WriteExtras(int process) const {
    Table* table = Table::Lookup(DocDetailExtraRecord::kTableName);
    if (!table) return;
    // Iterates over copies, so the extras held by the line keep their own key fields.
    for (DocDetailExtraRecord record : extras) {
        record.process = process;
        record.seq_number = main.seq_number;
        (void)table->Put(&record, true);
    }
}

void OrderLine::Empty() {
    components.clear();
    extras.clear();
    subnumbers.clear();
    main = LineItem();
    state = LineState::New;
    expanded = false;
}

void OrderLine::SetEmployee(int code) {
    ForEachItem([code](LineItem& item) { item.employee_code = code; });
}

void OrderLine::SetOperationType(int kind) {
    ForEachItem([kind](LineItem& item) { item.operation_type = kind; });
}

double OrderLine::NetValue() const {
    double sum = 0;
    ForEachItem([&](const LineItem& item) { sum += item.NetValue(); });
    return sum;
}

// Contains the offers already; adding OfferAmount to it would count them twice.
double OrderLine::DiscountAmount() const {
    double sum = 0;
    ForEachItem([&](const LineItem& item) { sum += item.DiscountAmount(); });
    return sum;
}

double OrderLine::OfferAmount() const {
    double sum = 0;
    ForEachItem([&](const LineItem& item) { sum += item.OfferAmount(); });
    return sum;
}

double OrderLine::ValueBeforeTax() const {
    double sum = 0;
    ForEachItem([&](const LineItem& item) { sum += item.ValueBeforeTax(); });
    return sum;
}

// Unlike NetValue it rounds nothing, neither per item nor in the sum: 2 pieces at 5.00 with
// discount 0.50 and offer 0.25 add 2 * 4.25 = 8.50.
double OrderLine::UnroundedNet() const {
    double sum = 0;
    ForEachItem(
        [&](const LineItem& item) { sum += item.qnt * (item.base_price - item.discount - item.offer); });
    return sum;
}

double OrderLine::ArticleQuantity(int article) const {
    double sum = 0;
    ForEachItem([&](const LineItem& item) {
        if (item.product_code == article) sum += item.qnt;
    });
    return sum;
}
