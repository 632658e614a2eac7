/*
 * Runs two modal dialogs over record tables and holds the small functions that change those
 * tables. In the promotions window the lists feed each other: the family fills the menus, the menu
 * and position fill the selection, and the selected entry fills the extra price. Its changes go
 * straight into the table's working copy, so BeginEdit comes before the first fill and the loop
 * ends in Commit or Rollback. The exclusives window keeps its changes as marks in its list
 * instead, and opens and commits its edit in one go on OK.
 */
#include "sales/menus/promotions_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/product_records.h"
#include "data/memory/remembered_values.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/input/key_ring.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kMaxPosition = 99;
constexpr int kHelpPage = 5075;
// Differs from -1, which FillArticles takes as "no family chosen".
constexpr int kAllFamilies = -2;
constexpr int kAnyFamily = 0;
// orvtexcl: an article (entity type 0) sold only inside a menu (ex_type 2), at every local.
constexpr int kMenuOnlyRule = 2;
constexpr int kArticleEntity = 0;

// Record names are fixed char arrays that may be filled to the last byte without a terminator.
// strnlen stops at N, so such a name is taken whole and nothing past the array is read.
template <size_t N>
String TextOf(const char (&text)[N]) {
    return String(std::string_view(text, strnlen(text, N)));
}

// 300 is a family and 315 is not, since 315 % 100 leaves 15. Code 0 passes as well.
bool IsFamily(int code) { return code % 100 == 0; }

// The families (codes that are multiples of 100), not deleted, in code order.
std::vector<FamilyRecord> Families() {
    std::vector<FamilyRecord> families;
    const Table* table = Table::Lookup(FamilyRecord::kTableName);
    if (!table) return families;
    for (const RecordRef& ref : table->Records()) {
        const auto family = Table::CopyAs<FamilyRecord>(ref.Bytes());
        if (family && !family->deleted && IsFamily(family->code)) families.push_back(*family);
    }
    return families;
}

// The articles for sale, not deleted, of the family's sub-families (every family with kAllFamilies).
std::vector<ProductRecord> ArticlesForSale(int family) {
    std::vector<ProductRecord> articles;
    const Table* table = Table::Lookup(ProductRecord::kTableName);
    if (!table) return articles;
    for (const RecordRef& ref : table->Records()) {
        const auto article = Table::CopyAs<ProductRecord>(ref.Bytes());
        if (!article || !article->forsale || article->deleted) continue;
        // Integer division drops the last two digits: family_code 315 gives 3, then 300, and so
        // belongs to family 300. An article filed directly under 300 matches too.
        if (family != kAllFamilies && article->family_code / 100 * 100 != family) continue;
        articles.push_back(*article);
    }
    return articles;
}

// Sets the three key fields and leaves the rest, such as the cost, at the record's defaults. The
// same record serves for inserting and for erasing.
PromotionRecord PromotionKey(int menu, int position, int article) {
    PromotionRecord record;
    record.menu_code = menu;
    record.product_pos = position;
    record.product_code = article;
    return record;
}

// StoreExclusiveProducts inserts and erases with this record but looks it up by a key list written
// out there. The two must name the same key, or a stored record would not be recognised.
ExclusionRecord MenuOnlyRecord(int article) {
    ExclusionRecord record;
    record.local_code = 0;
    record.ex_type = kMenuOnlyRule;
    record.entity = article;
    record.entity_type = kArticleEntity;
    return record;
}

// Each component is built with one of these codes, and the event loop hands it back to Run when
// the component is used, so the values must stay distinct within the window.
enum PromotionsCode : int {
    kOk = 1,
    kCancel = 2,
    kHelp = 3,
    kAdd = 4,
    kRemove = 5,
    kExtraPrice = 6,
    kPoints = 7,
    kExclusives = 8,
    kPromotionFamilies = 10,
    kMenus = 11,
    kPositions = 12,
    kArticleFamilies = 13,
    kArticles = 14,
    kSelection = 15,
};

