/*
 * Runs the sales screen of a table, from the entry checks to the release of the table's lock.
 * OpenSalesScreen calls RunSalesScreen, which checks employee, cashier and table, takes the lock
 * and hands over to a SalesScreen. Its Run builds the components once, then loops: it rebuilds the
 * page levels that refresh_ asks for, and Pass waits for an input and passes its code through
 * RunQueue to RunAction. Keyed articles gather in new_lines_ until OnRequest registers them on the
 * table. Page positions are remembered per employee outside the object and read back by the page
 * builders, so an action must store its position before the rebuild.
 */
#include "sales/screens/sales_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "cashday/cashiers/cashiers.h"
#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/journal/journal.h"
#include "data/memory/remembered_values.h"
#include "data/memory/usage_ranking.h"
#include "data/params/parameters.h"
#include "data/site/products.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "devices/displays/customer_display_sale.h"
#include "devices/displays/customer_screen_messages.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "sales/maps/table_tabs_dialog.h"
#include "sales/menus/menu_model.h"
#include "sales/menus/menu_selection.h"
#include "sales/ordering/order_transaction.h"
#include "sales/payment/payment_set.h"
#include "sales/screens/follow_up_products.h"
#include "sales/screens/sales_display.h"
#include "sales/screens/sales_layout.h"
#include "sales/screens/sales_pages.h"
#include "sales/screens/sales_request_steps.h"
#include "sales/screens/sales_screen_parts.h"
#include "sales/screens/search_table_dialog.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/components/button.h"
#include "ui/components/color_box.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/forms/article_button.h"
#include "ui/graphics/palette.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"
#include "ui/input/speaker.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Amounts and quantities are doubles, so sums such as 0.1 + 0.2 miss their decimal value by a
// hair. Differences below this count as zero.
constexpr double kEpsilon = 1e-6;

// Component codes; code % 16 is the action kind, code / 16 its index.
enum ScreenCode : int {
    kFamilyBack = 1,
    kFamilyForward = 2,
    kSubFamilyBack = 3,
    kSubFamilyForward = 4,
    kPageBack = 5,
    kPageForward = 6,
    kDeleteLine = 7,
    kRequest = 8,
    kSubtotal = 9,
    kPay = 10,
    // 26, 42 and 58 leave 10 when divided by 16, as kPay does, so RunAction sends the four to
    // OnTableOperation, which tells them apart by the whole code.
    kTransfer = 26,
    kCancel = 42,
    kDiscount = 58,
    // The payment panel has kind 14: 174 is 10 * 16 + 14, so the toggle has index 10, the first
    // amount (190) index 11 and the clear button (334) index 20. OnPaymentPanel relies on these
    // indexes.
    kLayer = 174,
    kFirstAmount = 190,
    kMealButton = 286,
    kClearAmount = 334,
    // 16011 is 1000 * 16 + 11, so follow-ups share the kind of the product buttons, and
    // ChooseProduct separates them by the size of the code. A product button's code stays far
    // below it.
    kFirstFollowUp = 16011,
    kExtras = 16523,
};
enum ActionKind : int {
    kKindSelection = 0,
    kKindTableOperation = 10,
    kKindProduct = 11,
    kKindSubFamily = 12,
    kKindFamily = 13,
    kKindPaymentPanel = 14,
    kKindAddArticle = 15,
};
// How much of the pages is rebuilt after an action.
enum Refresh : int {
    // A larger value includes the work of the smaller ones. Run compares with >=, and actions
    // merge their wishes with std::max: 3 rebuilds the products, 7 and 15 the sub-families too, 31
    // everything.
    kRefreshNone = 0,
    kRefreshProducts = 1,
    kRefreshSubFamilyButton = 3,
    kRefreshSubFamilyPage = 7,
    kRefreshFamilyButton = 15,
    kRefreshFamilyPage = 31,
};

// Pictures (glyph set + 1 in the high byte) and colours of the screen's buttons.
constexpr int kBackPicture = 0x04FF;
constexpr int kForwardPicture = 0x05FF;
constexpr int kRequestPicture = 0x1EFF;
constexpr int kDeletePicture = 0x23FF;
constexpr int kLayerPicture = 0x43FF;
constexpr int kMealPicture = 0x62FF;
constexpr int kCancelPicture = 0x20FF;
constexpr int kDiscountPicture = 0x22FF;
constexpr int kDiscountDisabledPicture = 0x7CFF;
constexpr int kTransferPicture = 0x21FF;
constexpr int kDeliveryTransferPicture = 0x3DFF;
constexpr int kSubtotalPicture = 0x08FF;
constexpr int kPayPicture = 0x1FFF;
constexpr int kExtrasPicture = 0x45FF;
constexpr int kAmountPicture = 0x00FF;
constexpr int kFastPagesColour = 0x00FF;
constexpr int kStateBusyColour = 180;
constexpr int kStateIdleColour = 215;
constexpr int kChangeColour = 215;
constexpr int kNegativeChangeColour = 194;

// Key functions of the terminal's key table.
constexpr int kFnQuantity = 5;
constexpr int kFnDelete = 6;
constexpr int kFnRequest = 8;
constexpr int kFnSubtotal = 9;
constexpr int kFnPay = 10;
constexpr int kFnPaid = 19;
constexpr int kFnDiscount = 21;
constexpr int kFnTransfer = 16;
constexpr int kFnDeliveryTransfer = 27;

// Access operations the screen checks.
constexpr int kOpActivateCard = 106;
constexpr int kOpRequestBlocked = 309;
constexpr int kOpPayWithRequest = 314;
constexpr int kOpMayPay = 323;
constexpr int kOpOpenDrawer = 321;
constexpr int kOpDelete = 308;

// Bounds the request and transfer chain in OnTransfer. A refused request leaves its lines on the
// screen, and the transfer behind it would then queue the pair again without end in the same pass.
constexpr int kMaxQueuedActions = 10;

// A button name's blanks break its lines, unless the name already has its own breaks.
String ButtonText(const char* name) {
    // The backslash is the line break of a caption: "Ice Cream" becomes "Ice\Cream", while "Ice
    // Cream\Cone" keeps its blank.
    const bool own_breaks = std::strchr(name, '\\') != nullptr;
    String text;
    for (const char* c = name; *c; ++c) text.AppendChar(*c == ' ' && !own_breaks ? '\\' : *c);
    return text;
}

int FamilyColourWord(int stored) { return PlainButtonWord(CubeColorIndex(stored), 0); }

// Empty both when the table is missing and when the code is unknown; the callers treat the two
// alike. The same holds for the next two lookups.
std::optional<EmployeeRecord> LookupEmployee(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

std::optional<LocalRecord> LookupLocal(int code) {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    return locals ? locals->GetByCode<LocalRecord>(code) : std::nullopt;
}

std::optional<ProductRecord> LookupProduct(int code) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    return products ? products->GetByCode<ProductRecord>(code) : std::nullopt;
}

// A parameter without text counts as 0, which the payment panel reads as an amount not configured.
double ParamDecimal(const char* code) {
    const String text = GetParamText(code);
    return text.IsEmpty() ? 0.0 : text.ToDouble();
}

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(x + 0.5)
// alone would give -2.
double RoundHalfAway(double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }

// Entry checks that refuse the table before anything is touched; each shows its own message.
bool TableMayBeServed(const Mesa& table, int employee);

}  // namespace

// The screen of one table: built once, then its pages are rebuilt as the actions ask and its event
// loop runs until the exit request. The table's lock is held from entry to exit.
class SalesScreen {
  public:
    // Table and source are kept as pointers and must outlive the screen; employee and local are
    // copied. The source may be null, and the table must already be locked, since Teardown
    // releases that lock.
    SalesScreen(Mesa& table, const EmployeeRecord& employee, const LocalRecord& local, int client,
                bool search, const Mesa* source, bool locked)
        : table_(&table),
          employee_(employee),
          entry_employee_(employee.code),
          local_(local),
          client_(client),
          search_(search),
          source_(source),
          locked_(locked) {}

    SalesScreenResult Run();

  private:
    // Building.
    void ReadModes();
    void BuildWindow();
    void BuildFixedComponents();
    void BuildPaymentPanel();
    void HideForModes();
    void AssignLayers();
    void BringSourceLines();
    void Teardown();

    // Pages.
    void BuildFamilyPage();
    void BuildSubFamilyPage();
    void BuildProductPage();
    void PlaceRowButtons(std::vector<std::unique_ptr<Button>>& buttons, const std::vector<int>& entries,
                         int page, int per_page, int row, bool arrows, int kind);
    void RememberPositions() const;
    int ChosenFamily() const;
    int ChosenSubFamily() const;
    void ShowFollowUps(int product);

    // The loop.
    void Pass();
    void RefreshTotals();
    void UpdateChange();
    void AskPersonsFirst();
    void ShowTitle();
    bool TakeInput(int& code);
    void RunQueue(int code);
    void RunAction(int code);

    // Actions.
    void OnSelection();
    void OnTableOperation(int code);
    void OnPay();
    void OnTransfer();
    void SwitchTable(int number);
    void BindViews();
    void UnbindViews();
    void OnPaymentPanel(int index);
    void OnDeleteLine();
    void OnRequest();
    void OnSubtotal();
    void AddArticle(ArticleRequest request);
    void ChooseProduct(int code);
    bool PayWithRequest();
    void SaveTable();
    bool SwitchSalesEmployee(const EmployeeRecord& next);
    void EnableButtons();
    void ClearNewLines();
    int SelectedNewLine() const;
    void ShowNewLines() { new_lines_.Show(new_lines_list_, local_.mloc_celm != 0, false); }
    bool TakeQuantity(ArticleRequest& request, const ProductRecord& product);
    bool TakePrice(ArticleRequest& request, const ProductRecord& product);
    // A closed table counts as 0, whatever total its header still holds.
    double TableTotal() const { return table_->state.is_open ? table_->header.total : 0.0; }
    // Counts from 1, as the parameter names do. A number outside the configured amounts gives 0,
    // so adding it changes nothing.
    double Amount(int k) const {
        return k >= 1 && k <= static_cast<int>(amounts_.size()) ? amounts_[k - 1] : 0.0;
    }

