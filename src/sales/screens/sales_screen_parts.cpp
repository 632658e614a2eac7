/*
 * Holds the helpers and small dialogs of the sales screen: which buttons are usable, serial
 * numbers on a line, quantities from the scale, price entry, and the pickers for products, extras
 * and locals. The dialogs wait in Window::DoEvents and hand their result back as a return value; a
 * cancelled picker returns an empty optional. The scale works through one shared state:
 * ScaleWeightChanged stores the reading and writes the quantity into the field that state points
 * to, and WeighUnitsDialog borrows that target while it is open. Product, local and tax data are
 * looked up in the tables at the time of the call.
 */
#include "sales/screens/sales_screen_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/access/access_checks.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/site/products.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/regex/regex.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "sales/lines/order_line.h"
#include "sales/tables/mesa.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/lists/query_lists.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Tolerance for weights, quantities and factors held as doubles; a magnitude at or below it counts
// as zero.
constexpr double kEpsilon = 1e-6;

// Access operations of the screen's buttons.
constexpr int kOpTransfer = 302;
constexpr int kOpDeliveryTransfer = 304;
constexpr int kOpDelete = 308;
constexpr int kOpRequest = 311;
constexpr int kOpCancel = 312;
constexpr int kOpSubtotal = 316;
constexpr int kOpDiscount = 318;
constexpr int kOpQuantity = 324;

// Whether the wait of a dialog ended by escape or by another toolbar command; escape is consumed.
bool DialogCancelled(int code) {
    // A code of 0 or more is a real button or field, so it is never a cancel, even with a command
    // pending. A negative code without a pending command is no cancel either, which lets the
    // dialog loops simply wait again.
    if (code >= 0 || PendingToolbarCommand == kToolbarNone) return false;
    // Only escape is cleared here. Another command stays pending after the dialog closes, so that
    // it can still be acted on outside.
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
    return true;
}

// Rounds halves away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. A plain floor(x +
// 0.5) would give -2 for the latter.
double RoundHalfAway(double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

// The rate of a tax code ("TIVA"), 0 when missing.
double TaxRate(int code) {
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return 0;
    // Twelve bytes hold the longest 32-bit value, a minus sign with ten digits, and the
    // terminator.
    char key[12];
    std::snprintf(key, sizeof key, "%d", code);
    const auto record = params->GetWhere<TypedParamRecord>({{"param_type", "TIVA"}, {"code", key}});
    return record ? record->param_value : 0.0;
}

// Turns the local's price type, counted from 1, into a level counted from 0 and keeps it within 0
// to 4: type 3 gives level 2, type 0 gives level 0 and type 9 gives level 4.
int LocalPriceLevel(const LocalRecord& local) { return std::clamp(local.price_type - 1, 0, 4); }

std::optional<ProductRecord> LookupProduct(int code) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    return products ? products->GetByCode<ProductRecord>(code) : std::nullopt;
}

// The small "Price" window: one money field that is edited at once.
double RunPriceWindow(double start) {
    // The result of the key entry is dropped, so this window reports no cancel: however the field
    // is left, its current value is returned. Left untouched, that is the start price.
    Window window(25, 20, 14, 4, Translate("Price"));
    Edit field(&window, 1, 0, 12, "", static_cast<int>(EditType::Money), true, 1, "", 0, 12, false, 0);
    field.SetPrecision(3);
    field.SetDouble(start);
    window.show(true);
    (void)field.Press(0, 0, 1);
    window.hide();
    return field.GetDouble();
}

}  // namespace

