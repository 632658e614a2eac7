// The row form of order lines, in which the order-monitor files carry them: one "row" element per
// line with a "main" element and one "addon" element per component, each item a list of named
// values.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "foundation/trees/xml_node.h"
#include "sales/lines/order_line_list.h"

namespace {

enum class FieldKind : uint8_t { Int, Double, Text };

// One value of an item: its name in the row form and where it lives in the LineItem. Fields are
// copied with memcpy, since the item is packed and its doubles may be misaligned.
struct RowField {
    const char* name;
    size_t offset;
    FieldKind kind;
    // Must stay below the size of the char array in LineItem, so that a zero byte is left after
    // the longest text: 13 of 16 for the description, 5 of 6 for the times. Writing does not use
    // it.
    size_t text_length = 0;  // the longest text read back
};

// The offset comes from the field itself, so moving a field inside LineItem needs no change here,
// but changing its type needs another macro: the kind alone decides how many bytes are copied.
#define ROW_INT(name, field) \
    RowField { name, offsetof(LineItem, field), FieldKind::Int }
#define ROW_DOUBLE(name, field) \
    RowField { name, offsetof(LineItem, field), FieldKind::Double }
#define ROW_TEXT(name, field, length) \
    RowField { name, offsetof(LineItem, field), FieldKind::Text, length }

// In the order of the form; the tax code of the rate follows "tax".
constexpr RowField kRowFields[] = {
    ROW_INT("process", process),
    ROW_INT("seq_number", seq_number),
    ROW_INT("operation_type", operation_type),
    ROW_INT("abs_number", abs_number),
    ROW_INT("product_code", product_code),
    ROW_INT("order_code", request_code),
    ROW_TEXT("description", description, 13),
    ROW_DOUBLE("qnt", qnt),
    ROW_DOUBLE("base_price", base_price),
    ROW_DOUBLE("discount", discount),
    ROW_DOUBLE("offer", offer),
    ROW_DOUBLE("tax", tax),
    ROW_TEXT("operation_time", operation_time, 5),
    ROW_INT("employee_code", employee_code),
    ROW_TEXT("relation_time", relation_time, 5),
    ROW_INT("relation_seq_number", relation_seq_number),
    ROW_INT("source", source),
    ROW_INT("promotion", promotion),
    ROW_INT("warehouse_code", warehouse_code),
    ROW_INT("info_version", info_version),
    ROW_DOUBLE("pre_campaign_price", pre_campaign_price),
    ROW_DOUBLE("campaign_price_extra", campaign_price_extra),
    ROW_DOUBLE("campaign_price_diff", campaign_price_diff),
    ROW_DOUBLE("discount_perc", discount_perc),
    ROW_DOUBLE("offer_perc", offer_perc),
    ROW_DOUBLE("campaign_perc", campaign_perc),
    ROW_DOUBLE("price_before_tax", price_before_tax),
    ROW_INT("parent_id", parent_id),
    ROW_INT("components_num", components_num),
    ROW_DOUBLE("item_total", item_total),
    ROW_DOUBLE("item_total_discount", item_total_discount),
    ROW_INT("menus_as_discount", menus_as_discount),
};

#undef ROW_INT
#undef ROW_DOUBLE
#undef ROW_TEXT

// A string_view, so that comparing it with a field's name compares the characters and not the
// pointers.
constexpr std::string_view kTaxField = "tax";

// The code of the typed parameter "TIVA" whose value is the rate; nullopt when none has it.
std::optional<String> TaxCodeOfRate(double rate) {
    // Runs once for each item written and walks the records until one fits, so the first matching
    // record wins when several codes share a rate.
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return std::nullopt;
    for (const RecordRef& ref : params->Records()) {
        TypedParamRecord record;
        // The record is copied out of the table's bytes before its fields are read. The rate is
        // compared with a tolerance, as both sides are doubles.
        std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
        if (String(record.param_type).TrimRight() == "TIVA" && std::fabs(record.param_value - rate) < 1e-6)
            return String(record.code).Trim();
    }
    return std::nullopt;
}

// Writes the fields in table order. The info key is left out because ReadItem rebuilds it from
// process and seq_number; source_table and target_table are not carried either and come back as 0.
void WriteItem(XmlNode& element, const LineItem& item) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&item);
    for (const RowField& field : kRowFields) {
        switch (field.kind) {
            case FieldKind::Int: {
                int32_t value;
                std::memcpy(&value, bytes + field.offset, sizeof value);
                element.AddInt(field.name, value);
                break;
            }
            case FieldKind::Double: {
                double value;
                std::memcpy(&value, bytes + field.offset, sizeof value);
                element.AddDouble(field.name, value);
                break;
            }
            case FieldKind::Text:
                // The text is taken up to its zero byte, so the field in the item has to be
                // terminated.
                element.AddText(field.name,
                                String(reinterpret_cast<const char*>(bytes + field.offset)).CStr());
                break;
        }
        // Placed inside the loop so that the code comes directly after the rate. It is extra
        // information for the reader of the form: ReadItem takes the rate from "tax" and never
        // looks at "taxcode". A rate without a matching parameter gets no such element.
        if (field.name == kTaxField)
            if (const std::optional<String> code = TaxCodeOfRate(item.tax))
                element.AddText("taxcode", code->CStr());
    }
}