    // SwitchTable can point this at another table in mid-screen, so code that runs after an action
    // must not assume it is still the table of entry.
    Mesa* table_;
    // The employee the lines and payments are booked under now; a card read can replace it.
    EmployeeRecord employee_;
    // Who opened the screen. TakeInput goes back to this employee when the current one's card is
    // read again.
    int entry_employee_;
    LocalRecord local_;
    // Written to the table's header at the next request, unless it is kNoClient. A payment or a
    // change of table resets it, so that a client is not carried over to the next sale.
    int client_;
    bool search_;
    // Not owned and may be null. With locked_ set its lines are put on the table for a reprint;
    // otherwise they become new lines.
    const Mesa* source_;
    bool locked_;
    // Negative while the number of clients is unknown, which is what makes the screen ask for it.
    int persons_ = -1;
    int origin_ = 0;
    OrderLineList new_lines_;
    // False while the new lines are copies from another table; a registration sets it back to
    // true.
    bool first_request_ = true;
    // The paid and change fields show a finished payment. RefreshTotals leaves them alone until
    // the next input clears them in Pass.
    bool paid_state_ = false;
    bool exit_request_ = false;
    bool logged_out_ = false;
    int refresh_ = kRefreshFamilyPage;
    // Codes still to run in this pass. An action adds a follow-on here instead of calling it, so
    // that it finishes its own work first.
    std::deque<int> queue_;
    int actions_this_pass_ = 0;
    int last_selected_product_ = 0;
    // One entry fewer than the amount buttons, because the last button clears.
    std::vector<double> amounts_;
    int amount_columns_ = 1;

    SalesLayout layout_;
    bool quantity_mode_ = false;
    bool quick_mode_ = false;
    int families_per_page_ = 6;
    int subs_per_page_ = 6;
    int caption_size_ = 3;
    bool code_badges_ = false;

    // Page state: the entries of each level, the page shown and the button chosen.
    std::vector<int> families_;
    int family_page_ = 0;
    int family_button_ = 0;
    std::vector<int> subs_;
    int sub_page_ = 0;
    int sub_button_ = 0;
    PageProducts products_;
    GridShape grid_;
    int product_page_ = 0;
    int product_pages_ = 1;
    // Runs parallel to follow_ups_; 0 marks a place without a product.
    std::array<int, kFollowUpButtons> follow_up_products_{};

    // Components in the order they appear.
    Window window_;
    // Members are destroyed in reverse order of declaration, so these buttons go before window_,
    // which they were initialised with. Keep the window in front of them.
    Button family_back_, family_forward_, sub_back_, sub_forward_;
    // These three lists are emptied and filled again when their page is rebuilt, so a pointer to
    // one of their buttons does not outlive a refresh.
    std::vector<std::unique_ptr<Button>> family_buttons_;
    std::vector<std::unique_ptr<Button>> sub_buttons_;
    std::vector<std::unique_ptr<Button>> product_buttons_;
    Button follow_ups_[kFollowUpButtons];
    Button extras_;
    Edit request_total_;
    Edit consumption_;
    ListBox table_lines_;
    ListBox new_lines_list_;
    Button request_, delete_, page_back_;
    Edit quantity_;
    Button layer_, meal_, cancel_, discount_, transfer_, subtotal_, pay_, page_forward_;
    Edit paid_, change_;
    ListBox payment_option_;
    ColorBox state_box_;
    std::vector<std::unique_ptr<Button>> amount_buttons_;
    bool views_bound_ = false;
};

void SalesScreen::ReadModes() {
    const bool b_quick = HasLocalOption2(local_, kLocal2QuickMode);
    // Quantity mode is the wider of the two modes: search and the quick option switch on both,
    // while the refund and table options switch on this one without quick_mode_.
    quantity_mode_ = HasLocalOption(local_, kLocalQuantityMode) || search_ || b_quick ||
                     HasLocalOption2(local_, kLocal2Refund) || HasLocalOption2(local_, kLocal2TableMode);
    quick_mode_ = b_quick || search_;
    layout_.portrait = GetTerminalParamInt("TILT90", 0) != 0;
    layout_.side_list = HasLocalOption(local_, kLocalSideListLayout);
    layout_.quick = quick_mode_;
    layout_.quantity_mode = quantity_mode_;
    // A setting of 0 or less still gives one button a page.
    families_per_page_ = std::max(1, GetParamInt("JPNBFM", 6));
    subs_per_page_ = std::max(1, GetParamInt("JPNBSF", 6));
    caption_size_ = GetParamInt("REQSML", 0) != 0 ? 2 : 3;
    code_badges_ = GetParamInt("MCPBOT", 0) != 0;

    // One family with one sub-family of 13 to 56 products fills the upper area with products.
    layout_.single_page = false;
    if (!layout_.side_list) {
        const std::vector<int> families = ListFamilyPages(*table_, 0, 0);
        // A fast pages entry counts as a family here, so one family beside fast pages makes two
        // entries and keeps the normal layout.
        if (families.size() == 1) {
            const std::vector<int> subs = ListFamilyPages(*table_, families[0], 1);
            if (subs.size() == 1) {
                const size_t count = ListPageProducts(*table_, subs[0]).products.size();
                // 56 is the largest grid, 7 by 8, and BuildProductPage uses the same maximum for
                // this layout. The products then fit on one page, which is why the arrows and the
                // family rows can be hidden.
                layout_.single_page = count >= 13 && count <= 56;
            }
        }
    }
}

void SalesScreen::BuildWindow() {
    window_.Init(0, 0, layout_.Width(), layout_.Height(), "");
    const int n = layout_.RowHeight(), w = layout_.Width();
    family_back_.Init(&window_, 0, 0, 6, n, "", kFamilyBack, kBackPicture, 0);
    family_forward_.Init(&window_, w - 6, 0, 6, n, "", kFamilyForward, kForwardPicture, 0);
    sub_back_.Init(&window_, 0, n, 6, n, "", kSubFamilyBack, kBackPicture, 0);
    sub_forward_.Init(&window_, w - 6, n, 6, n, "", kSubFamilyForward, kForwardPicture, 0);
    for (int i = 0; i < kFollowUpButtons; ++i) {
        // The codes step by 16 (16011, 16027 and so on), so the kind stays 11 and just the index
        // grows.
        follow_ups_[i].Init(&window_, layout_.FollowUpColumn(), layout_.FollowUpTop(), 9, 5, "",
                            kFirstFollowUp + 16 * i, 255, 0);
        follow_ups_[i].Hide();
    }
    const CellRect extras = layout_.ExtrasButton();
    extras_.Init(&window_, extras.left, extras.top, extras.width, extras.height, "", kExtras, kExtrasPicture,
                 0);
    extras_.Hide();
    BuildFixedComponents();
    BuildPaymentPanel();
}

void SalesScreen::BuildFixedComponents() {
    const int money = static_cast<int>(EditType::Money);
    const CellRect request_total = layout_.RequestTotal();
    request_total_.Init(&window_, request_total.left, request_total.top, request_total.width, "0", money,
                        false, -1, Translate("Request"), 0, 12, false, 0);
    const CellRect consumption = layout_.ConsumptionField();
    consumption_.Init(&window_, consumption.left, consumption.top, consumption.width, "0", money, false, -1,
                      Translate("Consumption"), 0, 12, false, 0);
    if (quick_mode_) consumption_.Hide();
    const CellRect lines = layout_.TableLines();
    table_lines_.Init(&window_, lines.left, lines.top, lines.width, lines.height, "", -1);
    const CellRect entered = layout_.NewLines();
    new_lines_list_.Init(&window_, entered.left, entered.top, entered.width, entered.height, "",
                         kKindSelection);

    // Key function 0 means no shortcut, and the key table is not asked for it.
    auto place = [this](Button& button, const CellRect& r, int code, int picture, int key_function) {
        button.Init(&window_, r.left, r.top, r.width, r.height, "", code, picture,
                    key_function ? KeyForFunction(key_function) : 0);
    };
    place(request_, layout_.RequestButton(), kRequest, kRequestPicture, kFnRequest);
    place(delete_, layout_.DeleteButton(), kDeleteLine, kDeletePicture, kFnDelete);
    place(page_back_, layout_.PageBack(), kPageBack, kBackPicture, 0);

    // In search mode the quantity field keeps its place outside quantity mode.
    const bool quantity_place = quantity_mode_ && !search_;
    const CellRect quantity = layout_.QuantityField(quantity_place);
    quantity_.Init(&window_, quantity.left, quantity.top, quantity.width, "1",
                   static_cast<int>(EditType::Calculator), true, -1,
                   Translate(quantity_place ? "Quantity" : "Qt"), KeyForFunction(kFnQuantity), 9, false, 0);
    quantity_.SetPrecision(3);
    // 1 is the resting value: TakeQuantity reads it as nothing typed, so the field goes back to 1
    // after each article.
    quantity_.SetDouble(1);

    place(layer_, layout_.LayerButton(), kLayer, kLayerPicture, 0);
    layer_.SetType(kButtonToggle);
    place(meal_, layout_.MealButton(), kMealButton, kMealPicture, 0);
    meal_.Hide();
    place(cancel_, layout_.CancelButton(), kCancel, kCancelPicture, 0);
    place(discount_, layout_.DiscountButton(), kDiscount, kDiscountPicture, kFnDiscount);
    const bool delivery = HasLocalOption(local_, kLocalDelivery);
    place(transfer_, layout_.TransferButton(), kTransfer,
          delivery ? kDeliveryTransferPicture : kTransferPicture,
          delivery ? kFnDeliveryTransfer : kFnTransfer);
    place(subtotal_, layout_.SubtotalButton(), kSubtotal, kSubtotalPicture, kFnSubtotal);
    place(pay_, layout_.PayButton(), kPay, kPayPicture, kFnPay);
    place(page_forward_, layout_.PageForward(), kPageForward, kForwardPicture, 0);
}