// Sets the buttons from the employee's access level, the table's local and the table itself.
// Pointers in the button set may be null and are then skipped. A table on employee consumption can
// be neither transferred, paid nor subtotalled.
void EnableSalesButtons(const EmployeeRecord& employee, const SalesButtons& b, const Mesa& table,
                        bool transfer_rights) {
    const int local = table.state.local_code;
    const int level = employee.category;
    // Either of the two area parameters being non-zero is enough to block both transfer and
    // subtotal.
    const bool credit_area = GetAreaParam(local, 46, 0) != 0 || GetAreaParam(local, 55, 0) != 0;
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    const auto local_record = locals ? locals->GetByCode<LocalRecord>(local) : std::nullopt;
    // A local whose record is not found counts as having no refund option, so subtotal is not
    // blocked on that ground.
    const bool refund_local = local_record && HasLocalOption2(*local_record, kLocal2Refund);
    const bool consumption = table.employee_consumption != 0;
    // With transfer_rights the access level is tested against a different operation and the
    // exclusion list is not consulted; without them both the level and the list must allow it. The
    // credit area and consumption tests apply in both cases.
    const bool transfer = AccessLevelAllows(level, transfer_rights ? kOpDeliveryTransfer : kOpTransfer) &&
                          (transfer_rights || !IsOperationExcluded(ExcludedOperation::Transfer, local,
                                                                   ThisTerminal.number, employee.code)) &&
                          !credit_area && !consumption;
    if (b.transfer) b.transfer->SetEnableState(transfer);
    if (b.delete_line) b.delete_line->SetEnableState(AccessLevelAllows(level, kOpDelete));
    if (b.pay) b.pay->SetEnableState(!consumption);
    if (b.cancel) b.cancel->SetEnableState(AccessLevelAllows(level, kOpCancel));
    if (b.request) b.request->SetEnableState(AccessLevelAllows(level, kOpRequest));
    if (b.subtotal)
        b.subtotal->SetEnableState(AccessLevelAllows(level, kOpSubtotal) && !credit_area && !refund_local &&
                                   !consumption);
    if (b.quantity)
        b.quantity->SetEnableState(
            !IsOperationExcluded(ExcludedOperation::OrderEntry, local, ThisTerminal.number, employee.code) &&
            EmployeeMayDo(employee.code, kOpQuantity));
    // Discount differs from the others: only its colour changes and the button's enable state is
    // left alone, so this look does not by itself stop a press.
    if (b.discount)
        b.discount->SetColor(AccessLevelAllows(level, kOpDiscount) && !consumption ? kDiscountEnabledLook
                                                                                   : kDiscountDisabledLook);
}

// Puts a serial number on a line in up to three places: its last characters as a number in
// request_code, the longer text as an extra, and its final characters in the description's '#'
// places.
void StampSerial(OrderLine& line, const String& serial) {
    constexpr int kSerialExtra = 101;
    constexpr int kNumberDigits = 9;
    const int length = serial.Length();
    // Nine digits at most keep the number inside 32 bits. The serial "123456789012" leaves
    // "456789012" in request_code, and since that loses the front part, the extra below keeps up
    // to 64 characters of the text.
    const std::string_view tail =
        serial.View().substr(length > kNumberDigits ? static_cast<size_t>(length - kNumberDigits) : 0);
    line.main.request_code = static_cast<int32_t>(String(tail).ToInt());
    if (length > kNumberDigits) (void)line.AddExtra(kSerialExtra, 0, serial.View().substr(0, 64), false);
    // Both strings are walked from their ends, so the last '#' takes the serial's last character
    // and places left over at the front become '0'. "No ####" with serial "57" becomes "No 0057";
    // with "12345" it becomes "No 2345".
    int from = length - 1;
    char* description = line.main.description;
    for (int i = static_cast<int>(std::strlen(description)) - 1; i >= 0; --i) {
        if (description[i] != '#') continue;
        description[i] = from >= 0 ? serial[from--] : '0';
    }
}

