/*
 * Lets the user fill a menu position by position in a dialog and turns the choices into one order
 * line. The window's event loop receives a number that tells by its remainder modulo 16 whether a
 * position or an article was pressed; each choice is stored as a line of its own, and once every
 * position has one the menu is composed without waiting for OK. An article that is itself a menu
 * opens the same dialog one level deeper. The levels share the nesting list, which sets their
 * depth and stops a menu from opening inside itself.
 */
#include "sales/menus/menu_selection.h"

#include <algorithm>
#include <cmath>

#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "foundation/translation/translate.h"
#include "sales/lines/line_articles.h"
#include "sales/lines/order_line_list.h"
#include "sales/menus/menu_model.h"
#include "sales/tables/mesa.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

constexpr int kOkCode = 1;
constexpr int kPreviousPage = 4;
constexpr int kNextPage = 5;
// The second position (i = 1) is 31, and 31 % 16 = 15 with 31 / 16 = 1 gives it back; article 100
// is 1613, which leaves 13 and 100. The plain button codes 1, 4 and 5 have other remainders, so
// they cannot be mistaken for either kind.
constexpr int kPositionKind = 15;  // position i is listed as i x 16 + 15
constexpr int kArticleKind = 13;   // an article button is article x 16 + 13
constexpr int kButtonsPerPage = 15;
constexpr int kWindowWidth = 56;
constexpr int kWindowHeight = 40;

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

template <size_t N>
String TextOf(const char (&text)[N]) {
    // The record's field may be filled to its last byte without a terminating zero, so the length
    // is bounded by N.
    String value(std::string_view(text, strnlen(text, N)));
    return value;
}

bool OnList(const std::vector<int>& nesting, int article) {
    return std::find(nesting.begin(), nesting.end(), article) != nesting.end();
}

class MenuSelection {
  public:
    MenuSelection(int menu, const ProductRecord& article, int employee, const Mesa& table, double quantity,
                  std::vector<int>& nesting, const LocalRecord* local, bool all_groups, MenuModel model)
        : menu_(menu),
          employee_(employee),
          table_(table),
          quantity_(quantity),
          nesting_(nesting),
          local_(local),
          all_groups_(all_groups),
          depth_(static_cast<int>(nesting.size())),
          model_(std::move(model)),
          factor_(MenuPriceFactor(local, table, menu)),
          window_(3 * (depth_ + 1), 3 * (depth_ + 1) + 7, kWindowWidth, kWindowHeight,
                  TextOf(article.name).CStr()),
          positions_(&window_, 8, 29, 29, 10, "", -1),
          previous_(&window_, 1, 29, 6, 10, "<", kPreviousPage, -1, 0),
          next_(&window_, 49, 29, 6, 10, ">", kNextPage, -1, 0),
          quantity_field_(&window_, 38, 29, 10, FormatCompact(quantity).CStr(),
                          static_cast<int>(EditType::Money), false, 0, "", 0, 10, false, 0),
          ok_(&window_, 38, 33, 17, 6, Translate("OK"), kOkCode, kOkButtonColour, 0),
          choices_(static_cast<size_t>(model_.choice_group_count)) {
        positions_.MakeTableList();
        for (int i = 0; i < model_.choice_group_count; ++i)
            positions_.Add(String::Format("%d", i + 1).CStr(), 0, i * 16 + kPositionKind, 0);
        positions_.SelectFirst();
        // With all_groups the menu may be confirmed while positions are still open, and their
        // choices then reach Compose as null. Otherwise OK waits until Choose has filled the last
        // position.
        if (!all_groups_) ok_.Disable();
    }

    std::unique_ptr<OrderLine> Run() {
        // The menu's own dialog counts as open while it runs: a menu listed at one of its own
        // positions is then sold as a plain article.
        nesting_.push_back(menu_);
        // Composing happens inside Loop, so the nesting list still holds this menu at that point.
        // The pop must follow, because the list belongs to the caller and an outer dialog goes on
        // using it.
        std::unique_ptr<OrderLine> line = Loop();
        nesting_.pop_back();
        window_.hide();
        return line;
    }

  private:
    std::unique_ptr<OrderLine> Loop() {
        for (;;) {
            ShowPosition();
            const int code = Window::DoEvents(&window_, 1, static_cast<int>(DialogMode::Normal), 0);
            if (code == kNoDialogCode) return nullptr;
            if (code == kOkCode) return Compose();
            if (code == kPreviousPage || code == kNextPage) {
                TurnPage(code == kNextPage ? 1 : -1);
            } else if (code >= 0 && code % 16 == kPositionKind) {
                SelectPosition(code / 16);
            } else if (code >= 16 && code % 16 == kArticleKind) {
                // A refused article or a cancelled nested menu returns false and the dialog simply
                // stays open.
                if (Choose(code / 16) && AllChosen()) return Compose();
            }
        }
    }

