/*
 * Turns the flat payment method table into nested XML. The offered records are collected, sorted
 * by code and indexed, then a recursive pass scans the whole list once per node to pick its
 * children. The collected entries point into the table's own record bytes, so the table must stay
 * unchanged until the tree is built.
 */
#include "data/site/payment_methods.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "data/catalogue/payment_records.h"
#include "data/tables/table.h"

namespace {

struct Offered {
    int code;
    int parent;
    const uint8_t* bytes;
};

void AddMethods(const Table& table, const std::vector<Offered>& methods, const std::map<int, size_t>& index,
                int parent, XmlNode& into, int depth) {
    for (const Offered& method : methods) {
        // A method 5 with parent 5, or with parent 9 when 9 was not collected, counts as top.
        // Deeper passes skip top methods, so a method that is its own parent cannot nest inside
        // itself.
        const bool top = method.parent == method.code || !index.contains(method.parent);
        if (parent == 0 ? !top : (top || method.parent != parent)) continue;
        XmlNode* node = into.AddElement("method");
        for (int i = 0; i < table.FieldCount(); ++i)
            node->AddText(table.Definition().FieldShortName(i), table.GetText(method.bytes, i).CStr());
        XmlNode* children = node->AddElement("childs");
        // Root children are at depth 0, so with a maximum of 8 the nodes at depth 7 get an empty
        // "childs".
        if (depth + 1 < kMaxPaymentMethodDepth)
            AddMethods(table, methods, index, method.code, *children, depth + 1);
    }
}

}  // namespace

void BuildPaymentMethodTree(XmlNode& root) {
    const Table* table = Table::Lookup(PaymentMethodRecord::kTableName);
    if (!table || table->RecordSize() != static_cast<int>(sizeof(PaymentMethodRecord))) return;
    std::vector<Offered> methods;
    for (const RecordRef& ref : table->Records()) {
        PaymentMethodRecord record;
        std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
        if (record.forpay && !record.deleted && record.code != 0)
            methods.push_back({record.code, record.parent, ref.Bytes()});
    }
    std::sort(methods.begin(), methods.end(),
              [](const Offered& a, const Offered& b) { return a.code < b.code; });
    std::map<int, size_t> index;
    for (size_t i = 0; i < methods.size(); ++i) index[methods[i].code] = i;
    // Code 0 is never offered, so it stands for the root.
    AddMethods(*table, methods, index, 0, root, 0);
}