// Tells whether the number of clients matters for this table, judged by automatic products with a
// non-zero factor. A table not yet open is judged by its local, an open one by the products on its
// lines.
bool WantsClientCount(const Mesa& table, const OrderLineList& lines) {
    const Table* automatic = Table::Lookup(AutoProductRecord::kTableName);
    if (!automatic) return false;
    auto counts_for = [automatic](int code) {
        for (int i = 0; i < automatic->Count(); ++i) {
            const auto record = automatic->GetAt<AutoProductRecord>(i);
            if (record && record->code == code && std::fabs(record->factor) > kEpsilon) return true;
        }
        return false;
    };
    if (!table.state.is_open) return counts_for(table.state.local_code);
    // A count that was already entered is not asked for again.
    if (table.header.persons != 0) return false;
    bool wanted = false;
    lines.ForEachItem([&](const LineItem& item) {
        // The automatic product records share one code range: locals are looked up by their own
        // code, products by their code plus 1000, so product 25 is searched as 1025. The flag
        // skips further searches after the first hit, as the callback cannot stop the walk.
        if (!wanted && counts_for(item.product_code + 1000)) wanted = true;
    });
    return wanted;
}

// One state for the whole program, created at the first call. Callers get a reference, so a change
// made through it is seen by the others.
ScaleState& Scale() {
    static ScaleState state;
    return state;
}

// Turns a reading into a quantity: a net weight, or a number of units when unit_weight is not
// zero. A reading of 1.30 with tare 0.05 and unit weight 0.25 gives 1.25 / 0.25 = 5 units.
double ScaleQuantity(double reading, double tare, double unit_weight) {
    double value = reading;
    if (std::fabs(tare) > kEpsilon) {
        value = reading - tare;
        // A reading lighter than its tare gives 0 instead of a negative quantity.
        if (value < kEpsilon) value = 0;
    }
    // Units are whole and capped at 999; a plain weight is neither rounded nor capped.
    if (std::fabs(unit_weight) > kEpsilon) value = std::min(RoundHalfAway(value / unit_weight), 999.0);
    return value;
}

// Takes a new reading and passes the resulting quantity on to the target field, if one is set.
void ScaleWeightChanged(double weight) {
    ScaleState& scale = Scale();
    const bool was_valid = scale.weight_valid;
    scale.weight = weight;
    scale.weight_valid = weight > kEpsilon;
    double value = ScaleQuantity(weight, scale.tare, scale.unit_weight);
    // While the scale stays empty the field is left alone, so a quantity typed by hand survives.
    // The first empty reading after a valid one still goes through, which takes the field back to
    // 1.
    if (!was_valid && !scale.weight_valid) return;
    if (std::fabs(value) < kEpsilon) value = 1;
    // The field is written only when its value really differs, so repeated equal readings do not
    // touch it.
    if (scale.target && std::fabs(scale.target->GetDouble() - value) > kEpsilon)
        scale.target->SetDouble(value);
}

// Shows the number of units on the scale and returns it at OK; the result is 0 when the dialog is
// cancelled or the last reading was not above zero.
int WeighUnitsDialog(double unit_weight, double tare) {
    Window window(20, 20, 23, 8, Translate("Quantity from Weight"));
    Button ok(&window, 12, 1, 10, 6, Translate("OK"), 1, kOkButtonColour, 13);
    Edit quantity(&window, 1, 1, 10, "0", static_cast<int>(EditType::Calculator), false, -1,
                  Translate("Quantity"), 0, 9, false, 0);
    quantity.SetPrecision(3);
    ScaleState& scale = Scale();
    // The target, tare and unit weight set by the caller are kept aside for the time of the
    // dialog.
    const ScaleState saved = scale;
    scale.target = &quantity;
    scale.tare = tare;
    scale.unit_weight = unit_weight;
    int code = -1;
    bool escaped = false;
    while (code < 0) {
        // A unit weight of zero counts as 1, which avoids a division by zero and shows the rounded
        // net weight.
        const double per_unit = std::fabs(unit_weight) > kEpsilon ? 1.0 / unit_weight : 1.0;
        // The quantity is worked out again on each pass, so it follows the scale while the dialog
        // waits.
        quantity.SetDouble(RoundHalfAway((scale.weight - tare) * per_unit));
        code = Window::DoEvents(&window, 1, 0, 250);
        if (DialogCancelled(code)) {
            escaped = true;
            break;
        }
    }
    // The target must be put back before returning, as it points to a field that ends with this
    // function. The weight and its valid mark are not restored, so the latest reading stays.
    scale.target = saved.target;
    scale.tare = saved.tare;
    scale.unit_weight = saved.unit_weight;
    window.hide();
    if (escaped || !scale.weight_valid) return 0;
    return quantity.GetInt();
}