    int Position() const {
        const ListBoxItem* item = positions_.SelectedItem();
        return item ? item->code / 16 : 0;
    }

    void SelectPosition(int position) {
        if (position < 0 || position >= model_.choice_group_count) return;
        positions_.SetSelected(position * 16 + kPositionKind);
        page_ = 0;
        // No position is -1, so the next ShowPosition is forced to reload the articles and rebuild
        // the buttons even when the same position is selected again.
        shown_position_ = -1;
    }

    void TurnPage(int step) {
        const int pages = CeilDiv(static_cast<int>(articles_.size()), kButtonsPerPage);
        if (pages < 2) return;
        // Adding pages keeps the sum from going negative and makes the turn wrap round: from page
        // 0 of 3, a step of -1 gives (0 - 1 + 3) % 3 = 2.
        page_ = (page_ + step + pages) % pages;
        shown_position_ = -1;
    }

    // The articles of the selected position that exist, in configuration order or by name.
    void LoadArticles(int position) {
        articles_.clear();
        const Table* products = Table::Lookup(ProductRecord::kTableName);
        for (int i = 0; i < model_.GroupSize(position); ++i) {
            const int code = model_.ArticleAt(position, i);
            const auto record = products ? products->GetByCode<ProductRecord>(code) : std::nullopt;
            if (record) articles_.push_back(*record);
        }
        if (GetParamInt("REGBTN", 0) != 0)
            std::stable_sort(articles_.begin(), articles_.end(),
                             [](const ProductRecord& a, const ProductRecord& b) {
                                 return TextOf(a.button_name).View() < TextOf(b.button_name).View();
                             });
    }

    void ShowPosition() {
        const int position = Position();
        // Events that change nothing come through here too, and the buttons are then left as they
        // are.
        if (position == shown_position_ && page_ == shown_page_) return;
        if (position != shown_position_) LoadArticles(position);
        shown_position_ = position;
        shown_page_ = page_;
        const int pages = CeilDiv(static_cast<int>(articles_.size()), kButtonsPerPage);
        previous_.SetEnableState(pages >= 2);
        next_.SetEnableState(pages >= 2);
        buttons_.clear();
        const int first = page_ * kButtonsPerPage;
        const int count = std::min(kButtonsPerPage, static_cast<int>(articles_.size()) - first);
        const auto places = LayoutButtons(std::max(count, 0), 54, 26, 1, 1, 1);
        for (int i = 0; i < count; ++i) {
            const ProductRecord& article = articles_[static_cast<size_t>(first + i)];
            // Looked up by code, because skipped records and sorting by name mean that an index
            // into articles_ need not match the model's index.
            const double price = model_.ArticlePrice(position, article.code) * factor_;
            String caption = TextOf(article.button_name);
            if (std::fabs(price) > 1e-6)
                caption = String::Format("%s\\%s", caption.CStr(), FormatMoney(price).CStr());
            buttons_.push_back(std::make_unique<Button>(
                &window_, places[i].left, places[i].top, places[i].width, places[i].height, caption.CStr(),
                article.code * 16 + kArticleKind, article.button_color, 0));
        }
        window_.ShowOrInvalidate();
    }

    // Makes the article the choice of the selected position; false when nothing was chosen.
    bool Choose(int article) {
        const int position = Position();
        const auto record = LineArticle(article);
        if (!record || model_.FindInGroup(position, article) < 0) return false;
        const bool nested_menu = IsChoiceMenu(article) && !OnList(nesting_, article);
        std::unique_ptr<OrderLine> line;
        if (nested_menu) {
            line = MenuSelectionDialog(article, employee_, table_, quantity_, nesting_, local_, all_groups_);
            // The position keeps whatever choice it had before when the nested dialog gives no
            // line.
            if (!line) return false;
        } else {
            line = std::make_unique<OrderLine>();
            const double price = table_.ArticlePrice(employee_, article);
            line->Init(article, quantity_, price, employee_, price, 0);
            // In the outermost dialog depth_ is 0, so a plain article gets 1 and a menu sold as a
            // plain article gets 2; one dialog deeper these are 2 and 3.
            line->main.promotion = depth_ + (IsChoiceMenu(article) ? 2 : 1);
        }
        choices_[static_cast<size_t>(position)] = std::move(line);
        const double cost = model_.ArticlePrice(position, article) * factor_;
        // The caption and cost go to the selected row, so this has to happen before SelectPosition
        // moves the selection on.
        positions_.SetSelectedData(
            String::Format("%d %s", position + 1, TextOf(record->short_name).CStr()).CStr(),
            position * 16 + kPositionKind, 0);
        if (ListBoxItem* item = positions_.SelectedItem()) item->price = cost;
        positions_.Invalidate();
        if (AllChosen()) ok_.Enable();
        SelectPosition(position + 1 < model_.choice_group_count ? position + 1 : position);
        return true;
    }