class PromotionsWindow {
  public:
    explicit PromotionsWindow(Table& promotions)
        : promotions_(promotions),
          window_(1, 2, 61, 44, Translate("Promotions")),
          promotion_families_(&window_, 1, 1, 19, 13, Translate("Promotion Family"), kPromotionFamilies),
          menus_(&window_, 21, 1, 19, 13, Translate("Promotion Products"), kMenus),
          positions_(&window_, 41, 1, 19, 13, Translate("Product Order"), kPositions),
          article_families_(&window_, 1, 15, 14, 14, Translate("Family"), kArticleFamilies),
          articles_(&window_, 16, 15, 17, 14, Translate("Products"), kArticles),
          selection_(&window_, 34, 15, 26, 14, Translate("Seleccion"), kSelection),
          add_(&window_, 16, 30, 8, 5, "+", kAdd, 0xFF, 0),
          remove_(&window_, 25, 30, 8, 5, "-", kRemove, 0xFF, 0),
          extra_price_(&window_, 34, 30, 26, "0", static_cast<int>(EditType::Money), true, kExtraPrice,
                       Translate("Extra Price"), 0, 10, false, 0),
          exclusives_(&window_, 1, 37, 12, 6, Translate("Exclusives"), kExclusives, 0xFF, 0),
          points_(&window_, 14, 37, 9, 6, Translate("Points"), kPoints, 0xFF, 0),
          help_(&window_, 31, 37, 9, 6, Translate("Help"), kHelp, kHelpButtonColour, kKeyF1),
          cancel_(&window_, 41, 37, 9, 6, Translate("Cancel"), kCancel, kCancelButtonColour, kKeyEsc),
          ok_(&window_, 51, 37, 9, 6, Translate("OK"), kOk, kOkButtonColour, 0) {
        // Code, short name and the supplement at the right edge; stops are in eighths of a cell.
        static constexpr int kStops[] = {0, 40, 186 | 0x20000};
        // The three stops match the code, name and price that FillSelection joins with tabs. 40
        // puts the name at cell 5, and 186 puts the price at cell 23.25 of a list 26 cells wide.
        selection_.SetTabs(3, kStops);
        points_.Hide();
    }