void SalesScreen::BuildPaymentPanel() {
    const int money = static_cast<int>(EditType::Money);
    const CellRect paid = layout_.PaidField();
    paid_.Init(&window_, paid.left, paid.top, paid.width, "0", money, true, -1, Translate("Paid"),
               KeyForFunction(kFnPaid), 12, false, paid.width / 2);
    const CellRect change = layout_.ChangeField();
    change_.Init(&window_, change.left, change.top, change.width, "0", money, false, -1, Translate("Change"),
                 0, 12, false, change.width / 2);
    const CellRect option = layout_.PaymentOption();
    payment_option_.Init(&window_, option.left, option.top, option.width, option.height,
                         Translate("Payment Option"), -1);
    if (const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName)) {
        for (int i = 0; i < methods->Count(); ++i) {
            const auto method = methods->GetAt<PaymentMethodRecord>(i);
            // The method's code is stored with its row, and PayWithRequest reads it back as the
            // method to pay with.
            if (method && method->forpay && !method->deleted)
                payment_option_.AddItem(method->name, method->code, 0);
        }
    }
    (void)payment_option_.SetSelected(local_.payment_type);
    const CellRect box = layout_.StateBox();
    state_box_.Init(&window_, box.left, box.top, kStateIdleColour, -1, box.height, 0);

    // Amount buttons: one column for every three amounts configured, the last button clears.
    int highest = 0;
    // The search starts at 3 because a single column already has room for amounts 1 and 2 beside
    // the clear button. An amount under either parameter name widens the panel.
    for (int n = 3; n <= 8; ++n) {
        char euro[16], national[16];
        std::snprintf(euro, sizeof euro, "TRECO%d", n);
        std::snprintf(national, sizeof national, "TROCO%d", n);
        if (ParamDecimal(euro) > kEpsilon || ParamDecimal(national) > kEpsilon) highest = n;
    }
    // Nothing above 2 gives 0 / 3 + 1 = 1 column, with 2 amounts and the clear button. A highest
    // amount of 4 gives 2 columns with 5 amounts, and 8 gives 3 columns with 8.
    amount_columns_ = highest / 3 + 1;
    const int count = 3 * amount_columns_;
    for (int k = 0; k < count; ++k) {
        const CellRect r = layout_.AmountButton(k, amount_columns_);
        const bool clear = k == count - 1;
        // The code of amount k steps by 16 from 190, so its index is 11 + k. With at most 8
        // amounts this ends at 18, below the clear button's index of 20.
        amount_buttons_.push_back(std::make_unique<Button>(
            &window_, r.left, r.top, r.width, r.height, clear ? Translate("Clear") : "",
            clear ? kClearAmount : kFirstAmount + 16 * k, kAmountPicture, 0));
    }
    amounts_.assign(count - 1, 0.0);
    for (int k = 1; k < count; ++k) {
        char key[16];
        std::snprintf(key, sizeof key, "TRECO%d", k);
        amounts_[k - 1] = ParamDecimal(key);
        amount_buttons_[k - 1]->SetCaption(FormatMoney(amounts_[k - 1]).CStr());
        // A button that would add nothing is left off the panel.
        if (amounts_[k - 1] < kEpsilon) amount_buttons_[k - 1]->Hide();
    }
}

// The order of the blocks matters: the meal block comes last and shows its button even where the
// search or single-page block has just hidden it.
void SalesScreen::HideForModes() {
    if (search_) {
        for (Component* c :
             std::initializer_list<Component*>{&layer_, &consumption_, &paid_, &change_, &payment_option_,
                                               &request_total_, &meal_, &state_box_})
            c->Hide();
        for (auto& button : amount_buttons_) button->Hide();
    }
    if (layout_.single_page) {
        page_back_.Hide();
        page_forward_.Hide();
        if (!quantity_mode_) quantity_.Hide();
        layer_.Hide();
        meal_.Hide();
        state_box_.Hide();
    }
    // The toggle swaps the operations with the payment panel, a choice that exists in quantity
    // mode alone; a refund local does without it there too.
    if (HasLocalOption2(local_, kLocal2Refund) || !quantity_mode_) layer_.Hide();
    // At the counter the amount paid stands for the request's total, and the lines take its place.
    if (quick_mode_) request_total_.Hide();
    // With meals in use the meal button takes the place of the quantity field or the transfer.
    if (HasLocalOption(local_, kLocalMealButton) && GetCurrentMeal() != 0) {
        meal_.SetVisibleState(true);
        if (quantity_mode_)
            quantity_.Hide();
        else
            transfer_.Hide();
    }
}

// Layer 1 holds the table's operations and lines, layer 2 the payment panel. It runs after the
// components exist, because the layers are given pointers to them.
void SalesScreen::AssignLayers() {
    std::vector<Component*> operations{&discount_, &table_lines_};
    // In portrait these four are left out of the layer, so the toggle does not take them away.
    if (!layout_.portrait)
        for (Component* c : std::initializer_list<Component*>{&pay_, &transfer_, &cancel_, &subtotal_})
            operations.push_back(c);
    // In quick mode RefreshTotals itself shows and hides this field, so it is kept out of the
    // layer.
    if (!quick_mode_) operations.push_back(&consumption_);
    window_.SetComponentsLayer(1, static_cast<int>(operations.size()), operations.data());

    std::vector<Component*> panel{&payment_option_, &paid_, &change_, &state_box_};
    for (auto& button : amount_buttons_) panel.push_back(button.get());
    if (quantity_mode_ && !quick_mode_) panel.push_back(&quantity_);
    window_.SetComponentsLayer(2, static_cast<int>(panel.size()), panel.data());
    Component* meal = &meal_;
    // In quantity mode the meal button takes the place of the quantity field, so it belongs to the
    // payment layer as that field does.
    window_.SetComponentsLayer(quantity_mode_ ? 2 : 0, 1, &meal);

    // In table mode an open table starts with its operations in view. The pressed state (1) goes
    // with layer 1 and the released state (0) with layer 2, the same rule as 2 - state in
    // OnPaymentPanel.
    const bool pressed = HasLocalOption2(local_, kLocal2TableMode) && table_->state.is_open;
    layer_.SetState(pressed ? 1 : 0);
    window_.SetActiveLayer(quantity_mode_ && !pressed ? 2 : 1);
}

void SalesScreen::BringSourceLines() {
    if (!source_) return;
    if (locked_) {
        // A reprint of a closed document: its lines are the table's, and nothing may be added.
        table_->Open(employee_.code, 0, 0);
        table_->lines = source_->lines;
        table_->NumberPendingLines();
        // The lines were replaced directly, so numbering and total have to be brought into line by
        // hand.
        table_->RecalcTotal();
        for (Component* c : std::initializer_list<Component*>{&request_, &delete_, &cancel_, &transfer_,
                                                              &discount_, &new_lines_list_})
            c->Disable();
    } else {
        new_lines_ = source_->lines;
        // RegisterOrderAndSave receives 0 instead of 1 for this flag with the copied lines.
        first_request_ = false;
    }
}

void SalesScreen::Teardown() {
    // Comes first, while the page lists and buttons that give the chosen codes are still as the
    // user left them.
    RememberPositions();
    // The table outlives this screen, so it must let go of the list and the field before they are
    // destroyed.
    UnbindViews();
    // The scale points at quantity_, a member of this object, and would be left with a dangling
    // pointer.
    Scale().target = nullptr;
    Mesa::SetTableChangedHook(nullptr);
    if (Table* sessions = Table::Lookup(SessionRecord::kTableName))
        sessions->RemoveListener(&SignalCardEvent);
    window_.hide();
    if (locked_ && source_ && table_->state.is_open) {
        // The document opened for a reprint is closed empty again.
        table_->lines.Clear();
        table_->NumberPendingLines();
        table_->RecalcTotal();
        PaymentSet payments;
        payments.employee = employee_.code;
        // When the closing reports something other than Sent, the emptied table is written here.
        if (table_->CloseDocument(payments, 0, false) != Mesa::CloseResult::Sent) table_->Save(true);
    }
    // Every change was saved when it was made; releasing needs no further write.
    if (table_->LockHeld()) table_->Unlock(false);
}

// Places the buttons of one page row, spread evenly between the arrows (or over the whole row when
// there is one page); places beyond the entries are hidden.
void SalesScreen::PlaceRowButtons(std::vector<std::unique_ptr<Button>>& buttons,
                                  const std::vector<int>& entries, int page, int per_page, int row,
                                  bool arrows, int kind) {
    buttons.clear();
    // The entries are shared out over the pages instead of filling the first ones. 8 entries with
    // 6 a page need 2 pages, so n is 4 and the pages show 4 and 4, not 6 and 2.
    const int pages = PageCount(static_cast<int>(entries.size()), per_page);
    const int n = std::max(1, PageCount(static_cast<int>(entries.size()), pages));
    const int width = arrows ? layout_.Width() - 12 : layout_.Width();
    const int offset = arrows ? 6 : 0;
    const int height = layout_.RowHeight();
    for (int j = 0; j < n; ++j) {
        // Both edges come from the same formula, so neighbours meet without a gap. 68 columns over
        // 6 buttons start at 0, 11, 22 and 34: the widths differ by a column at most.
        const int x0 = offset + SpreadStart(j, n, width), x1 = offset + SpreadStart(j + 1, n, width);
        // ChosenFamily and ChosenSubFamily repeat this sum with the number of buttons as n, so
        // hidden places must stay in the list.
        const size_t index = static_cast<size_t>(page * n + j);
        // The button starts with code -1 and gets an action when an entry stands behind it. The
        // page builders refuse a remembered button whose code is still negative.
        auto button = std::make_unique<Button>(&window_, x0, row, x1 - x0, height, "", -1, 255, 0);
        button->SetType(5);
        button->SetTextSize(caption_size_);
        if (index >= entries.size()) {
            button->Hide();
        } else {
            const int code = entries[index];
            button->code = j * 16 + kind;
            if (code == 0) {
                button->SetCaption(Translate("Fast\\Pages"));
                button->SetColor(kFastPagesColour);
            } else if (code < kFirstFamilyCode) {
                const Table* params = Table::Lookup(TypedParamRecord::kTableName);
                // The parameter's code is a text column, so the number is written out as text for
                // the search.
                char key[12];
                std::snprintf(key, sizeof key, "%d", code);
                const auto page_record =
                    params ? params->GetWhere<TypedParamRecord>({{"param_type", "PAGR"}, {"code", key}})
                           : std::nullopt;
                if (page_record) {
                    button->SetCaption(page_record->description);
                    button->SetColor(kFastPagesColour);
                } else {
                    // A page whose parameter cannot be found gets its action taken away again.
                    button->code = -1;
                }
            } else if (const Table* families = Table::Lookup(FamilyRecord::kTableName)) {
                if (const auto family = families->GetByCode<FamilyRecord>(code)) {
                    button->SetCaption(ButtonText(family->button_name).CStr());
                    button->SetColor(FamilyColourWord(family->button_color));
                }
            }
        }
        buttons.push_back(std::move(button));
    }
}