    bool AllChosen() const {
        return std::all_of(choices_.begin(), choices_.end(),
                           [](const auto& choice) { return choice != nullptr; });
    }

    std::unique_ptr<OrderLine> Compose() {
        // The level is depth_ + 1, the same as for the plain articles chosen here. The price of 0
        // is only a placeholder, as the menu's table price is used instead. Composing takes the
        // lines out of choices_, so Loop returns straight after this call.
        MenuComposition composition{table_,  employee_, menu_,       depth_ + 1, 0,       model_,
                                    factor_, quantity_, all_groups_, choices_,   nesting_};
        return ComposeMenuAtTablePrice(composition);
    }

    int menu_;
    int employee_;
    const Mesa& table_;
    double quantity_;
    std::vector<int>& nesting_;
    const LocalRecord* local_;
    bool all_groups_;
    int depth_;
    MenuModel model_;
    double factor_;
    // The controls below are built with a pointer to this window, so it must stay declared before
    // them: members are constructed in this order and destroyed in reverse.
    Window window_;
    ListBox positions_;
    Button previous_;
    Button next_;
    Edit quantity_field_;
    Button ok_;
    std::vector<std::unique_ptr<Button>> buttons_;
    std::vector<std::unique_ptr<OrderLine>> choices_;  // per choice position
    std::vector<ProductRecord> articles_;              // of the position shown
    int page_ = 0;
    int shown_position_ = -1;
    int shown_page_ = -1;
};

}  // namespace

std::vector<ButtonRect> LayoutButtons(int count, int width, int height, int left, int top, int gap) {
    std::vector<ButtonRect> places;
    if (count <= 0) return places;
    int best_rows = 1;
    double best_distance = 1e300;
    for (int per_row = 1; per_row <= count; ++per_row) {
        const int rows = CeilDiv(count, per_row);
        // The columns are counted again from the rows: 15 buttons at 7 per row need 3 rows, but 3
        // rows are filled with 5 each.
        const int columns = CeilDiv(count, rows);
        const double cell_width = static_cast<double>(width + gap - gap * columns) / columns;
        const double cell_height = static_cast<double>(height + gap - gap * rows) / rows;
        if (cell_height <= 0) continue;
        const double distance = std::fabs(cell_width / cell_height - 1.5);
        if (distance < best_distance) {
            best_distance = distance;
            best_rows = rows;
        }
    }
    const int cell_height = (height + gap - gap * best_rows) / best_rows;
    int remaining = count;
    for (int row = 0; row < best_rows; ++row) {
        // Spreads the remaining buttons evenly over the remaining rows, and each row fills the
        // whole width. Seven buttons in two rows become 4 and then 3, with widths of 12 and 17 in
        // an area 54 wide.
        const int in_row = CeilDiv(remaining, best_rows - row);
        const int cell_width = (width + gap - gap * in_row) / in_row;
        for (int i = 0; i < in_row; ++i)
            places.push_back(
                {left + i * (cell_width + gap), top + row * (cell_height + gap), cell_width, cell_height});
        remaining -= in_row;
    }
    return places;
}

std::unique_ptr<OrderLine> MenuSelectionDialog(int menu, int employee, const Mesa& table, double quantity,
                                               std::vector<int>& nesting, const LocalRecord* local,
                                               bool all_groups) {
    const auto article = LineArticle(menu);
    if (!article || std::fabs(quantity) <= 1e-6) return nullptr;
    // The product type is checked only for the outermost menu; a nested one was already offered by
    // the menu around it.
    if (nesting.empty() && article->product_type != kProductNormal && article->product_type != kProductSerial)
        return nullptr;
    MenuModel model;
    // Without all_groups, positions with a single article are not choice groups, so the dialog
    // does not list them.
    if (!model.Load(menu, !all_groups)) return nullptr;
    MenuSelection dialog(menu, *article, employee, table, quantity, nesting, local, all_groups,
                         std::move(model));
    return dialog.Run();
}

OrderLine* SelectMenuAndAdd(OrderLineList& lines, ListBox* list, Mesa& table, int employee, int menu,
                            double quantity, bool all_groups) {
    // The dialog is handed a pointer into this optional, so it has to live until the dialog has
    // returned.
    const auto local = table.Local();
    std::vector<int> nesting;
    std::unique_ptr<OrderLine> line =
        MenuSelectionDialog(menu, employee, table, quantity, nesting, local ? &*local : nullptr, all_groups);
    if (!line) return nullptr;
    OrderLine* added = lines.Append(std::move(line));
    if (!added) return nullptr;
    // The totals are brought up to date before the list is drawn from the lines.
    lines.Recalculate();
    if (list) {
        lines.Show(*list, false, false);
        lines.SelectLine(*list, *added, 0);
    }
    return added;
}