LineItem ReadItem(const XmlNode& element) {
    // Starts as all zero bytes, which the text copy below relies on for its terminators and which
    // leaves the fields outside the table at 0.
    LineItem item;
    auto* bytes = reinterpret_cast<unsigned char*>(&item);
    for (const RowField& field : kRowFields) {
        const std::string_view name = field.name;
        switch (field.kind) {
            case FieldKind::Int: {
                // A missing operation type reads as 1, an ordinary sale, and a missing quantity
                // below as 1.0; other missing numbers read as 0. A form that names only an article
                // thus gives one piece sold.
                const int32_t value = element.GetInt(name, name == "operation_type" ? 1 : 0);
                std::memcpy(bytes + field.offset, &value, sizeof value);
                break;
            }
            case FieldKind::Double: {
                const double value = element.GetDouble(name, name == "qnt" ? 1.0 : 0.0);
                std::memcpy(bytes + field.offset, &value, sizeof value);
                break;
            }
            case FieldKind::Text: {
                const String text = element.GetText(name, "");
                // Copies at most text_length bytes and no terminator, since the item is already
                // zeroed. A description of 20 characters keeps its first 13, and bytes 13 to 15
                // stay zero.
                std::memcpy(bytes + field.offset, text.Data(),
                            std::min(static_cast<size_t>(text.Length()), field.text_length));
                break;
            }
        }
    }
    // The info record's key is not in the form, so it is copied from the detail key once both
    // parts of that have been read.
    item.SyncInfoKey();
    return item;
}

}  // namespace

// Only the main item and the components are carried. Subnumbers, extras and the line's state are
// not written, so a list read back from rows lacks them.
void OrderLineList::WriteRows(XmlNode& element) const {
    ForEachLine([&](const OrderLine& line) {
        XmlNode* row = element.AddElement("row");
        WriteItem(*row->AddElement("main"), line.main);
        for (const LineItem& component : line.components) WriteItem(*row->AddElement("addon"), component);
    });
}

// Replaces the contents of the list. The old lines are cleared before the element is checked, so
// they are gone even when the result is false.
bool OrderLineList::ReadRows(const XmlNode& element) {
    Clear();
    if (!element.IsElement()) return false;
    for (const std::unique_ptr<XmlNode>& row : element.Children()) {
        // Names are compared without regard to case, and children other than rows are skipped
        // rather than treated as an error.
        if (!row->IsElement() || row->Name().CompareNoCase(String("row")) != 0) continue;
        auto line = std::make_unique<OrderLine>();
        // An element that is not "main" is taken as a component whatever its name, so a new kind
        // of child element would be read as an item. Components keep the order of the form; a
        // second "main" replaces the first.
        for (const std::unique_ptr<XmlNode>& part : row->Children()) {
            if (!part->IsElement()) continue;
            if (part->Name().CompareNoCase(String("main")) == 0)
                line->main = ReadItem(*part);
            else
                (void)line->AddComponent(ReadItem(*part));  // past 255 components the rest is dropped
        }
        // When the list takes no more lines, reading stops; the rows already appended stay and the
        // result is still true.
        if (!Append(std::move(line))) break;
    }
    return true;
}