    // The lists read the working copy, so the edit is opened before they are filled. Both ways out
    // of the loop close the edit before the window is hidden.
    void Run() {
        promotions_.BeginEdit();
        FillFamilies();
        for (;;) {
            int code = Window::DoEvents(&window_, 0, 0, 0);
            // A pending toolbar command with no dialog code means the employee is leaving by the
            // toolbar. It counts as Cancel, so the edit is rolled back and not left open. The
            // command itself stays pending for the code that called the dialog.
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) code = kCancel;
            if (code == kOk) {
                // Remembered on OK and not on Cancel; FillFamilies selects this family the next
                // time the window opens.
                RememberInt(true, PromotionFamily(), "PromoFamilia");
                promotions_.Commit();
                break;
            }
            if (code == kCancel) {
                promotions_.Rollback();
                break;
            }
            Act(code);
        }
        window_.hide();
    }

  private:
    // The dialog reads and writes its entries through this copy, so the lists show additions and
    // prices that are not committed yet.
    Table& Working() { return promotions_.Working(); }

    void Act(int code) {
        switch (code) {
            case kHelp:
                ShowHelpPage(kHelpPage);
                break;
            case kExclusives:
                // Runs its own dialog on another table with its own commit. Exclusives confirmed
                // there stay, even when this window is cancelled afterwards.
                EditExclusiveProducts();
                break;
            case kPromotionFamilies:
                FillMenus();
                break;
            case kMenus:
            case kPositions:
                FillSelection(-1);
                break;
            case kArticleFamilies:
                FillArticles();
                break;
            case kSelection:
                ShowCost();
                break;
            case kAdd:
                // The tests run from left to right, so nothing is added unless menu, position and
                // article all have a positive code. The list is refilled only after a real
                // addition; pressing "+" again for an article already there changes nothing.
                if (Menu() > 0 && Position() > 0 && articles_.SelectedCode() > 0 &&
                    AddPromotionEntry(Working(), Menu(), Position(), articles_.SelectedCode()))
                    FillSelection(articles_.SelectedCode());
                break;
            case kRemove:
                // The selection holds just the entries of the current menu and position, so a
                // chosen row is enough to know that both are valid.
                if (selection_.SelectedCode() > 0 &&
                    RemovePromotionEntry(Working(), Menu(), Position(), selection_.SelectedCode()))
                    FillSelection(-1);
                break;
            case kExtraPrice:
                // Refilling with the same article keeps its row selected and brings the rounded
                // price back into both the row and the field.
                if (selection_.SelectedCode() > 0 &&
                    SetPromotionCost(Working(), Menu(), Position(), selection_.SelectedCode(),
                                     extra_price_.GetDouble()))
                    FillSelection(selection_.SelectedCode());
                break;
            default:
                break;
        }
    }

    // The lower bound keeps a negative "nothing chosen" code out of ArticlesForSale and out of the
    // remembered value.
    int PromotionFamily() const { return std::max(promotion_families_.SelectedCode(), 0); }
    int Menu() const { return menus_.SelectedCode(); }
    int Position() const { return positions_.SelectedCode(); }

    void FillFamilies() {
        const std::vector<FamilyRecord> families = Families();
        for (const FamilyRecord& family : families) {
            promotion_families_.AddItem(TextOf(family.name).CStr(), family.code, 0);
            article_families_.AddItem(TextOf(family.name).CStr(), family.code, 0);
        }
        // Offered in the article list alone. Its code makes ArticlesForSale skip the family test,
        // so sub-families of every family are listed.
        article_families_.AddItem(Translate("All"), kAllFamilies, 0);
        for (int position = 1; position <= kMaxPosition; ++position)
            positions_.AddItem(String::Format(Translate("Product #%d"), position).CStr(), position, 0);
        positions_.SelectFirst();
        // A non-zero result means the remembered family is not in the list, for example because it
        // has been deleted since; the first one is taken instead.
        if (promotion_families_.SetSelected(RecallInt("PromoFamilia")) != 0)
            promotion_families_.SelectFirst();
        article_families_.SelectFirst();
        // Comes after the position and the family are selected, because FillMenus goes on to
        // FillSelection, which reads the position as well as the menu.
        FillMenus();
        FillArticles();
    }

    // Any article for sale in the chosen family is offered as a menu. Changing the menus makes the
    // listed entries stale, so the selection is refilled at the end, even when no menu is left.
    void FillMenus() {
        menus_.Clear();
        if (promotion_families_.Count() > 0)
            for (const ProductRecord& article : ArticlesForSale(PromotionFamily()))
                menus_.AddItem(TextOf(article.short_name).CStr(), article.code, 0);
        menus_.SelectFirst();
        menus_.Invalidate();
        FillSelection(-1);
    }

    void FillArticles() {
        articles_.Clear();
        const int family = article_families_.SelectedCode();
        // Compared with -1 and not tested for being negative, since kAllFamilies is -2 and has to
        // get through.
        if (family != -1)
            for (const ProductRecord& article : ArticlesForSale(family))
                articles_.AddItem(TextOf(article.short_name).CStr(), article.code, 0);
        articles_.SelectFirst();
        articles_.Invalidate();
    }

    // Lists the menu's articles at the chosen position and selects article (or the first).
    void FillSelection(int article) {
        selection_.Clear();
        const Table* products = Table::Lookup(ProductRecord::kTableName);
        for (const RecordRef& ref : Working().Records()) {
            const auto entry = Table::CopyAs<PromotionRecord>(ref.Bytes());
            if (!entry || entry->menu_code != Menu() || entry->product_pos != Position()) continue;
            // An entry whose article no longer exists is still listed, under the name "Invalid",
            // so that it can be selected and removed.
            const auto record =
                products ? products->GetByCode<ProductRecord>(entry->product_code) : std::nullopt;
            const String name = record ? TextOf(record->short_name) : String(Translate("Invalid"));
            selection_.AddItem(String::Format("%d\t%s\t%s", entry->product_code, name.CStr(),
                                              FormatMoney(entry->cost).CStr())
                                   .CStr(),
                               entry->product_code, 0);
        }
        // With -1, or an article that was just removed, nothing matches and the first row is
        // selected. ShowCost has to follow this, because it reads the selected row.
        if (selection_.SetSelected(article) != 0) selection_.SelectFirst();
        selection_.Invalidate();
        ShowCost();
    }

    // Looks the entry up by its full key, in the order menu, position, article. With no row
    // selected the field shows 0 and no lookup is made.
    void ShowCost() {
        const int article = selection_.SelectedCode();
        const auto entry =
            article > 0 ? Working().Get<PromotionRecord>({Menu(), Position(), article}) : std::nullopt;
        extra_price_.SetDouble(entry ? entry->cost : 0);
        extra_price_.Invalidate();
    }

    Table& promotions_;
    // Members are built in the order they are declared, and the components take the window's
    // address in their constructors, so the window has to stand before them. They are also
    // destroyed before it.
    Window window_;
    ListBox promotion_families_;
    ListBox menus_;
    ListBox positions_;
    ListBox article_families_;
    ListBox articles_;
    ListBox selection_;
    Button add_;
    Button remove_;
    Edit extra_price_;
    Button exclusives_;
    Button points_;
    Button help_;
    Button cancel_;
    Button ok_;
};

enum ExclusivesCode : int {
    kExclusivesOk = 1,
    kExclusivesCancel = 2,
    kCheck = 3,
    kArticleList = 4,
};

class ExclusiveProductsWindow {
  public:
    explicit ExclusiveProductsWindow(Table& exclusions)
        : exclusions_(exclusions),
          window_(14, 4, 33, 40, Translate("Exclusive Products")),
          articles_(&window_, 1, 1, 31, 31, "", kArticleList),
          check_(&window_, 1, 33, 10, 6, "+ / -", kCheck, 0x43FF, 0),
          cancel_(&window_, 12, 33, 10, 6, Translate("Cancel"), kExclusivesCancel, kCancelButtonColour,
                  kKeyEsc),
          ok_(&window_, 23, 33, 9, 6, Translate("OK"), kExclusivesOk, kOkButtonColour, 0) {
        // Belongs in the body: check_ is declared after articles_ and has been built by the time
        // the body runs.
        articles_.MakeCheckList(&check_);
    }

