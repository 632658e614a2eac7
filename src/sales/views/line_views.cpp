// How a table's lines appear in a list box and on the customer display, and how a list box
// selection leads back to a line.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/site/products.h"
#include "data/tables/table.h"
#include "devices/displays/customer_display.h"
#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "foundation/translation/translate.h"
#include "sales/lines/line_articles.h"
#include "sales/lines/line_codes.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/mesa.h"
#include "ui/components/list_box.h"
#include "ui/graphics/palette.h"

namespace {

constexpr int kMainColour = 0;
constexpr int kComponentColour = 86;
constexpr int kOwnCancellationColour = 180;
constexpr int kPricesFormWidth = 42;
constexpr int kDetailedFormWidth = 30;
constexpr size_t kEmployeeTextLength = 16;

std::string_view FieldText(const char* field, size_t size) { return {field, strnlen(field, size)}; }

// The tables a list of lines is shown from, looked up once for the whole list, and the employees
// met so far.
class ViewTables {
  public:
    ViewTables()
        : articles_(Table::Lookup(ProductRecord::kTableName)),
          employees_(Table::Lookup(EmployeeRecord::kTableName)) {}

    String QuantityText(const LineItem& item) const {
        if (std::fabs(item.qnt) < 1e-6) return String();
        const auto article =
            articles_ ? articles_->GetByCode<ProductRecord>(item.product_code) : std::nullopt;
        if (!article) return String::Format("%.1f", item.qnt);
        return FormatQuantity(item.qnt, &*article);
    }

    struct Employee {
        int code;
        String text;
        std::optional<int> colour;
    };
    const Employee& EmployeeOf(int code) {
        for (const Employee& known : employees_met_)
            if (known.code == code) return known;
        const auto employee = employees_ ? employees_->GetByCode<EmployeeRecord>(code) : std::nullopt;
        if (employee)
            employees_met_.push_back({code, String(FieldText(employee->internal_name, kEmployeeTextLength)),
                                      employee->button_color});
        else
            employees_met_.push_back(
                {code, String(TranslateFormat("Invalid>%d<", code).View().substr(0, kEmployeeTextLength)),
                 std::nullopt});
        return employees_met_.back();
    }

  private:
    const Table* articles_;
    const Table* employees_;
    std::vector<Employee> employees_met_;
};

bool IsOwnCancellation(const LineItem& item) {
    return (item.operation_type == 2 || item.operation_type == 3) && item.relation_seq_number != 0 &&
           item.relation_seq_number == item.seq_number;
}

}  // namespace

LineListForm LineListFormOf(const ListBox& list) {
    if (list.width == kPricesFormWidth) return kLineFormPrices;
    if (list.width > kDetailedFormWidth) return kLineFormDetailed;
    return kLineFormShort;
}

static void ShowLine(const OrderLine& line, ListBox& list, int base, int form, bool employee_colours,
                     ViewTables& tables) {
    const std::vector<LineItem>& components = line.components;
    const LineItem& main = line.main;
    for (size_t position = 0; position <= components.size(); ++position) {
        const LineItem& item = position == 0 ? main : components[position - 1];
        const bool component = position > 0;
        const int code = base * kItemCodeStep + kItemCodeStep * static_cast<int>(position);

        const String quantity = tables.QuantityText(item);
        const ViewTables::Employee& employee = tables.EmployeeOf(item.employee_code);
        int colour = component ? kComponentColour : kMainColour;
        if (employee_colours && employee.colour) colour = *employee.colour;
        if (IsOwnCancellation(item)) colour = kOwnCancellationColour;
        int index = CubeColorIndex(colour);
        if (index < 0) index = CubeColorIndex(component ? kComponentColour : kMainColour);  // no colour
        int flags = index & kItemColourMask;

        double value = item.NetValue();
        bool priced = true;
        if (item.promotion != 0) {
            if (component) {
                priced = false;
                flags |= kItemNoPrice;
            } else {
                value = line.NetValue();
            }
        }
        // Only the wider forms show the value as text; the list box keeps the number itself.
        const auto value_text = [&] { return priced ? FormatMoney(value) : String(); };

        const String description(FieldText(item.description, sizeof item.description));
        const int order_code = item.request_code % 100000;
        String text;
        switch (form) {
            case kLineFormDetailed:
                text =
                    String::Format("%04d\t%s%s\t%s\t%s\t%s\t%s", order_code, component ? " " : "",
                                   description.CStr(), quantity.CStr(), value_text().CStr(),
                                   String(FieldText(item.operation_time, sizeof item.operation_time)).CStr(),
                                   employee.text.CStr());
                break;
            case kLineFormPrices:
                text = String::Format("%04d\t%s\t%s\t%s\t%s", order_code, description.CStr(), quantity.CStr(),
                                      FormatMoney(item.base_price).CStr(), value_text().CStr());
                break;
            default:
                text = String::Format(component ? " %s %s" : "%s %s", quantity.CStr(), description.CStr());
                break;
        }
        list.Add(text.CStr(), value, code, flags);
    }
}