void SalesScreen::BuildFamilyPage() {
    families_ = ListFamilyPages(*table_, 0, 0);
    const int pages = PageCount(static_cast<int>(families_.size()), families_per_page_);
    // The key carries the employee, so colleagues keep their own place: employee 7 has
    // "PPFE000007".
    family_page_ = RecallInt("PPFE%06d", employee_.code);
    // The list may have shrunk since the page was remembered; a page out of range falls back to
    // the first.
    if (family_page_ < 0 || family_page_ >= pages) family_page_ = 0;
    const bool arrows = pages > 1;
    family_back_.SetVisibleState(arrows && !layout_.single_page);
    family_forward_.SetVisibleState(arrows && !layout_.single_page);
    PlaceRowButtons(family_buttons_, families_, family_page_, families_per_page_, 0, arrows, kKindFamily);
    // The buttons are hidden but still built, because ChosenFamily needs their number and the
    // sub-family page depends on its answer.
    if (layout_.single_page)
        for (auto& button : family_buttons_) button->Hide();
    // The key also holds the page ("PBFP01E000007" for page 1 of employee 7), so family_page_ must
    // be settled before this read.
    family_button_ = RecallInt("PBFP%02dE%06d", family_page_, employee_.code);
    if (family_button_ < 0 || family_button_ >= static_cast<int>(family_buttons_.size()) ||
        family_buttons_[family_button_]->code < 0)
        family_button_ = 0;
}

int SalesScreen::ChosenFamily() const {
    const int n = static_cast<int>(family_buttons_.size());
    // On page 1 of a row with 4 buttons, button 2 stands for entry 1 * 4 + 2 = 6. The result is -1
    // when no entry is there, as before the first build.
    const size_t index = static_cast<size_t>(family_page_ * n + family_button_);
    return index < families_.size() ? families_[index] : -1;
}

int SalesScreen::ChosenSubFamily() const {
    const int n = static_cast<int>(sub_buttons_.size());
    const size_t index = static_cast<size_t>(sub_page_ * n + sub_button_);
    return index < subs_.size() ? subs_[index] : -1;
}

void SalesScreen::BuildSubFamilyPage() {
    // The family row is marked here and not in BuildFamilyPage, so a press on a family, which does
    // not rebuild that row, still moves the mark.
    for (size_t j = 0; j < family_buttons_.size(); ++j)
        family_buttons_[j]->SetState(static_cast<int>(j) == family_button_ ? 1 : 0);
    const int family = ChosenFamily();
    // For the fast pages entry the family is 0, and the list then holds the fast pages in place of
    // sub-families.
    subs_ = ListFamilyPages(*table_, family, 1);
    const int pages = PageCount(static_cast<int>(subs_.size()), subs_per_page_);
    // The key uses the family without its two zeros: 1200 gives "PPSF012E000007" for employee 7.
    // RememberPositions and RunAction write this key and must keep the same format.
    sub_page_ = RecallInt("PPSF%03dE%06d", family / 100, employee_.code);
    if (sub_page_ < 0 || sub_page_ >= pages) sub_page_ = 0;
    const bool arrows = pages > 1;
    sub_back_.SetVisibleState(arrows && !layout_.single_page);
    sub_forward_.SetVisibleState(arrows && !layout_.single_page);
    PlaceRowButtons(sub_buttons_, subs_, sub_page_, subs_per_page_, layout_.RowHeight(), arrows,
                    kKindSubFamily);
    if (layout_.single_page)
        for (auto& button : sub_buttons_) button->Hide();
    sub_button_ = RecallInt("PBS%03d%02d%06d", family / 100, sub_page_, employee_.code);
    if (sub_button_ < 0 || sub_button_ >= static_cast<int>(sub_buttons_.size()) ||
        sub_buttons_[sub_button_]->code < 0)
        sub_button_ = 0;
}

void SalesScreen::BuildProductPage() {
    for (size_t j = 0; j < sub_buttons_.size(); ++j)
        sub_buttons_[j]->SetState(static_cast<int>(j) == sub_button_ ? 1 : 0);
    const int sub = ChosenSubFamily();
    // Without a chosen sub-family the page is built empty, and its places are hidden.
    products_ = sub < 0 ? PageProducts{} : ListPageProducts(*table_, sub);
    const int count = static_cast<int>(products_.products.size());
    const int maximum = layout_.single_page ? 56 : (layout_.portrait && layout_.side_list ? 12 : 24);
    product_pages_ = PageCount(count, maximum);
    grid_ = ChooseProductGrid(count, maximum);
    product_page_ = RecallInt("PPA%05d%06d", sub, employee_.code);
    if (product_page_ < 0 || product_page_ >= PageCount(count, grid_.Capacity())) product_page_ = 0;
    // Counted with the grid's real capacity, not the maximum. 25 products with a maximum of 24 get
    // a 3 by 5 grid and so 2 pages of 15 places; the arrows turn by this number.
    product_pages_ = PageCount(count, grid_.Capacity());
    page_back_.SetEnableState(product_pages_ > 1);
    page_forward_.SetEnableState(product_pages_ > 1);

    const CellRect area = layout_.ProductArea(products_.auto_addon);
    product_buttons_.clear();
    for (int s = 0; s < grid_.Capacity(); ++s) {
        const int row = s / grid_.columns, column = s % grid_.columns;
        // As in the rows above, each edge is computed from the whole area, so rounding leaves no
        // gaps between cells.
        const int x0 = area.left + column * area.width / grid_.columns;
        const int x1 = area.left + (column + 1) * area.width / grid_.columns;
        const int y0 = area.top + row * area.height / grid_.rows;
        const int y1 = area.top + (row + 1) * area.height / grid_.rows;
        auto button =
            std::make_unique<Button>(&window_, x0, y0, x1 - x0, y1 - y0, "", s * 16 + kKindProduct, 255, 0);
        // The button's code holds the place on the page, while this index adds the pages before
        // it. ChooseProduct repeats the sum.
        const size_t index = static_cast<size_t>(product_page_ * grid_.Capacity() + s);
        // A product that has vanished from the catalogue leaves a hidden place, so that the
        // products behind it keep their positions.
        const auto product =
            index < products_.products.size() ? LookupProduct(products_.products[index]) : std::nullopt;
        if (product) {
            SetArticleButton(*button, *product, code_badges_);
            button->SetTextSize(caption_size_);
        } else {
            button->Hide();
        }
        product_buttons_.push_back(std::move(button));
    }
    extras_.SetVisibleState(products_.auto_addon);
    if (products_.auto_addon) {
        ShowFollowUps(last_selected_product_);
    } else {
        for (Button& button : follow_ups_) button.Hide();
    }
}

// The products most often ordered after this one, in the follow-up column.
void SalesScreen::ShowFollowUps(int product) {
    ShowFollowUpProducts(product, follow_ups_, follow_up_products_, layout_, code_badges_);
}

void SalesScreen::RememberPositions() const {
    const int family = ChosenFamily();
    // The keys must match those the page builders read. The page goes into the key of its button,
    // so both have to belong to the same moment.
    RememberInt(false, family_page_, "PPFE%06d", employee_.code);
    RememberInt(false, family_button_, "PBFP%02dE%06d", family_page_, employee_.code);
    // Without this test a missing family would be stored as family 0, since -1 / 100 is 0, and
    // would overwrite the position kept for the fast pages.
    if (family >= 0) {
        RememberInt(false, sub_page_, "PPSF%03dE%06d", family / 100, employee_.code);
        RememberInt(false, sub_button_, "PBS%03d%02d%06d", family / 100, sub_page_, employee_.code);
    }
    const int sub = ChosenSubFamily();
    if (sub >= 0) RememberInt(false, product_page_, "PPA%05d%06d", sub, employee_.code);
}

SalesScreenResult SalesScreen::Run() {
    // An open table that already knows its number of clients is not asked for it again.
    if (table_->state.is_open && table_->header.persons != 0) persons_ = table_->header.persons;
    // The order of the steps counts: the modes fix the layout, the layout places the components,
    // and hiding, enabling and layering need the components to exist. BringSourceLines comes last
    // because it disables some of the buttons again.
    ReadModes();
    origin_ = FindOrigin(OriginKind::Terminal, ThisTerminal.number);
    BuildWindow();
    HideForModes();
    EnableButtons();
    AssignLayers();
    BringSourceLines();

    BindViews();
    // From here on the scale is tied to this screen's quantity field, until Teardown takes it
    // away.
    Scale().target = &quantity_;
    Mesa::SetTableChangedHook([](int number) { (void)ExistsAutomaticProduct(number); });
    // A clock-in, clock-out or cashier operation written anywhere ends the wait, so that the next
    // pass checks the employee and the cashier again.
    if (Table* sessions = Table::Lookup(SessionRecord::kTableName)) sessions->AddListener(&SignalCardEvent);
    // Performance test: one of every product.
    if (const auto test = ProgramSettings.Get("TESTREQUEST");
        test && !test->IsEmpty() && !(locked_ && source_)) {
        AddEveryProduct(new_lines_, *table_, employee_.code);
        ShowNewLines();
    }

    if (ListFamilyPages(*table_, 0, 0).empty()) {
        (void)ErrorBox(ErrorType::Database, Translate("No defined families"));
        // Views, hooks and lock are already in place, so this early way out has to undo them too.
        Teardown();
        return SalesScreenResult::Done;
    }
    refresh_ = kRefreshFamilyPage;
    while (!exit_request_) {
        // The levels are rebuilt from the top down, because each reads the choice made in the one
        // above.
        if (refresh_ >= kRefreshFamilyPage) BuildFamilyPage();
        if (refresh_ >= kRefreshSubFamilyPage) {
            BuildSubFamilyPage();
            // Shown when the chosen family has no usable sub-family. The break leads to Teardown
            // like a normal exit.
            if (subs_.empty()) {
                (void)ErrorBox(ErrorType::Database, Translate("No defined sub-families"));
                break;
            }
        }
        if (refresh_ >= kRefreshProducts) BuildProductPage();
        // Cleared before Pass, so that what the actions ask for stays set for the next turn of the
        // loop.
        refresh_ = kRefreshNone;
        Pass();
    }
    Teardown();
    return logged_out_ ? SalesScreenResult::LoggedOut : SalesScreenResult::Done;
}

void SalesScreen::RefreshTotals() {
    state_box_.SetColor(table_->lines.Count() > 0 ? kStateBusyColour : kStateIdleColour);
    request_total_.SetDouble(new_lines_.NetTotal());
    // After a payment the fields keep the amount received and the change for the cashier to read.
    if (paid_state_) return;
    // Quick mode counts what is on the table; otherwise the new lines are due too. With 20.00
    // paid, 7.50 on the table and 5.00 new, the change is 7.50.
    const double due = quick_mode_ ? TableTotal() : new_lines_.NetTotal() + TableTotal();
    double change = paid_.GetDouble() - due;
    const bool negative = change < -kEpsilon;
    // With nothing typed the field shows 0 and not the whole amount as a minus. The sign was taken
    // before, so the colour still tells that money is due.
    if (std::fabs(paid_.GetDouble()) < kEpsilon && negative) change = 0;
    change_.SetBackColor(negative ? kNegativeChangeColour : kChangeColour);
    change_.SetDouble(change);
    if (quick_mode_ && !search_) {
        const bool has_lines = table_->lines.Count() > 0;
        // In quick mode the two fields take turns: the quantity while the table is empty, the
        // consumption once it has lines.
        consumption_.SetVisibleState(has_lines);
        quantity_.SetVisibleState(!has_lines);
        if (has_lines) ShowChangeOnDisplay(*table_, &new_lines_, TableTotal(), change);
    }
}

