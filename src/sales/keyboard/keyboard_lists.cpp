/*
 * Lets the user pick a product from a list, either straight away or by choosing a family first.
 * Both dialogs filter their table into a ListBox that has no window and hand it to one shared
 * modal loop, which returns the chosen code or 0. The family dialog then passes its choice on to
 * the product dialog with the exclusions switched on. A missing product or family table gives 0
 * without opening a window.
 */
#include "sales/keyboard/keyboard_lists.h"

#include "data/catalogue/employee_records.h"
#include "data/catalogue/product_records.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "sales/tablemap/map_rules.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

enum ListCode : int {
    kOk = 1,
    kCancel = 2,
    kList = 3,
};

enum ExclusionKind : int {
    kBarredAtTerminal = 0,
    kBarredAtLocal = 1,
};
constexpr int kFamilyEntity = 2;
constexpr int kFamiliesPerGroup = 100;

// A list of items with OK and Cancel; the code of the item chosen, or 0.
int ChooseFromList(const char* title, ListBox& source) {
    Window window(10, 10, 23, 30, title);
    ListBox list(&window, 1, 1, 21, 22, "", kList);
    list.AddFrom(source);
    list.Order();
    // A first entry is selected at once, so OK works without touching the list.
    list.SelectFirst();
    Button cancel(&window, 1, 24, 10, 5, Translate("Cancel"), kCancel, kCancelButtonColour, 0);
    Button ok(&window, 12, 24, 10, 5, Translate("OK"), kOk, kOkButtonColour, 0);
    for (;;) {
        const int code = Window::DoEvents(&window, 0, 0, 0);
        if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
            // Any pending toolbar command closes the list as Cancel does. Escape is used up here,
            // while another command stays pending for the code that called the dialog.
            if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
            break;
        }
        if (code == kCancel) break;
        if (code == kOk) {
            window.hide();
            // An empty list has no selection to read, so OK then gives 0, the same as Cancel.
            return list.Count() > 0 ? list.SelectedCode() : 0;
        }
    }
    window.hide();
    return 0;
}

bool FamilyBarred(const Table* exclusions, int family, int local) {
    // With no exclusion table nothing is barred.
    if (exclusions == nullptr) return false;
    // One row is enough to bar the family: either the local's own or this terminal's. The two keys
    // differ in the number and in the exclusion kind that says how to read that number.
    return exclusions->Exists({local, kBarredAtLocal, family, kFamilyEntity, 0, 0}) ||
           exclusions->Exists({ThisTerminal.number, kBarredAtTerminal, family, kFamilyEntity, 0, 0});
}

}  // namespace

int ProductListDialog(int family, int local, bool check_exclusions) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    if (products == nullptr) return 0;
    ListBox items;
    for (int i = 0; i < products->Count(); ++i) {
        const auto product = products->GetAt<ProductRecord>(i);
        if (!product || product->deleted) continue;
        if (family != 0 && product->family_code != family) continue;
        if (check_exclusions &&
            ProductExcluded(product->code, product->family_code, local, ThisTerminal.number))
            continue;
        items.AddItem(
            String::Format("%s %d", TrimmedText(product->short_name).CStr(), product->order_code).CStr(),
            product->code, 0);
    }
    String title = Translate("Products");
    if (family != 0) {
        const Table* families = Table::Lookup(FamilyRecord::kTableName);
        // If the family is not found, the general title stays.
        if (const auto record = families ? families->GetByCode<FamilyRecord>(family) : std::nullopt)
            title = TrimmedText(record->name);
    }
    return ChooseFromList(title.CStr(), items);
}

int FamilyListDialog(int local) {
    const Table* families = Table::Lookup(FamilyRecord::kTableName);
    if (families == nullptr) return 0;
    const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    ListBox items;
    for (int i = 0; i < families->Count(); ++i) {
        const auto family = families->GetAt<FamilyRecord>(i);
        // Codes that are multiples of 100 are the groups themselves and are not offered: 300 is
        // skipped, 305 is listed.
        if (!family || family->deleted || family->code % kFamiliesPerGroup == 0) continue;
        // Integer division drops the last two digits, so family 305 belongs to group 300 and is
        // left out when either code is barred.
        const int group = family->code / kFamiliesPerGroup * kFamiliesPerGroup;
        if (FamilyBarred(exclusions, family->code, local) || FamilyBarred(exclusions, group, local)) continue;
        items.AddItem(TrimmedText(family->name).CStr(), family->code, 0);
    }
    const int family = ChooseFromList(Translate("Families"), items);
    // Cancelling the product list ends the whole request with 0; it does not lead back to the
    // families.
    return family != 0 ? ProductListDialog(family, local, true) : 0;
}