// Asks for a price and returns it with tax included. In a local whose prices are without tax, the
// window starts from the article's own price, the price argument is not used, and tax is added to
// what was typed: 10.00 at 21 percent returns 12.10.
double AskPrice(double price, const LocalRecord& local, const ProductRecord& product) {
    const bool without_tax = (local.mloc_autf & kLocalPricesWithoutTax) != 0;
    const double start = without_tax ? ArticlePriceAtLevel(product, LocalPriceLevel(local)) : price;
    const double typed = RunPriceWindow(start);
    if (!without_tax) return typed;
    const double rate = TaxRate(local.direct_tax ? product.direct_tax : product.table_tax);
    return typed * (100 + rate) / 100;
}

// Starts from the article's price with table tax added. With a tax_free_count below 1 the typed
// price is returned as it is; otherwise the tax inside it is taken out: 12.10 at 21 percent loses
// 21 * 12.10 / 121 = 2.10 and returns 10.00.
double AskPriceWithoutTax(const LocalRecord& local, const ProductRecord& product, int tax_free_count) {
    const double rate = TaxRate(product.table_tax);
    const double typed =
        RunPriceWindow(ArticlePriceAtLevel(product, LocalPriceLevel(local)) * (rate + 100) * 0.01);
    if (tax_free_count < 1) return typed;
    return typed - rate * typed / (rate + 100);
}

namespace {

// The "Request" dialog: a product by its bar code, order code or from the list, and a quantity.
class RequestByCodeForm {
  public:
    enum Code : int { kOk = 1, kCodeField = 2, kProductList = 3, kQuantityField = 4 };

    RequestByCodeForm(int local, int employee)
        : window_(15, 20, 33, 14, Translate("Request")),
          code_(&window_, 1, 1, 20, "",
                static_cast<int>(CodesAreText() ? EditType::Text : EditType::WholeNumber), true, kCodeField,
                Translate("Code"), 0, 32, false, 0),
          products_(&window_, 1, 7, 20, 6, Translate("Product"), kProductList),
          quantity_(&window_, 22, 1, 10, "1", static_cast<int>(EditType::Calculator), true, kQuantityField,
                    Translate("Quantity"), 0, 9, false, 0),
          ok_(&window_, 22, 7, 10, 6, Translate("OK"), kOk, kOkButtonColour, 13) {
        quantity_.SetPrecision(3);
        quantity_.SetDouble(1);
        // An employee who may not enter orders on this terminal can still request, but cannot edit
        // the quantity, which was set to 1 just before.
        if (IsOperationExcluded(ExcludedOperation::OrderEntry, local, ThisTerminal.number, employee))
            quantity_.Disable();
        if (const Table* table = Table::Lookup(ProductRecord::kTableName))
            FillListByName(products_, *table, "short_name", false);
    }