void SalesScreen::AskPersonsFirst() {
    if (!HasLocalOption(local_, kLocalGuestsFirst)) return;
    // Asks again until a number is accepted. A negative answer leaves persons_ negative, so it
    // also repeats the question.
    while (persons_ < 0) {
        const int answer = InputNumberDialog(Translate("# Clients"), 3);
        const int warn = ProgramSettings.GetInt("WarnClients");
        // WarnClients is the largest number accepted without a question; 0 turns the question off.
        // With 20 set, 21 has to be confirmed and 20 does not.
        if (warn != 0 && warn < answer) {
            const String text = String::Format(Translate("Are you sure you want to set %d clients?"), answer);
            if (!ConfirmBox(text.CStr(), Translate("Yes"), Translate("No"), kOkButtonColour,
                            kCancelButtonColour, nullptr))
                continue;
        }
        // Zero clients is refused unless the local allows it; otherwise it would pass as a known
        // number and the question would not come back.
        if (answer == 0 && !HasLocalOption(local_, kLocalZeroGuestsAccepted)) continue;
        persons_ = answer;
    }
}

void SalesScreen::ShowTitle() {
    if (search_) {
        window_.SetCaption(Translate("Search open tables"));
        return;
    }
    String title = String::Format("%s - %s", table_->DisplayName(false).CStr(), employee_.internal_name);
    if (HasLocalOption2(local_, kLocal2Refund)) title.AppendFormat(" - (%s)", Translate("Refund"));
    window_.SetCaption(title.CStr());
}

// One pass of the event loop: refresh, wait, take the input and run the actions.
void SalesScreen::Pass() {
    // Drops what an earlier read left behind, so that TakeInput sees data from this wait.
    ClearCardData();
    // The customer screen hides the sale a while after the last change unless lines are pending.
    SetCustomerScreenAutoHide(new_lines_.IsEmpty());
    RefreshTotals();
    AskPersonsFirst();
    // A cancelled wait leaves before the check for products left, so the new lines are given up
    // and the employee is logged out.
    if (!WaitForDrawerClosed(employee_.code, !new_lines_.IsEmpty())) {
        exit_request_ = true;
        logged_out_ = true;
        return;
    }
    ShowTitle();

    int code = Window::DoEvents(&window_, new_lines_.IsEmpty() ? 1 : 0, 2, 0);
    const bool pressed = code >= 0;
    // Automatic products stand in for the input as a selection. The code is then not negative, so
    // the pass goes on to the queue, and the product page is built again after it.
    if (AutomaticProductsPending) {
        AutomaticProductsPending = false;
        refresh_ = std::max(refresh_, static_cast<int>(kRefreshProducts));
        code = kKindSelection;
    }
    // The two tests collect reasons to leave; the checks below can still take the request back.
    if (PendingToolbarCommand != kToolbarNone) exit_request_ = true;
    if (TerminalCashierClosed()) exit_request_ = true;

    // TakeInput does its work itself and leaves code negative, so without an exit request the pass
    // ends a few steps below, before the queue.
    if (!pressed && code < 0) (void)TakeInput(code);
    // The colour of the discount button doubles as the record of whether a discount is possible
    // now; OnTableOperation tests the same look.
    if (code == kDiscount && discount_.GetColor() != kDiscountEnabledLook) {
        // Without the discount right the button asks for a product by its code.
        if (auto request = RequestByCodeDialog(local_.code, employee_.code)) {
            AddArticle(*request);
            return;
        }
        code = -1;
    }
    if (!new_lines_.IsEmpty() && !search_ && exit_request_) {
        (void)ErrorBox(ErrorType::Access, Translate("There are products left."));
        exit_request_ = false;
        // The toolbar command is cleared with the request, or the next pass would read it and try
        // to leave again.
        PendingToolbarCommand = kToolbarNone;
    }
    // Comes after the check for products left, so a clocked-out employee has to leave even with
    // lines on the screen.
    if (!EmployeeClockedIn(employee_.code)) {
        (void)ErrorBox(ErrorType::Access, Translate("Employee has clocked-out"));
        exit_request_ = true;
        logged_out_ = true;
        return;
    }
    if (code < 0 && !exit_request_) return;
    // Just the search screen gets here with lines left, as the check above has already kept the
    // others in. Without the right to delete, the user cannot abandon the lines by leaving.
    if (exit_request_ && !new_lines_.IsEmpty() && !delete_.IsEnabled()) {
        Beep();
        exit_request_ = false;
        PendingToolbarCommand = kToolbarNone;
    }
    // The first input after a payment wipes its figures. It must happen before the queue runs, so
    // that an amount button starts from 0 and not from the last sale.
    if (paid_state_) {
        paid_.SetDouble(0);
        change_.SetDouble(0);
        change_.SetBackColor(kChangeColour);
        paid_state_ = false;
    }
    if (code >= 0) RunQueue(code);
}

void SalesScreen::RunQueue(int code) {
    queue_.clear();
    queue_.push_back(code);
    actions_this_pass_ = 0;
    // Actions may add codes while the queue runs; these follow in the same pass. The code is taken
    // off before its action starts, and the count is what OnTransfer tests against its limit.
    while (!queue_.empty()) {
        const int next = queue_.front();
        queue_.pop_front();
        ++actions_this_pass_;
        RunAction(next);
    }
}

void SalesScreen::RunAction(int code) {
    if (code < 0) return;
    // For a button of a row or the grid the index is its place: code 45 is 2 * 16 + 13, the third
    // family button.
    const int index = code / 16;
    switch (code % 16) {
        case kKindSelection:
            OnSelection();
            break;
        case 1:
        case 2: {
            const int pages = PageCount(static_cast<int>(families_.size()), families_per_page_);
            if (pages <= 1) break;
            // The positions of the page being left are stored first. For the new page just its
            // number is written, since its chosen button is read back by BuildFamilyPage.
            RememberPositions();
            // Going back adds pages - 1 before the remainder, which wraps without a negative
            // number: from page 0 of 3, (0 + 2) % 3 is page 2.
            family_page_ = (family_page_ + (code == kFamilyForward ? 1 : pages - 1)) % pages;
            RememberInt(false, family_page_, "PPFE%06d", employee_.code);
            refresh_ = kRefreshFamilyPage;
            break;
        }
        case 3:
        case 4: {
            const int pages = PageCount(static_cast<int>(subs_.size()), subs_per_page_);
            if (pages <= 1) break;
            RememberPositions();
            sub_page_ = (sub_page_ + (code == kSubFamilyForward ? 1 : pages - 1)) % pages;
            // BuildSubFamilyPage takes the page from memory and not from the member, so without
            // this write the arrow would have no effect.
            RememberInt(false, sub_page_, "PPSF%03dE%06d", ChosenFamily() / 100, employee_.code);
            refresh_ = std::max(refresh_, static_cast<int>(kRefreshSubFamilyPage));
            break;
        }
        case 5:
        case 6:
            if (product_pages_ > 1) {
                product_page_ =
                    (product_page_ + (code == kPageForward ? 1 : product_pages_ - 1)) % product_pages_;
                // Stored for the same reason: BuildProductPage reads the page back by this key.
                RememberInt(false, product_page_, "PPA%05d%06d", ChosenSubFamily(), employee_.code);
                refresh_ = std::max(refresh_, static_cast<int>(kRefreshProducts));
            }
            break;
        case 7:
            OnDeleteLine();
            break;
        case 8:
            if (search_) {
                // On the search screen the request button looks for open tables with the keyed
                // lines. Local 0 is passed on as -1.
                SearchTableDialog(new_lines_, table_->state.local_code != 0 ? table_->state.local_code : -1,
                                  employee_.code);
                // The screen of the table found set its own hooks and took them away on leaving.
                Mesa::SetTableChangedHook([](int number) { (void)ExistsAutomaticProduct(number); });
                if (Table* sessions = Table::Lookup(SessionRecord::kTableName))
                    sessions->AddListener(&SignalCardEvent);
            } else {
                OnRequest();
            }
            break;
        case 9:
            OnSubtotal();
            break;
        case kKindTableOperation:
            OnTableOperation(code);
            break;
        case kKindProduct:
            ChooseProduct(code);
            break;
        case kKindSubFamily:
            if (index < static_cast<int>(sub_buttons_.size())) {
                RememberPositions();
                sub_button_ = index;
                RememberPositions();
                refresh_ = std::max(refresh_, static_cast<int>(kRefreshSubFamilyButton));
            }
            break;
        case kKindFamily:
            if (index < static_cast<int>(family_buttons_.size())) {
                // The old family's positions are stored while family_button_ still points at it.
                // Afterwards just the new button is written, because sub_page_ and sub_button_
                // still belong to the old family.
                RememberPositions();
                family_button_ = index;
                RememberInt(false, family_button_, "PBFP%02dE%06d", family_page_, employee_.code);
                refresh_ = std::max(refresh_, static_cast<int>(kRefreshFamilyButton));
            }
            break;
        case kKindPaymentPanel:
            OnPaymentPanel(index);
            break;
        default:
            break;
    }
}