    // No edit is open while this loop runs, so Cancel has nothing to roll back: the marks simply
    // go away with the list.
    void Run() {
        Fill();
        for (;;) {
            int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) code = kExclusivesCancel;
            if (code == kExclusivesCancel) break;
            if (code == kExclusivesOk) {
                Store();
                break;
            }
            if (code == kCheck) (void)articles_.ToggleCheck();
            if (code == kArticleList) articles_.SetButton();
        }
        window_.hide();
    }

  private:
    void Fill() {
        const std::set<int> exclusive = ExclusiveProducts(exclusions_);
        std::vector<ProductRecord> articles = ArticlesForSale(kAllFamilies);
        // Articles with equal names keep their table order. The temporary strings live until the
        // comparison ends, so the views taken from them stay valid.
        std::stable_sort(articles.begin(), articles.end(),
                         [](const ProductRecord& a, const ProductRecord& b) {
                             return TextOf(a.short_name).View() < TextOf(b.short_name).View();
                         });
        for (const ProductRecord& article : articles) {
            articles_.AddItem(TextOf(article.short_name).CStr(), article.code, 0);
            // An exclusive article that is no longer for sale gets no row here. Its record
            // survives, because Store passes on only the articles that were listed.
            if (exclusive.count(article.code)) articles_.SetMarkByCode(article.code, true);
        }
        articles_.SelectFirst();
        articles_.SetButton();
    }

    // Both sets are needed: an article in shown but not in checked was unmarked, while one missing
    // from shown was never offered and must be left alone.
    void Store() {
        std::set<int> shown, checked;
        for (int i = 0; i < articles_.Count(); ++i) {
            shown.insert(articles_.CodeFromIndex(i));
            if (articles_.GetMark(i)) checked.insert(articles_.CodeFromIndex(i));
        }
        exclusions_.BeginEdit();
        StoreExclusiveProducts(exclusions_.Working(), shown, checked);
        exclusions_.Commit();
    }

    Table& exclusions_;
    Window window_;
    ListBox articles_;
    Button check_;
    Button cancel_;
    Button ok_;
};

}  // namespace

// The range is checked before the table is asked. An entry already there is refused and not
// written again, which would replace its supplement with the default.
bool AddPromotionEntry(Table& promotions, int menu, int position, int article) {
    if (position < 1 || position > kMaxPosition || promotions.Exists({menu, position, article})) return false;
    const PromotionRecord record = PromotionKey(menu, position, article);
    return promotions.Insert(&record) == EditResult::Done;
}

bool RemovePromotionEntry(Table& promotions, int menu, int position, int article) {
    const PromotionRecord record = PromotionKey(menu, position, article);
    return promotions.Exists({menu, position, article}) &&
           promotions.Erase(&record, true) == EditResult::Done;
}

bool SetPromotionCost(Table& promotions, int menu, int position, int article, double cost) {
    // Get returns a copy, so the new cost reaches the table only through Update.
    auto record = promotions.Get<PromotionRecord>({menu, position, article});
    if (!record) return false;
    record->cost = RoundMoney(cost);
    return promotions.Update(&*record) == EditResult::Done;
}

std::set<int> ExclusiveProducts(const Table& exclusions) {
    std::set<int> articles;
    for (const RecordRef& ref : exclusions.Records()) {
        const auto record = Table::CopyAs<ExclusionRecord>(ref.Bytes());
        if (record && record->ex_type == kMenuOnlyRule && record->entity_type == kArticleEntity)
            articles.insert(record->entity);
    }
    return articles;
}

// Writes just the differences. With 12 and 40 stored, 12 and 15 shown and 15 checked, 12 is
// erased, 15 is inserted and 40 stays because it was not shown. An article whose mark agrees with
// the table causes no write.
void StoreExclusiveProducts(Table& exclusions, const std::set<int>& shown, const std::set<int>& checked) {
    for (const int article : shown) {
        const ExclusionRecord record = MenuOnlyRecord(article);
        const bool stored = exclusions.Exists({0, kMenuOnlyRule, article, kArticleEntity, 0, 0});
        if (checked.count(article) && !stored) (void)exclusions.Insert(&record);
        if (!checked.count(article) && stored) (void)exclusions.Erase(&record, true);
    }
}

void EditPromotions() {
    Table* promotions = Table::Lookup(PromotionRecord::kTableName);
    if (!promotions) return;
    PromotionsWindow window(*promotions);
    window.Run();
}

void EditExclusiveProducts() {
    Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    if (!exclusions) return;
    ExclusiveProductsWindow window(*exclusions);
    window.Run();
}