    // Starts in the code field, then serves the fields until OK or a cancel. Leaving the empty
    // code field with a negative result closes the dialog at once; a code already typed is looked
    // up even then.
    std::optional<ArticleRequest> Run() {
        window_.show(true);
        if (code_.Press(0, 0, 1) < 0 && code_.GetText().IsEmpty()) return Close(false);
        TakeCode();
        for (;;) {
            // Checked again before each wait, since both the product and the quantity can change.
            // Only a zero quantity blocks OK; a negative one passes.
            ok_.SetEnableState(products_.SelectedIndex() >= 0 && std::fabs(quantity_.GetDouble()) > kEpsilon);
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kOk) return Close(true);
            if (code == kCodeField) TakeCode();
            if (code == kProductList && products_.SelectedIndex() >= 0)
                code_.SetInt(products_.SelectedCode());
            if (DialogCancelled(code)) return Close(false);
        }
    }

  private:
    // One product whose bar code holds a visible character other than a digit makes the code field
    // a text field; otherwise it takes whole numbers only. Being static, it can run while the
    // members are still under construction.
    static bool CodesAreText() {
        const Table* table = Table::Lookup(ProductRecord::kTableName);
        for (int i = 0; table && i < table->Count(); ++i) {
            const auto record = table->GetAt<ProductRecord>(i);
            if (!record) continue;
            for (const char* c = record->bar_code; *c; ++c)
                if (static_cast<unsigned char>(*c) > ' ' && (*c < '0' || *c > '9')) return true;
        }
        return false;
    }

    void TakeCode() {
        const String text = code_.GetText();
        if (text.IsEmpty()) return;
        // The bar code has precedence over the order code. A quantity that comes with the match
        // replaces the one in the field, while a match without one leaves it alone.
        if (const auto match = FindProductByBarcode(text.View())) {
            (void)products_.SetSelected(match->product);
            if (match->quantity > kEpsilon) quantity_.SetDouble(match->quantity);
            return;
        }
        // A code that matches nothing leaves the selected product as it was.
        if (const int product = ProductCodeByOrderCode(static_cast<int>(text.ToInt())))
            (void)products_.SetSelected(product);
    }

    // Hides the window and builds the request. Without a selected product the result is empty even
    // after OK, so a request always carries a product from the list.
    std::optional<ArticleRequest> Close(bool chosen) {
        window_.hide();
        if (!chosen || products_.SelectedIndex() < 0) return std::nullopt;
        ArticleRequest request;
        request.product = products_.SelectedCode();
        request.quantity = quantity_.GetDouble();
        return request;
    }

    // The window is declared before its controls because members are built in this order and the
    // controls receive its address.
    Window window_;
    Edit code_;
    ListBox products_;
    Edit quantity_;
    Button ok_;
};

// The "Extras" dialog: the add-ons of a product's size, 24 to a page.
class ExtrasForm {
  public:
    static constexpr int kPerPage = 24;
    // Product buttons use the codes 32 to 55, clear of the two paging codes.
    enum Code : int { kPageBack = 1, kPageForward = 17, kFirstProduct = 32 };

    ExtrasForm(int product, const Mesa& table) : window_(1, 0, 61, 36, Translate("Extras")) {
        const auto selected = LookupProduct(product);
        const Table* products = Table::Lookup(ProductRecord::kTableName);
        // Collects products of type 1 that are not deleted, have the same size as the chosen
        // product and are not excluded for this local and terminal. An unknown product leaves the
        // list empty, and Run then returns without waiting for input.
        for (int i = 0; selected && products && i < products->Count(); ++i) {
            const auto record = products->GetAt<ProductRecord>(i);
            if (!record || record->product_type != 1 || record->deleted) continue;
            if (record->product_size != selected->product_size) continue;
            if (ProductExcluded(record->code, record->family_code, table.state.local_code,
                                ThisTerminal.number))
                continue;
            addons_.push_back(*record);
        }
        back_.Init(&window_, 1, 1, 6, 6, "", kPageBack, 0x04FF, 0);
        forward_.Init(&window_, 54, 1, 6, 6, "", kPageForward, 0x05FF, 0);
        // Lays the buttons out in four rows of six: button 8 is the third of the second row, at
        // column 21 and row 15.
        for (int m = 0; m < kPerPage; ++m)
            buttons_[m].Init(&window_, (m % 6) * 10 + 1, (m / 6) * 7 + 8, 9, 6, "", kFirstProduct + m, 255,
                             0);
    }