// Card reads and keys that arrive while no component was pressed become actions.
bool SalesScreen::TakeInput(int& code) {
    if (CardDataPending()) {
        // Taken out before ClearCardData, as the text is needed for the product search after it.
        const String text = CardDataText();
        if (CardDataIs(kCardBarCode)) {
            ClearCardData();
            const auto match = FindProductByBarcode(text.View());
            if (!match) {
                (void)ErrorBox(ErrorType::Database, Translate("Unknown product"));
                return false;
            }
            const auto product = LookupProduct(match->product);
            // An excluded product is passed over without a message, unlike an unknown bar code.
            if (!product ||
                ProductExcluded(product->code, product->family_code, local_.code, ThisTerminal.number))
                return false;
            ArticleRequest request;
            request.product = match->product;
            request.quantity = match->quantity;
            request.serial = match->serial;
            // The price inside the code counts only when BCDPRC is set and the price is above
            // zero. Otherwise the request keeps its unset price and TakePrice looks it up.
            if (GetParamInt("BCDPRC", 0) != 0 && match->price > kEpsilon) {
                request.price = match->price;
                request.price_from_code = true;
            }
            AddArticle(request);
            return true;
        }
        if (const auto card_employee = FindEmployeeByCard()) {
            ClearCardData();
            // A second read of the current employee's card goes back to whoever opened the screen.
            // If A opened it and B's card took over, B's card again returns to A, while A's own
            // card changes nothing.
            const int target = card_employee->code == employee_.code ? entry_employee_ : card_employee->code;
            if (target == employee_.code) return false;
            if (const auto next = LookupEmployee(target); next && SwitchSalesEmployee(*next)) return true;
            return false;
        }
        return false;
    }
    if (!KeyAvailable()) return false;
    const KeyEvent key = GetKey();
    const Table* keys = Table::Lookup(FunctionKeyRecord::kTableName);
    // Keys are bound per terminal, so the same key can do different things on two terminals.
    const auto binding = keys ? keys->Get<FunctionKeyRecord>({ThisTerminal.number, key.code}) : std::nullopt;
    if (binding) {
        const int function = binding->mtec_func;
        const int value = binding->mtec_valo;
        // Function 3 adds the product with the bound order code, 7 clears the new lines and 30
        // picks the bound payment option. Another bound function does nothing here and does not
        // fall through to the digit test.
        if (function == 3) {
            const int product = ProductCodeByOrderCode(value);
            const auto article = LookupProduct(product);
            if (article &&
                !ProductExcluded(product, article->family_code, local_.code, ThisTerminal.number)) {
                ArticleRequest request;
                request.product = product;
                AddArticle(request);
                return true;
            }
        } else if (function == 7) {
            ClearNewLines();
            return true;
        } else if (function == 30) {
            (void)payment_option_.SetSelected(value);
        }
        return false;
    }
    if (key.character >= '0' && key.character <= '9') {
        // The digit is put back, so that the dialog reads it as the first one of the code.
        UngetKey(key.code, key.character);
        if (auto request = RequestByCodeDialog(local_.code, employee_.code)) {
            AddArticle(*request);
            return true;
        }
    }
    (void)code;
    return false;
}

void SalesScreen::EnableButtons() {
    EnableSalesButtons(employee_,
                       {&quantity_, &delete_, &transfer_, &pay_, &discount_, &cancel_, &subtotal_, &request_},
                       *table_, HasLocalOption(local_, kLocalDelivery));
}

// The checks come before the first change, so a refusal leaves the current employee in charge.
// Both the clock-in and the table's own access rule must hold, besides the right to the sales
// screen.
bool SalesScreen::SwitchSalesEmployee(const EmployeeRecord& next) {
    constexpr int kOpSalesScreen = 300;
    if (!EmployeeClockedIn(next.code)) {
        (void)ErrorBox(ErrorType::Access, Translate("Must clock-in to make requests."));
        return false;
    }
    if (!AccessLevelAllows(next.category, kOpSalesScreen)) {
        (void)ErrorBox(ErrorType::Access, Translate("Permission not granted for this option"));
        return false;
    }
    if (!table_->MayAccess(next.code)) {
        (void)ErrorBox(ErrorType::Access, Translate("Cannot access this table."));
        return false;
    }
    // A table of an employee's own consumption stays with its employee; the refusal is silent.
    if (table_->employee_consumption) return false;
    employee_ = next;
    SetCurrentEmployee(next.code, false);
    // The buttons depend on the employee's rights and must be set again, and the lines already
    // keyed are moved to the new code.
    EnableButtons();
    new_lines_.SetEmployee(next.code);
    return true;
}

// Saves the table to its file and every terminal; the screen keeps the lock.
void SalesScreen::SaveTable() { table_->Save(true); }

void SalesScreen::ClearNewLines() {
    new_lines_.Clear();
    new_lines_list_.Clear();
    quantity_.SetDouble(1);
}

void SalesScreen::OnSelection() {
    const int selected = SelectedNewLine();
    if (selected < 0) return;
    const int product = new_lines_.At(selected).main.product_code;
    // The follow-up column is filled again just when another product is chosen, not for each press
    // on the same line.
    if (products_.auto_addon && product != last_selected_product_) ShowFollowUps(product);
    last_selected_product_ = product;
}

void SalesScreen::OnSubtotal() {
    if (!table_->state.is_open) return;
    if (HasLocalOption2(local_, kLocal2PartialSubtotal)) {
        // The dialog works on the screen's hold of the table and writes what it marked.
        table_->PartialSubtotalDialog(employee_);
    } else {
        table_->PrintSubtotal(employee_.code, false, origin_);
        // The bill used the screen's hold on the table, so its printed mark is written here.
        SaveTable();
    }
    table_->RefreshViews();
}

void SalesScreen::OnTableOperation(int code) {
    const bool transfer_allowed_closed =
        HasLocalOption(local_, kLocalDelivery) || HasLocalOption2(local_, kLocal2TableMode);
    // A closed table offers no operation but the transfer, and that in a delivery or table-mode
    // local alone.
    if (!table_->state.is_open && !(code == kTransfer && transfer_allowed_closed)) return;
    if (!table_->MayAccess(employee_.code)) return;
    // Cancelling stays open with a negative total, since it is a way to change the lines that
    // caused it.
    if (table_->header.total < -kEpsilon && code != kCancel) {
        WarningBox(Translate("Document total cannot be negative"));
        return;
    }
    // Table and state are noted before the operation, because a transfer can put another table in
    // table_.
    const Mesa* served = table_;
    const bool was_open = table_->state.is_open != 0;
    if (code == kPay) OnPay();
    if (code == kTransfer) OnTransfer();
    if (code == kCancel) {
        if (MayCancelLines(*table_, employee_.code)) {
            // The dialogs work on the screen's hold of the table and write what they changed.
            table_->CancelDialog(employee_);
            DisplayTableTotal(*table_, &new_lines_, false, false);
        } else {
            (void)ErrorBox(ErrorType::Access, Translate("You can not cancel after printing a subtotal."));
        }
    }
    if (code == kDiscount && discount_.GetColor() == kDiscountEnabledLook) {
        table_->DiscountDialog(employee_);
        DisplayTableTotal(*table_, &new_lines_, false, false);
    }
    table_->RefreshViews();
    // Only a table that the operation closed ends the screen: not one switched to, nor a closed table
    // whose transfer first sends what was keyed.
    if (table_ == served && was_open && !table_->state.is_open &&
        HasLocalOption(local_, kLocalCloseScreenOnClose))
        exit_request_ = true;
}

void SalesScreen::OnTransfer() {
    constexpr int kOpTransferBlockedTable = 322;
    // In table mode a table without a given name changes the screen's table instead; what was
    // keyed goes to the kitchen of this table first.
    if (HasLocalOption2(local_, kLocal2TableMode) && table_->given_name[0] == '\0') {
        // The request runs first and empties the new lines, so the transfer queued behind it
        // passes this test and opens the table dialog.
        if (!new_lines_.IsEmpty() && actions_this_pass_ < kMaxQueuedActions) {
            queue_.push_back(kRequest);
            queue_.push_back(kTransfer);
            return;
        }
        const int number = TableTabsDialog(*table_, employee_);
        if (number >= 1) SwitchTable(number);
        return;
    }
    if (table_->State() == TableState::SubtotalPrinted &&
        !EmployeeMayDo(employee_.code, kOpTransferBlockedTable)) {
        (void)ErrorBox(ErrorType::Access, Translate("This table is blocked."));
        return;
    }
    // The dialog works on the screen's hold of the table and writes what it moved.
    table_->TransferDialog(employee_);
    DisplayTableTotal(*table_, &new_lines_, false, false);
}

// Serves another table on the same screen: the checks of the screen's entry, its lock taken before
// this table's is released (a refusal leaves the screen as it was), then the views follow it.
void SalesScreen::SwitchTable(int number) {
    Mesa* next = FindMesa(number);
    if (!next || next == table_) return;
    if (!next->MayAccess(employee_.code)) {
        (void)ErrorBox(ErrorType::Access, Translate("Cannot access this table."));
        return;
    }
    if (!TableMayBeServed(*next, employee_.code)) return;
    // A local that cannot be found is checked as a default record, as RunSalesScreen does on
    // entry.
    const auto local = LookupLocal(next->state.local_code);
    if (!next->MayReuse(local ? *local : LocalRecord{})) {
        (void)ErrorBox(ErrorType::Database, Translate("This table has been used today."));
        return;
    }
    // The last of the checks, because it is the one that changes something: a return before it
    // leaves both tables' locks as they were.
    if (!MoveTableHold(*table_, *next)) {
        (void)ErrorBox(ErrorType::Share, Translate("Table being used by another terminal."));
        return;
    }
    Log(LogCategory::Flow, 2, "sales screen serves table %d after table %d", number,
        table_->state.table_number);
    // UnbindViews works on table_, so it must run while that is still the old table.
    UnbindViews();
    table_ = next;
    BindViews();
    // The buttons are set from the table as well as from the employee, so a new table needs them
    // set again.
    EnableButtons();
    // The number of clients belonged to the other table and is unknown for this one.
    persons_ = -1;
    // The client of the table left behind must not follow to this one.
    client_ = table_->state.is_open ? table_->header.client_code : kNoClient;
}

void SalesScreen::BindViews() {
    table_->BindLinesList(&table_lines_);
    if (!quick_mode_ || table_->state.is_open) table_->BindTotalField(&consumption_);
    views_bound_ = true;
}

void SalesScreen::UnbindViews() {
    if (!views_bound_) return;
    table_->UnbindTotalField();
    table_->UnbindLinesList();
    views_bound_ = false;
}

void SalesScreen::OnPay() {
    // Noted before the payment, which may close the table; the paid field needs it afterwards.
    const double total_before = table_->header.total;
    // The screen holds the table's lock from entry to exit, so the payment uses that hold.
    SetCustomerScreenAutoHide(false);
    const PayOutcome outcome = table_->Pay(employee_, PayLock::Keep);
    SetCustomerScreenAutoHide(new_lines_.IsEmpty());
    quantity_.SetDouble(1);
    if (table_->state.is_open) {
        // What a payment that took no money added or changed (automatic products, persons) stays
        // with the table; after a partial close the master's registration writes the table's image.
        if (outcome.result != PayResult::PartlyPaid) SaveTable();
        return;
    }
    client_ = kNoClient;
    persons_ = -1;
    // Quantity mode returns to the payment panel to show the result.
    if (quantity_mode_) {
        layer_.SetState(0);
        window_.SetActiveLayer(2);
        // The amount received is worked out backwards: a total of 18.50 with 1.50 change shows
        // 20.00 as paid.
        paid_.SetDouble(total_before + outcome.change);
        change_.SetDouble(outcome.change);
        change_.SetBackColor(kChangeColour);
        paid_state_ = true;
    }
}