void OrderLine::Show(ListBox& list, int base, int form, bool employee_colours) const {
    ViewTables tables;
    ShowLine(*this, list, base, form, employee_colours, tables);
}

void OrderLineList::Show(ListBox& list, bool employee_colours, bool skip_subtotalled) const {
    shown_with_colours = employee_colours;
    shown_without_subtotalled = skip_subtotalled;
    const ListBoxPosition position = list.SavePosition();
    const int form = LineListFormOf(list);
    ViewTables tables;
    list.Clear();
    for (int i = 0; i < Count(); ++i) {
        const OrderLine& line = At(i);
        if (skip_subtotalled && line.subtotal_mark != 0) continue;
        ShowLine(line, list, i * (kLineCodeStep / kItemCodeStep), form, employee_colours, tables);
    }
    list.RestorePosition(position);
}

OrderLine* OrderLineList::SelectedLine(const ListBox& list) {
    if (list.Count() == 0) return nullptr;
    const int index = LineIndexOfCode(list.SelectedCode());
    return index >= 0 && index < Count() ? &At(index) : nullptr;
}

LineItem* OrderLineList::SelectedItem(const ListBox& list) {
    OrderLine* line = SelectedLine(list);
    if (!line) return nullptr;
    const int position = PositionOfCode(list.SelectedCode());
    if (position == 0) return &line->main;
    if (position > static_cast<int>(line->components.size())) return nullptr;
    return &line->components[position - 1];
}

void OrderLineList::SelectLine(ListBox& list, const OrderLine& line, int position) const {
    const int index = IndexOf(line);
    if (index < 0) return;
    position = std::clamp(position, 0, static_cast<int>(line.components.size()));
    // The list's own low bits are not ours: match the item by the rest of its code.
    const int wanted = LineItemCode(index, position);
    const auto& items = list.Items();
    for (size_t i = 0; i < items.size(); ++i)
        if ((items[i].code & ~(kItemCodeStep - 1)) == wanted) {
            list.SetSelectedIndex(static_cast<int>(i));
            return;
        }
}

void OrderLineList::LoadDetailInfo(const Table& info) {
    ForEachItem([&](LineItem& item) {
        const uint8_t* record = info.Find({FieldValue(item.process), FieldValue(item.seq_number)});
        if (record) std::memcpy(static_cast<void*>(&item.info_process), record, sizeof(DocDetailInfoRecord));
    });
}

void OrderLine::HandOver(int old_employee, int new_employee, int number) {
    bool changed = false;
    ForEachItem([&](LineItem& item) {
        if (item.employee_code != old_employee) return;
        item.employee_code = new_employee;
        changed = true;
    });
    if (changed && number != 0) main.abs_number = number;
}

void OrderLine::ShowOnCustomerDisplay(double total, const Mesa* table) const {
    const auto article = LineArticle(main.product_code);
    const String quantity = article ? FormatQuantity(main.qnt, &*article) : FormatCompact(main.qnt);
    const String text = String::Format("%s %s", quantity.CStr(),
                                       String(FieldText(main.description, sizeof main.description)).CStr());
    CustomerDisplayLine first{text.View(), 0, table != nullptr};
    CustomerDisplayLine second{{}, NetValue(), true};
    String name;
    if (table) {
        first.amount = NetValue();
        name = table->DisplayName();
        second.text = name.View();
        second.amount = total;
    }
    (void)::ShowOnCustomerDisplay(DisplayKind::FirstLineMain, first, second);
}