    std::optional<int> Run() {
        if (addons_.empty()) return std::nullopt;
        // Rounds up, so 24 add-ons make one page and 25 make two. Paging wraps at both ends: with
        // three pages, going back from page 0 gives (0 + 3 - 1) % 3 = 2.
        const int pages = (static_cast<int>(addons_.size()) + kPerPage - 1) / kPerPage;
        back_.SetVisibleState(pages > 1);
        forward_.SetVisibleState(pages > 1);
        for (;;) {
            ShowPage();
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kPageBack)
                page_ = (page_ + pages - 1) % pages;
            else if (code == kPageForward)
                page_ = (page_ + 1) % pages;
            else if (code >= kFirstProduct && code < kFirstProduct + kPerPage) {
                // The button's place on the page becomes a place in the whole list: code 34 on
                // page 1 is 24 + 34 - 32 = 26.
                const size_t index = static_cast<size_t>(page_ * kPerPage + code - kFirstProduct);
                window_.hide();
                if (index < addons_.size()) return addons_[index].code;
                return std::nullopt;
            } else if (DialogCancelled(code)) {
                return std::nullopt;
            }
        }
    }

  private:
    void ShowPage() {
        for (int m = 0; m < kPerPage; ++m) {
            const size_t index = static_cast<size_t>(page_ * kPerPage + m);
            if (index >= addons_.size()) {
                buttons_[m].Hide();
                continue;
            }
            String caption;
            for (const char* c = addons_[index].button_name; *c; ++c)
                caption.AppendChar(*c == ' ' ? '\\' : *c);
            buttons_[m].SetCaption(caption.CStr());
            // Needed because a shorter page shown earlier may have hidden this button.
            buttons_[m].SetVisibleState(true);
        }
    }

    std::vector<ProductRecord> addons_;
    int page_ = 0;
    Window window_;
    Button back_;
    Button forward_;
    Button buttons_[kPerPage];
};

}  // namespace

std::optional<ArticleRequest> RequestByCodeDialog(int local, int employee) {
    RequestByCodeForm form(local, employee);
    return form.Run();
}

std::optional<int> ExtrasDialog(int product, const Mesa& table) {
    ExtrasForm form(product, table);
    return form.Run();
}

// Returns the chosen local's code, 0 for all locals, or an empty result on cancel, so callers must
// tell 0 from empty.
std::optional<int> ChooseLocalDialog() {
    enum Code : int { kOk = 1, kAll = 2, kList = 3 };
    Window window(21, 5, 23, 44, Translate("Choose Local"));
    ListBox locals(&window, 1, 1, 21, 34, "", kList);
    Button all(&window, 1, 37, 10, 6, Translate("All"), kAll, kCancelButtonColour, 0);
    Button ok(&window, 12, 37, 10, 6, Translate("OK"), kOk, kOkButtonColour, 13);
    // Locals have no deleted mark, so every one is listed.
    if (const Table* table = Table::Lookup(LocalRecord::kTableName)) {
        // The sorted table is kept in a variable because the loop reads its records' bytes.
        const Table sorted = table->Sort("description", true);
        for (const RecordRef& ref : sorted.Records())
            if (const auto local = Table::CopyAs<LocalRecord>(ref.Bytes()))
                locals.AddItem(sorted.GetStringByName(ref.Bytes(), "description").CStr(), local->code, 0);
    }
    // Preselects the first local so that OK works at once. With an empty list OK does nothing and
    // the dialog stays open.
    locals.SelectFirst();
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (code == kAll) return 0;
        if (code == kOk && locals.SelectedIndex() >= 0) return locals.SelectedCode();
        if (DialogCancelled(code)) return std::nullopt;
    }
}