void SalesScreen::OnPaymentPanel(int index) {
    if (index == kLayer / 16) {
        // Released (0) shows layer 2, the payment panel; pressed (1) shows layer 1, the
        // operations.
        window_.SetActiveLayer(2 - layer_.GetState());
        if (!quick_mode_) paid_.SetDouble(0);
        // In table mode, changing the panel also sends what was keyed.
        if (HasLocalOption2(local_, kLocal2TableMode) && !new_lines_.IsEmpty()) OnRequest();
        return;
    }
    if (index >= 11 && index <= 19) {
        // Index 11 is the first amount, so 10 is taken off. Repeated presses add up.
        paid_.SetDouble(paid_.GetDouble() + Amount(index - 10));
        const double change = paid_.GetDouble() - new_lines_.NetTotal() - TableTotal();
        // With area 43 set, reaching the amount due sends the request by itself. For 12.50 due, 10
        // does nothing more, and a further 5 makes 15.00, shows 2.50 change and queues the
        // request.
        if (GetAreaParam(local_.code, 43, 0) != 0 && change > -kEpsilon) {
            change_.SetBackColor(kChangeColour);
            change_.SetDouble(change);
            queue_.push_back(kRequest);
        }
        return;
    }
    if (index == kClearAmount / 16) paid_.SetDouble(0);
}

// Sends the new lines to the kitchen (registers them on the table) and, where the local pays with
// the request, pays the table at once.
void SalesScreen::OnRequest() {
    const bool counter =
        HasLocalOption(local_, kLocalQuantityMode) || HasLocalOption2(local_, kLocal2QuickMode);
    // A counter sale, where the request leads to payment, does not accept an order below zero.
    if (counter && new_lines_.NetTotal() < -kEpsilon) return;
    if ((CountryFlags & kCertifiedDocuments) && HasInvalidTaxExemption(*table_, new_lines_) &&
        !ConfirmBox(
            Translate("There are articles in this order that have invalid tax exemption reason. Check the "
                      "Tax Rate table.\nDo you wish to continue?"),
            Translate("Yes"), Translate("No"), kOkButtonColour, kCancelButtonColour, nullptr))
        return;
    // Without new lines there is nothing to register. Quick mode goes on if the table has lines,
    // because there the second press of the button means payment.
    if (new_lines_.IsEmpty() && !(quick_mode_ && table_->lines.Count() > 0)) {
        table_->RefreshViews();
        return;
    }
    switch (AskPurchaseDocument(*table_, new_lines_)) {
        // Dropping clears the lines, while Stop keeps them on the screen for another try.
        case PurchaseDocumentStep::DropLines:
            ClearNewLines();
            return;
        case PurchaseDocumentStep::Stop:
            return;
        case PurchaseDocumentStep::NothingToDo:
        case PurchaseDocumentStep::GoOn:
            break;
    }
    // Read once before anything below can move the toggle. Released means the payment panel is in
    // view and the request may be paid at once.
    const bool layer_released = layer_.GetState() == 0;
    // Outside quick mode the request itself is paid; in quick mode the payment is the later press
    // without new lines.
    const bool will_pay = (quantity_mode_ && !quick_mode_) || (quick_mode_ && new_lines_.IsEmpty());
    // The typed amount must cover the table and the new lines together: with 12.50 due, 10.00 is
    // refused. The epsilon lets an exact 12.50 through in spite of rounding.
    if (layer_released && HasLocalOption(local_, kLocalAmountMustBeTyped) && will_pay &&
        TableTotal() + new_lines_.NetTotal() - kEpsilon > paid_.GetDouble()) {
        WarningBox(Translate("Must type in the value paid by the costumer"));
        return;
    }
    if (table_->State() == TableState::SubtotalPrinted && !EmployeeMayDo(employee_.code, kOpRequestBlocked)) {
        (void)ErrorBox(ErrorType::Access, Translate("This table is blocked."));
        return;
    }
    // The lock has been held since the screen was entered; a lost lock is never worked around.
    if (!table_->LockHeld()) {
        (void)ErrorBox(ErrorType::Share, Translate("Table being used by another terminal."));
        return;
    }
    if (client_ != kNoClient) table_->header.client_code = client_;

    // The second press in quick mode: with the toggle released the table is paid, with it pressed
    // it is just saved.
    if (quick_mode_ && new_lines_.IsEmpty()) {
        if (layer_.GetState() != 0)
            SaveTable();
        else
            (void)PayWithRequest();
    } else {
        // Kept in the member, so a later request for this table does not ask again.
        persons_ = RequestPersons(*table_, new_lines_, local_, persons_);
        if (GetAreaParam(local_.code, 36, 0) != 0) {
            const String name =
                InputTextDialog(Translate("Name"), 32, table_->state.is_open ? table_->given_name : "");
            // An empty answer leaves the name as it is.
            if (!name.IsEmpty()) table_->SetGivenName(name.View());
        }
        const std::optional<RequestResult> result = RegisterOrderAndSave(
            *table_, new_lines_, employee_.code, origin_, persons_, first_request_ ? 1 : 0);
        if (!result) {
            // Refused for want of room: the table is as it was and the new lines wait on the screen.
            ShowNewLines();
            table_->RefreshViews();
            (void)ErrorBox(ErrorType::File, Translate(kNoRoomForOrderText));
            return;
        }
        first_request_ = true;
        if (*result != RequestResult::Ok)
            (void)ErrorBox(ErrorType::Access, RegistrationMessage(*result));
        else if (quantity_mode_ && !quick_mode_ && layer_released)
            (void)PayWithRequest();
    }
    // Of the outcomes of a registration, just the want of room above keeps the new lines; a result
    // other than Ok clears them once its message has been shown.
    ClearNewLines();
    table_->RefreshViews();
    if ((!table_->state.is_open && HasLocalOption(local_, kLocalCloseScreenOnClose)) ||
        HasLocalOption(local_, kLocalCloseScreenAfterRequest))
        exit_request_ = true;
}

// Pays the table right after its request. The table is saved first, so that neither a refused
// payment nor a crash loses lines that the kitchen already has; a refusal leaves it open and unpaid.
bool SalesScreen::PayWithRequest() {
    SaveTable();
    // A printed subtotal stands in for the general right to pay, but the right to pay with the
    // request is needed in both cases.
    const bool may_pay = (EmployeeMayDo(employee_.code, kOpMayPay) || table_->state.subtotal_printed) &&
                         EmployeeMayDo(employee_.code, kOpPayWithRequest);
    bool paid = false;
    if (may_pay && table_->state.is_open) {
        // Where both areas are set the full payment dialog opens; otherwise the amount typed on
        // the panel is used without a further question.
        if (GetAreaParam(local_.code, 53, 0) != 0 && GetAreaParam(local_.code, 60, 0) != 0) {
            paid = table_->Pay(employee_, PayLock::Keep).result == PayResult::Paid;
        } else {
            const int method =
                payment_option_.SelectedIndex() >= 0 ? payment_option_.SelectedCode() : local_.payment_type;
            // Noted before QuickPay, for the same reason as in OnPay: the change is worked out
            // after the table may have closed.
            const double total = table_->header.total;
            paid = table_->QuickPay(employee_.code, origin_, paid_.GetDouble(), method);
            (void)payment_option_.SetSelected(local_.payment_type);
            if (paid) {
                // For a total of 12.50, 20.00 typed shows 7.50 change. With nothing typed the
                // payment counts as exact: 12.50 paid and 0 change.
                const double change = paid_.GetDouble() > total ? paid_.GetDouble() - total : 0.0;
                paid_.SetDouble(std::max(paid_.GetDouble(), total));
                change_.SetDouble(change);
                change_.SetBackColor(kChangeColour);
                paid_state_ = true;
                persons_ = -1;
            }
        }
    }
    client_ = kNoClient;
    // An unpaid table stays in view with its operations: the toggle is set to pressed and its
    // action queued, which switches the layer. By the time it runs OnRequest has cleared the new
    // lines, so table mode does not send them twice.
    if (table_->state.is_open) {
        layer_.SetState(1);
        queue_.push_back(kLayer);
    }
    return paid;
}

// A product button, a follow-up button or the "Extras" dialog chose a product.
void SalesScreen::ChooseProduct(int code) {
    ArticleRequest request;
    // Tested first, because kExtras lies above kFirstFollowUp and would otherwise be taken for a
    // follow-up button.
    if (code == kExtras) {
        const int selected = SelectedNewLine();
        // The extras belong to the line chosen in the list, or to the last product when no line is
        // chosen; 0 means there is none yet.
        const int product =
            selected >= 0 ? new_lines_.At(selected).main.product_code : last_selected_product_;
        if (product == 0) return;
        const auto addon = ExtrasDialog(product, *table_);
        if (!addon) return;
        request.product = *addon;
    } else if (code >= kFirstFollowUp) {
        const int i = (code - kFirstFollowUp) / 16;
        if (i < 0 || i >= kFollowUpButtons || follow_up_products_[i] == 0) return;
        request.product = follow_up_products_[i];
    } else {
        // The fifth button has code 4 * 16 + 11 = 75 and 75 / 16 is 4; on page 1 of a 15-place
        // grid it stands for product 19.
        const size_t index = static_cast<size_t>(product_page_ * grid_.Capacity() + code / 16);
        if (index >= products_.products.size()) return;
        request.product = products_.products[index];
    }
    AddArticle(request);
}

namespace {

bool TableMayBeServed(const Mesa& table, int employee) {
    // The card is checked when a table is about to be opened; one already open skips these tests.
    if (!table.state.is_open) {
        if (const auto series = table.CardSeries()) {
            if (!series->active) {
                (void)ErrorBox(ErrorType::Internal, Translate("This card belongs to an inactive series."));
                return false;
            }
            if (series->needs_activation && !EmployeeMayDo(employee, kOpActivateCard)) {
                (void)ErrorBox(ErrorType::Internal,
                               Translate("This card needs to be manually activated before use."));
                return false;
            }
        }
    }
    constexpr int kBlackList = 3, kEntityTable = 4;
    const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    if (exclusions && exclusions->Exists({0, kBlackList, table.state.table_number, kEntityTable, 0, 0})) {
        (void)ErrorBox(ErrorType::Internal, Translate("This table is marked in the blacklist."));
        return false;
    }
    return true;
}

SalesScreenResult RunSalesScreen(int table_number, int employee_code, int client, const Mesa* source,
                                 bool locked, bool search) {
    const auto employee = LookupEmployee(employee_code);
    if (!employee) {
        (void)ErrorBox(ErrorType::Internal, Translate("Unknown employee"));
        return SalesScreenResult::Done;
    }
    Mesa working;
    Mesa* table = nullptr;
    if (search) {
        const auto local = ChooseLocalDialog();
        if (!local) return SalesScreenResult::Done;
        // The search has no real table. This one lives until the function returns, so it outlasts
        // the screen that points to it.
        working.Init(0, *local, true);
        table = &working;
    } else {
        table = FindMesa(table_number);
        if (!table) {
            (void)ErrorBox(ErrorType::Internal, Translate("Unknown table"));
            return SalesScreenResult::Done;
        }
    }
    // The refusals from here to the lock come before it is taken, so they can return without a
    // release. A new check belongs up here for the same reason.
    if (!TableMayBeServed(*table, employee_code)) return SalesScreenResult::Done;
    if (TerminalCashierClosed()) return SalesScreenResult::Done;
    if (CheckCashierUser(employee_code, CashierForSale(employee_code, ThisTerminal.number), true) !=
        CashierUse::Allowed)
        return SalesScreenResult::Done;
    // An open table keeps its own client unless the caller names another.
    if (client == kNoClient && table->state.is_open) client = table->header.client_code;
    if (!EmployeeClockedIn(employee_code)) {
        (void)ErrorBox(ErrorType::Internal, Translate("Employee has clocked-out"));
        return SalesScreenResult::Done;
    }
    const auto local = LookupLocal(table->state.local_code);
    const LocalRecord local_record = local ? *local : LocalRecord{};
    if (!table->MayReuse(local_record)) {
        (void)ErrorBox(ErrorType::Database, Translate("This table has been used today."));
        return SalesScreenResult::Done;
    }
    // The table is held from here to the end of the screen, so nothing else changes it meanwhile.
    if (table->RetryLockWhileShort(0) != TableLockResult::Held) {
        (void)ErrorBox(ErrorType::Share, Translate("Table being used by another terminal."));
        return SalesScreenResult::Done;
    }
    // From here on the lock is the screen's to release, in Teardown.
    SalesScreen screen(*table, *employee, local_record, client, search, source, locked);
    const SalesScreenResult result = screen.Run();
    // The Escape that closed the search is used up here, so it does not go on to whatever opened
    // it. Other commands stay pending for the caller.
    if (search && PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
    return result;
}

}  // namespace

SalesScreenResult OpenSalesScreen(int table_number, int employee, int client, const Mesa* source, bool locked,
                                  bool search) {
    ClearCustomerScreen(true, false);
    const SalesScreenResult result = RunSalesScreen(table_number, employee, client, source, locked, search);
    // The loop turns the automatic hiding off while lines are pending, so it is turned on again
    // whatever way the screen ended.
    SetCustomerScreenAutoHide(true);
    return result;
}

int SalesScreen::SelectedNewLine() const {
    if (new_lines_list_.SelectedIndex() < 0) return -1;
    const int line = new_lines_list_.SelectedCode() / 4096;
    return line >= 0 && line < new_lines_.Count() ? line : -1;
}

void SalesScreen::OnDeleteLine() {
    const int selected = SelectedNewLine();
    if (selected < 0) return;
    const auto product = LookupProduct(new_lines_.At(selected).main.product_code);
    double quantity = quantity_.GetDouble();
    // Articles sold by the piece, and unknown ones, lose a whole number of at least 1: 0.4 becomes
    // 1 and 2.5 becomes 3. Measured articles lose the exact quantity, with a negative one taken as
    // 0.
    if (!product || product->accounting_type == 0)
        quantity = std::max(1.0, RoundHalfAway(quantity));
    else if (quantity < 0)
        quantity = 0;

    Log(LogCategory::Control, 2,
        "[AUTO] PRODUCT_DELETE, emp_code:%d, loc_codg:%d, table_code:%d [DESC] %s, %s:%s, %s:%s, %s:%s",
        employee_.code, local_.code, table_->state.table_number, Translate("Product delete\acontrol data"),
        Translate("employee name\acontrol data"), employee_.internal_name,
        Translate("area name\acontrol data"), local_.description, Translate("table name\acontrol data"),
        table_->DisplayName(false).CStr());

    OrderLine* line = new_lines_.RemoveSelectedQuantity(
        new_lines_list_, quantity, HasLocalOption(local_, kLocalHandheldNoMenuCompose) && !search_);
    // A choice menu that is still there after the removal is priced again, and the list drawn once
    // more to show it.
    if (line && IsChoiceMenu(line->main.product_code)) {
        line->PriceMenuAtLevel(table_->PriceLevel());
        ShowNewLines();
    }
    quantity_.SetDouble(1);
    ShowDeletionOnDisplay(*table_, new_lines_, line, quick_mode_);
}

// The quantity of an article: given with the request, typed in the quantity field, weighed, or
// asked for an article sold by measure. False drops the article.
bool SalesScreen::TakeQuantity(ArticleRequest& request, const ProductRecord& product) {
    // A quantity that came with the request, as from a bar code, is final and skips field, scale
    // and dialog. A negative one drops the article.
    if (request.quantity > kEpsilon || request.quantity < -kEpsilon) return request.quantity > 0;
    const ScaleState& scale = Scale();
    const bool weighed = scale.present && scale.weight_valid;
    double quantity = 1;
    // The field counts when it was changed from 1 or when the scale gave a valid weight; a weight
    // of exactly 1 would otherwise look like nothing typed.
    if (std::fabs(quantity_.GetDouble() - 1) > kEpsilon || weighed) {
        if (std::fabs(product.unit_weight) < kEpsilon) {
            // net_weight is taken off what the field shows: 0.750 with a net_weight of 0.050 gives
            // 0.700.
            quantity = quantity_.GetDouble() - product.net_weight;
        } else {
            quantity = WeighUnitsDialog(product.unit_weight, product.net_weight);
            if (quantity == 0) return false;
        }
    }
    if (product.accounting_type != 0) {
        // A measured article with neither a typed quantity nor a weight has to be asked for; what
        // is left at or near zero after that drops it.
        if (std::fabs(quantity - 1) < kEpsilon && !weighed)
            quantity = InputDecimalDialog(Translate("Quantity"), 6, 3);
        if (quantity < kEpsilon) {
            quantity_.SetDouble(1);
            return false;
        }
    } else if (weighed) {
        // An article sold by the piece counts as one, whatever the scale shows.
        quantity = 1;
    }
    quantity_.SetDouble(1);
    request.quantity = quantity;
    return quantity >= 0;
}

// The price of an article: looked up, or asked for an article whose price is set at the sale.
bool SalesScreen::TakePrice(ArticleRequest& request, const ProductRecord& product) {
    // A price below -5e11 means that none was given. The bound lies far under real prices, so a
    // given price of 0 or a small negative one is kept.
    if (request.price < -5e11) request.price = table_->ArticlePrice(employee_.code, product.code);
    // Type 2 articles keep the price found; AddArticle asks for their description instead.
    if (product.change_sale_price && product.product_type != 2) {
        const int tax_free = GetTerminalParamInt("TXFREE", 0, local_.code);
        if (tax_free > 0 || GetAreaParam(local_.code, 65, 0) != 0) {
            request.price = AskPriceWithoutTax(local_, product, tax_free);
        } else {
            request.price = AskPrice(request.price, local_, product);
        }
        if (request.price < -kEpsilon) {
            WarningBox(Translate("Unit price cannot be negative"));
            return false;
        }
    }
    // Under the certified rules this also catches a negative price that was looked up or came with
    // the request and was not asked for above.
    if ((CountryFlags & kCertifiedDocuments) && request.price < -kEpsilon) {
        WarningBox(Translate("Unit price cannot be negative"));
        return false;
    }
    return true;
}

// Adds the requested article to the new lines: a choice menu through the menu selection, any other
// article with its quantity, price, serial number or text.
void SalesScreen::AddArticle(ArticleRequest request) {
    // A reprint shows a closed document, and buttons, cards and keys all add through this method,
    // so the one test here keeps it unchanged.
    if (locked_ && source_) return;
    const auto product = LookupProduct(request.product);
    if (!product) {
        (void)ErrorBox(ErrorType::Database, Translate("Unknown product"));
        return;
    }
    if (!CheckTaxExemption(table_, product->code) &&
        !ConfirmBox(
            Translate("The tax exemption reason in this article is invalid. Check the Tax Rate table.\n"
                      "Do you wish to continue?"),
            Translate("Yes"), Translate("No"), kOkButtonColour, kCancelButtonColour, nullptr))
        return;

    if (IsChoiceMenu(product->code)) {
        // A quantity in the request wins over the field. Menus are sold whole, so it is rounded
        // and raised to at least 1.
        const double typed = request.quantity > kEpsilon ? request.quantity : quantity_.GetDouble();
        const double quantity = std::max(1.0, RoundHalfAway(typed));
        (void)SelectMenuAndAdd(new_lines_, &new_lines_list_, *table_, employee_.code, product->code, quantity,
                               search_);
        quantity_.SetDouble(1);
        last_selected_product_ = product->code;
        return;
    }
    if (!TakeQuantity(request, *product)) return;
    if (!TakePrice(request, *product)) return;

    String description;
    // Type 5 needs a serial number, which a bar code may already have brought. A number below 1
    // drops the article before a line exists.
    if (product->product_type == 5 && request.serial.IsEmpty()) {
        const int serial = InputNumberDialog(Translate("Serial Number"), 9);
        if (serial < 1) return;
        request.serial = String::FromInt(serial);
    } else if (product->change_sale_price && product->product_type == 2) {
        description = InputTextDialog(Translate("Description"), 13, "");
    }
    // With merging on, AddArticle may add to a line that is already there, so the line returned
    // need not be new.
    const bool merge = !HasLocalOption(local_, kLocalNoLineMerge);
    OrderLine* line =
        new_lines_.AddArticle(product->code, request.quantity, request.price, employee_.code,
                              &new_lines_list_, merge, description.IsEmpty() ? nullptr : description.CStr());
    if (!line) {
        Beep();
        return;
    }
    // Stamped before the list is drawn, so that the redraw works from the finished line.
    if (!request.serial.IsEmpty()) StampSerial(*line, request.serial);
    ShowNewLines();
    last_selected_product_ = product->code;
    if (products_.auto_addon) ShowFollowUps(product->code);
}
